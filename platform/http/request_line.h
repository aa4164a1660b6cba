#pragma once
// The first line of an HTTP request: method word, target and (optional) version.
#include <optional>
#include <string>
#include <string_view>

namespace pellora {

// The methods the server knows; anything else is Unknown.
enum class HttpMethod { Head, Get, Post, Delete, Put, Trace, Options, Unknown };

struct RequestLine {
    std::string method; // the word as sent
    std::string target; // as sent, undecoded
    std::string version; // "HTTP/1.1" and the like as sent; empty when the line names none
};

// Splits a request line (without its line end) at its first blank into the method and the rest; the
// rest, trimmed of blanks, is the target, followed by the version when its last word begins with
// "HTTP/". A line without any blank is no request: nothing is given.
std::optional<RequestLine> ParseRequestLine(std::string_view line);

// The method a word names, letters compared without regard to case.
HttpMethod MethodFromWord(std::string_view word);

// A request target cut at its first "?": the path with its %-escapes resolved ("+" stays), and the
// query as sent (empty when there is no "?").
void SplitTarget(std::string_view target, std::string& path, std::string& query);

} // namespace pellora
