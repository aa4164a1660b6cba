// Form-field text, request line and target decoding, case by case.
#include "platform/http/form_fields.h"
#include "platform/http/http_reply.h"
#include "platform/http/request_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace pellora;

namespace {

using Lines = std::vector<std::string>;

// Gathers what a FormFields yields through its iterators, so a whole parse is compared in one
// EXPECT_EQ.
Lines LinesOf(const FormFields& fields)
{
    return Lines(fields.begin(), fields.end());
}

struct FieldCase {
    std::string text;
    Lines fields;
};

TEST(FormFields, SplitsAndDecodesEveryPiece)
{
    using namespace std::string_literals;
    // Each case compares against a vector, so the number and order of lines both matter. "" yields
    // no line, while "&" yields one empty line.
    const FieldCase cases[] = {
        {"", {}},
        {"task=Buy+milk", {"task=Buy milk"}},
        {"date=1.2.2008&person=Ann&task=Buy+milk", {"date=1.2.2008", "person=Ann", "task=Buy milk"}},
        // Empty pieces are lines; only a final "&" adds none.
        {"&", {""}},
        {"&&", {"", ""}},
        {"a&", {"a"}},
        {"&a", {"", "a"}},
        {"a&&b", {"a", "", "b"}},
        {"x", {"x"}},
        // Decoded before any split at "=": an encoded "=" becomes part of the line.
        {"a%3Db=c", {"a=b=c"}},
        {"a%26b", {"a&b"}},
        // "+" turns into a blank first; an encoded "+" stays.
        {"a+b%2B", {"a b+"}},
        {"%41%62%7e", {"Ab~"}},
        {"%e9t%E9", {"\xE9t\xE9"}},
        {"%00", {"\0"s}},
        {"%0D%0A", {"\r\n"}},
        // %u escapes give the windows-1252 byte of the character, "?" when there is none.
        {"%u20AC", {"\x80"}},
        {"%U00e9x", {"\xE9x"}},
        {"%u4E2D", {"?"}},
        {"%u0041BC", {"ABC"}},
        // Escapes that are not hexadecimal consume their characters and add nothing.
        {"x%zzy", {"xy"}},
        {"x%4zy", {"xy"}},
        {"%uZZZZa", {"a"}},
        {"%+41", {"1"}},
        // Near the end, what remains is read.
        {"x%4", {"x\x04"}},
        {"x%", {"x"}},
        {"x%u12", {"x\x12"}},
        {"x%u", {"x"}},
        {"x%uG", {"x"}},
        {"a%&b", {"a", "b"}},
    };
    for (const auto& c : cases) EXPECT_EQ(LinesOf(FormFields(c.text)), c.fields) << "text: " << c.text;
}

TEST(RequestTarget, PathIsDecodedWithPlusKeptAndQueryIsRaw)
{
    struct Case {
        std::string target, path, query;
    };
    // The target is cut at the first "?", so "/?a=b?c&d" keeps the later "?" in the query. The
    // path is percent-decoded with "+" kept literal, unlike form fields. The query is returned as
    // sent.
    const Case cases[] = {
        {"/", "/", ""},
        {"/add?x=1", "/add", "x=1"},
        {"/add?", "/add", ""},
        {"/?a=b?c&d", "/", "a=b?c&d"},
        {"/a%20b+c", "/a b+c", ""},
        {"/about%3Fx", "/about?x", ""},
        {"/x?task=Buy+milk%21", "/x", "task=Buy+milk%21"},
        {"*", "*", ""},
    };
    for (const auto& c : cases) {
        // Both outputs start as "old" to show that SplitTarget overwrites them, including with an
        // empty query.
        std::string path = "old", query = "old";
        SplitTarget(c.target, path, query);
        EXPECT_EQ(path, c.path) << c.target;
        EXPECT_EQ(query, c.query) << c.target;
    }
}

TEST(RequestLine, SplitsMethodTargetAndVersion)
{
    struct Case {
        std::string line, method, target, version;
    };
    // Runs of blanks and a trailing blank are skipped. In these cases the last word is taken as
    // the version only when it reads like HTTP/ in any case. Otherwise it stays in the target, so
    // "GET /a b" has target "/a b" and no version.
    const Case cases[] = {
        {"GET / HTTP/1.1", "GET", "/", "HTTP/1.1"},
        {"get /x?a=1 HTTP/1.0", "get", "/x?a=1", "HTTP/1.0"},
        {"GET /", "GET", "/", ""},
        {"GET  /a  HTTP/1.1 ", "GET", "/a", "HTTP/1.1"},
        {"OPTIONS * HTTP/1.1", "OPTIONS", "*", "HTTP/1.1"},
        {"GET /a b http/1.1", "GET", "/a b", "http/1.1"},
        {"GET /a b", "GET", "/a b", ""},
        {"BREW  ", "BREW", "", ""},
    };
    for (const auto& c : cases) {
        auto line = ParseRequestLine(c.line);
        ASSERT_TRUE(line.has_value()) << c.line;
        EXPECT_EQ(line->method, c.method) << c.line;
        EXPECT_EQ(line->target, c.target) << c.line;
        EXPECT_EQ(line->version, c.version) << c.line;
    }
    // A lone word, an empty line and a tab used as the separator are all refused. "BREW  " above
    // shows that a trailing blank alone gives a method with an empty target.
    EXPECT_FALSE(ParseRequestLine("GET").has_value());
    EXPECT_FALSE(ParseRequestLine("").has_value());
    EXPECT_FALSE(ParseRequestLine("GET\t/").has_value());
}

TEST(RequestLine, MethodsMatchWithoutRegardToCase)
{
    // The whole word is matched without regard to case, so "GETX" and "PATCH" fall to Unknown.
    EXPECT_EQ(MethodFromWord("GET"), HttpMethod::Get);
    EXPECT_EQ(MethodFromWord("get"), HttpMethod::Get);
    EXPECT_EQ(MethodFromWord("hEaD"), HttpMethod::Head);
    EXPECT_EQ(MethodFromWord("Post"), HttpMethod::Post);
    EXPECT_EQ(MethodFromWord("delete"), HttpMethod::Delete);
    EXPECT_EQ(MethodFromWord("PUT"), HttpMethod::Put);
    EXPECT_EQ(MethodFromWord("trace"), HttpMethod::Trace);
    EXPECT_EQ(MethodFromWord("Options"), HttpMethod::Options);
    EXPECT_EQ(MethodFromWord("PATCH"), HttpMethod::Unknown);
    EXPECT_EQ(MethodFromWord("GETX"), HttpMethod::Unknown);
    EXPECT_EQ(MethodFromWord(""), HttpMethod::Unknown);
}

TEST(ReplyHead, HoldsExactlyTheAgreedHeaders)
{
    // Headers come in a fixed order: status line, Connection: close, then Content-Length only when
    // a length is given, then Server only when the name is non-empty, then the blank line.
    EXPECT_EQ(ReplyHead(http_status::Ok, 12, "Pellora"),
              "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 12\r\nServer: Pellora\r\n\r\n");
    EXPECT_EQ(ReplyHead(http_status::Ok, std::nullopt, "Pellora"),
              "HTTP/1.1 200 OK\r\nConnection: close\r\nServer: Pellora\r\n\r\n");
    EXPECT_EQ(ReplyHead(http_status::InternalServerError, 0, ""),
              "HTTP/1.1 500 Internal Server Error\r\nConnection: close\r\nContent-Length: 0\r\n\r\n");
}

} // namespace
