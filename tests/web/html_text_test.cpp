#include "web/html_text.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using namespace pellora;

namespace {

TEST(EscapeHtml, ReplacesTheFourMarkupCharactersInOnePass)
{
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"plain text", "plain text"},
        {"Ann & <Bob>", "Ann &amp; &lt;Bob&gt;"},
        {"say \"hi\"", "say &quot;hi&quot;"},
        {"<br>", "&lt;br&gt;"},
        // An "&" that is already an entity is escaped again: the stored text is what the user typed.
        {"&amp;", "&amp;amp;"},
        {"&&<<>>\"\"", "&amp;&amp;&lt;&lt;&gt;&gt;&quot;&quot;"},
        // Apostrophes, CR, LF, NUL and high bytes (windows-1252 "Café") pass unchanged.
        {"it's\r\n\n\r", "it's\r\n\n\r"},
        {std::string("a\0b", 3), std::string("a\0b", 3)},
        {"Caf\xE9 \x80", "Caf\xE9 \x80"},
    };
    for (const auto& [input, expected] : cases) {
        EXPECT_EQ(EscapeHtml(input), expected) << input;
        std::string appended = "<td>";
        AppendEscapedHtml(appended, input);
        EXPECT_EQ(appended, "<td>" + expected) << input;
    }
}

TEST(EscapeHtml, LongTextsAtEveryPosition)
{
    // Long texts are searched in blocks: a markup byte must be found wherever it stands, also at the
    // edges of a block and in the short rest at the end.
    const std::pair<char, std::string> markups[] = {{'&', "&amp;"}, {'<', "&lt;"}, {'>', "&gt;"}, {'"', "&quot;"}};
    for (const auto& [byte, entity] : markups) {
        for (size_t at = 0; at < 50; ++at) {
            std::string text(50, 'a');
            text[at] = byte;
            const std::string expected = text.substr(0, at) + entity + text.substr(at + 1);
            EXPECT_EQ(EscapeHtml(text), expected) << at;
        }
    }
    std::string many;
    std::string expected;
    for (int i = 0; i < 20; ++i) {
        many += "x&<>\"\xFF";
        expected += "x&amp;&lt;&gt;&quot;\xFF";
    }
    EXPECT_EQ(EscapeHtml(many), expected);
}

TEST(LineBreaksToHtml, OnlyTheCrLfPairBecomesABreak)
{
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"Buy milk\r\nand bread", "Buy milk<br>and bread"},
        {"one\ntwo", "one\ntwo"},
        {"one\rtwo", "one\rtwo"},
        {"\n\r", "\n\r"},
        {"\r\r\n\n", "\r<br>\n"},
        {"\r\n\r\n", "<br><br>"},
        {"<br>", "<br>"},
    };
    for (const auto& [input, expected] : cases) {
        EXPECT_EQ(LineBreaksToHtml(input), expected) << input;
        std::string appended = "<td>";
        AppendLineBreaksToHtml(appended, input);
        EXPECT_EQ(appended, "<td>" + expected) << input;
    }
}

TEST(LineBreaksToHtml, TypedMarkupStaysEscapedWhenEscapedFirst)
{
    // The page escapes first, so a user's "<br>" is shown as text and only real breaks become markup.
    EXPECT_EQ(LineBreaksToHtml(EscapeHtml("a<br>b\r\nc")), "a&lt;br&gt;b<br>c");
}

// Escaping byte by byte, then breaking the result: what the one-pass writer must give.
std::string EscapedThenBroken(const std::string& text, bool lineBreaks)
{
    std::string escaped;
    for (const char c : text) {
        switch (c) {
        case '&': escaped += "&amp;"; break;
        case '<': escaped += "&lt;"; break;
        case '>': escaped += "&gt;"; break;
        case '"': escaped += "&quot;"; break;
        default: escaped += c;
        }
    }
    return lineBreaks ? LineBreaksToHtml(escaped) : escaped;
}

TEST(WriteEscapedHtml, EscapesAndBreaksInOnePassWhateverTheLengthAndPlace)
{
    // Texts are read in blocks of sixteen and the rest as a shorter block, and runs are written in
    // whole blocks: every length, every place of a special byte (a CR LF pair across two blocks too),
    // into exactly the room promised, so that the address sanitizer sees a write past it.
    const std::string specials[] = {"&", "<", ">", "\"", "\r\n", "\r", "\n", "\r\r\n", "\xE9", std::string(1, '\0')};
    for (size_t length = 0; length <= 40; ++length) {
        for (size_t at = 0; at <= length; ++at) {
            for (const std::string& special : specials) {
                const std::string text = std::string(at, 'a') + special + std::string(length - at, 'b');
                for (const bool lineBreaks : {false, true}) {
                    std::vector<char> room(MostEscapedBytes(text.size()));
                    const char* end = WriteEscapedHtml(room.data(), text, lineBreaks);
                    ASSERT_EQ(std::string(room.data(), static_cast<size_t>(end - room.data())),
                              EscapedThenBroken(text, lineBreaks))
                        << length << " " << at << " " << lineBreaks;
                }
            }
        }
    }
    // Only special bytes, many to a block, all four markup bytes at most growth.
    std::string dense;
    for (int i = 0; i < 30; ++i) dense += "\"&<>\r\n\r";
    std::vector<char> room(MostEscapedBytes(dense.size()));
    EXPECT_EQ(std::string(room.data(), WriteEscapedHtml(room.data(), dense, true)), EscapedThenBroken(dense, true));
    const std::string quotes(50, '"');
    room.assign(MostEscapedBytes(quotes.size()), 0);
    EXPECT_EQ(std::string(room.data(), WriteEscapedHtml(room.data(), quotes, false)), EscapedThenBroken(quotes, false));
}

} // namespace
