/*
 * Reads the request's first line by hand and maps its parts: the reader splits the line and names
 * its method, and the answer side cuts the target into path and query. Parsing never rejects a
 * method word or a target; only a line without a blank fails.
 */
#include "platform/http/request_line.h"

#include "platform/http/form_fields.h"
#include "platform/http/http_headers.h"

#include <array>
#include <utility>

namespace pellora {

namespace {

// Only spaces are trimmed; tabs stay part of the target.
std::string_view TrimBlanks(std::string_view text)
{
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return text;
}

} // namespace

std::optional<RequestLine> ParseRequestLine(std::string_view line)
{
    const std::size_t blank = line.find(' ');
    if (blank == std::string_view::npos) return std::nullopt;
    RequestLine result;
    result.method = std::string(line.substr(0, blank));
    // For "get  /a?b HTTP/1.0" the method is "get", the rest "/a?b HTTP/1.0", its last word
    // becomes the version and the target "/a?b"; in "GET /x y" the word "y" is no version, so the
    // target is "/x y".
    std::string_view rest = TrimBlanks(line.substr(blank + 1));
    const std::size_t last = rest.rfind(' ');
    if (last != std::string_view::npos) {
        const std::string_view word = rest.substr(last + 1);
        if (word.size() >= 5 && SameAsciiText(word.substr(0, 5), "HTTP/")) {
            result.version = std::string(word);
            rest = TrimBlanks(rest.substr(0, last));
        }
    }
    result.target = std::string(rest);
    return result;
}

HttpMethod MethodFromWord(std::string_view word)
{
    static constexpr std::array<std::pair<std::string_view, HttpMethod>, 7> kMethods{{
        {"HEAD", HttpMethod::Head},
        {"GET", HttpMethod::Get},
        {"POST", HttpMethod::Post},
        {"DELETE", HttpMethod::Delete},
        {"PUT", HttpMethod::Put},
        {"TRACE", HttpMethod::Trace},
        {"OPTIONS", HttpMethod::Options},
    }};
    for (const auto& [name, method] : kMethods)
        if (SameAsciiText(word, name)) return method;
    return HttpMethod::Unknown;
}

void SplitTarget(std::string_view target, std::string& path, std::string& query)
{
    const std::size_t mark = target.find('?');
    if (mark == std::string_view::npos) {
        path = DecodeEscapes(target);
        query.clear();
    } else {
        path = DecodeEscapes(target.substr(0, mark));
        // The query stays undecoded here: AnswerRequest uses it as form text, and FormFields
        // splits it later.
        query = std::string(target.substr(mark + 1));
    }
}

} // namespace pellora
