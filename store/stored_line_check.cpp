#include "store/stored_line_check.h"

#include "common/text_functions.h"

#include <charconv>

namespace pellora {

namespace {

// Symbols that EncodeText64 writes for `size` bytes.
std::size_t EncodedSize(std::size_t size)
{
    return (size * 8 + 5) / 6;
}

char Symbol(uint32_t value)
{
    return kText64Alphabet[value & 63];
}

// Whether `encoded` starts with EncodeText64(data) followed by ";", the caller having checked that
// it is long enough. Three bytes make four symbols; one or two bytes left over make two or three, the
// last one filled with zero bits on the right.
bool StartsWithEncodedField(const char* encoded, std::string_view data)
{
    std::size_t at = 0;
    for (; at + 3 <= data.size(); at += 3, encoded += 4) {
        const uint32_t bits = static_cast<uint32_t>(static_cast<unsigned char>(data[at])) << 16 |
                              static_cast<uint32_t>(static_cast<unsigned char>(data[at + 1])) << 8 |
                              static_cast<unsigned char>(data[at + 2]);
        if (encoded[0] != Symbol(bits >> 18) || encoded[1] != Symbol(bits >> 12) || encoded[2] != Symbol(bits >> 6) ||
            encoded[3] != Symbol(bits)) {
            return false;
        }
    }
    const std::size_t left = data.size() - at;
    if (left == 1) {
        const uint32_t bits = static_cast<unsigned char>(data[at]);
        if (encoded[0] != Symbol(bits >> 2) || encoded[1] != Symbol(bits << 4)) return false;
        encoded += 2;
    } else if (left == 2) {
        const uint32_t bits =
            static_cast<uint32_t>(static_cast<unsigned char>(data[at])) << 8 | static_cast<unsigned char>(data[at + 1]);
        if (encoded[0] != Symbol(bits >> 10) || encoded[1] != Symbol(bits >> 4) || encoded[2] != Symbol(bits << 2)) {
            return false;
        }
        encoded += 3;
    }
    return encoded[0] == ';';
}

} // namespace

bool LineMatchesTask(std::string_view line, const Task& item)
{
    // The number as plain decimal, as NumberToText writes it with no minimum width.
    char digits[16];
    const auto written = std::to_chars(digits, digits + sizeof digits, item.number);
    const std::string_view number(digits, static_cast<std::size_t>(written.ptr - digits));
    const std::string_view fields[] = {item.task, item.person, number, item.date};

    // The whole line is the four encoded fields, each ended by ";", and nothing else.
    std::size_t size = 0;
    for (std::string_view field : fields) size += EncodedSize(field.size()) + 1;
    if (line.size() != size) return false;
    const char* encoded = line.data();
    for (std::string_view field : fields) {
        if (!StartsWithEncodedField(encoded, field)) return false;
        encoded += EncodedSize(field.size()) + 1;
    }
    return true;
}

} // namespace pellora
