#include "store/stored_line_check.h"

#include "kit/QEL_strings.h"

#include <charconv>

namespace {

// Compares the front of `line` with EncodeText64(data) followed by ";", symbol by symbol, and on a
// match takes them off the front.
bool TakeEncodedField(std::string_view &line, std::string_view data)
{
    std::size_t at = 0;
    auto expect = [&](char symbol) {
        if (at >= line.size() || line[at] != symbol) return false;
        ++at;
        return true;
    };
    uint32_t accumulator = 0;
    int pending = 0;
    for (const char c : data) {
        accumulator = (accumulator << 8) | static_cast<unsigned char>(c);
        pending += 8;
        while (pending >= 6) {
            pending -= 6;
            if (!expect(kText64Alphabet[accumulator >> pending])) return false;
            accumulator &= (1u << pending) - 1;
        }
    }
    if (pending != 0 && !expect(kText64Alphabet[accumulator << (6 - pending)])) return false;
    if (!expect(';')) return false;
    line.remove_prefix(at);
    return true;
}

} // namespace

bool LineMatchesTask(std::string_view line, const tnoteitem &item)
{
    // The number as plain decimal, as NumberToText writes it with no minimum width.
    char digits[16];
    const auto written = std::to_chars(digits, digits + sizeof digits, item.number);
    return TakeEncodedField(line, item.task) && TakeEncodedField(line, item.person) &&
           TakeEncodedField(line, std::string_view(digits, static_cast<std::size_t>(written.ptr - digits))) &&
           TakeEncodedField(line, item.date) && line.empty();
}
