#include "web/html_text.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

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

} // namespace
