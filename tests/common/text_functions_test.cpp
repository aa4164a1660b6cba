#include "common/text_functions.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <utility>
#include <vector>

using namespace pellora;

namespace {

TEST(NumberToText, PlainAndPadded)
{
    EXPECT_EQ(NumberToText(42, 0), "42");
    EXPECT_EQ(NumberToText(-7, 0), "-7");
    EXPECT_EQ(NumberToText(0, -3), "0");
    EXPECT_EQ(NumberToText(5, 3), "005");
    EXPECT_EQ(NumberToText(-5, 3), "-005");
    EXPECT_EQ(NumberToText(INT32_MIN, 0), "-2147483648");
}

TEST(FindText, FirstOccurrenceCountingFromOne)
{
    EXPECT_EQ(FindText(";", "ab;c;"), 3);
    EXPECT_EQ(FindText(";", "abc"), 0);
    EXPECT_EQ(FindText("a", "A"), 0);
    EXPECT_EQ(FindText("0", kText64Alphabet), 1);
}

TEST(Text64, EncodesAndDecodesTheExamples)
{
    const std::pair<const char*, const char*> pairs[] = {
        {"", ""},
        {"a", "OG"},
        {"ab", "OM8"},
        {"abc", "OM9Z"},
        {"0", "C0"},
        {"-1", "BJ4"},
        {"Ann", "GMvk"},
        {"Buy milk", "GdLv86rfR6i"},
        {"1.2.2008", "CIuoBZ8mC3W"},
    };
    for (const auto& [plain, encoded] : pairs) {
        EXPECT_EQ(EncodeText64(plain), encoded) << plain;
        EXPECT_EQ(DecodeText64(encoded), plain) << encoded;
    }
    EXPECT_EQ(DecodeText64("OG=OG"), "a");
    EXPECT_EQ(DecodeText64("O"), "");
}

TEST(Text64, RoundTripsEveryByte)
{
    std::string all;
    for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
    for (size_t length = 0; length <= all.size(); length += 7) {
        const std::string data = all.substr(0, length);
        const std::string encoded = EncodeText64(data);
        EXPECT_EQ(encoded.size(), (length * 8 + 5) / 6);
        EXPECT_EQ(encoded.find_first_not_of(kText64Alphabet), std::string::npos);
        EXPECT_EQ(DecodeText64(encoded), data);
    }
}

TEST(Text64, DecodesIntoAStringThatHeldSomethingElse)
{
    // The target's old content and length must not show through, whatever it held before.
    const std::pair<std::string, std::string> cases[] = {
        {"OM9Z", "abc"},
        {"", ""},
        {"O", ""},
        {"OM9=Z", "ab"}, // stops inside a group of four
        {EncodeText64("abcdef") + "=OG", "abcdef"}, // stops right after whole groups
        {EncodeText64("abcdefg") + ";", "abcdefg"},
        {EncodeText64(std::string(100, '\xFF')), std::string(100, '\xFF')},
    };
    for (const auto& [encoded, plain] : cases) {
        for (std::string out : {std::string(), std::string("xy"), std::string(300, 'z')}) {
            DecodeText64Into(encoded, out);
            EXPECT_EQ(out, plain) << encoded;
        }
    }
}

TEST(Text64, StopsAtTheFirstCharacterOutsideTheAlphabetWhereverItStands)
{
    // Long texts are decoded in blocks: the stop must take effect at any position of a block, for the
    // characters right next to the alphabet's runs and for high bytes.
    std::string data;
    for (int i = 0; i < 48; ++i) data += static_cast<char>(i * 37 + 11);
    const std::string encoded = EncodeText64(data);
    const char stoppers[] = {'/' - 1, ':', '@', '[', '`', '{', '=', '\x80', '\xFF', '\0'};
    for (size_t at = 0; at < encoded.size(); ++at) {
        std::string damaged = encoded;
        damaged[at] = stoppers[at % sizeof stoppers];
        EXPECT_EQ(DecodeText64(damaged), data.substr(0, at * 6 / 8)) << at;
    }
}

TEST(Text64, BothBlockDecodersGiveEveryLengthAndStopAsSymbolBySymbol)
{
    // Sixteen symbols are decoded at a time, a shorter rest as a whole block too, with SSSE3 where the
    // processor has it: each length must give the bytes its symbols complete and nothing more, a
    // character outside the alphabet must stop decoding wherever it stands, and nothing may be
    // written past the promised slack.
    std::string data;
    for (int i = 0; i < 40; ++i) data += static_cast<char>(i * 59 + 3);
    const std::string encoded = EncodeText64(data);
    const char stoppers[] = {'/' - 1, ':', '@', '[', '`', '{', '=', '\x80', '\xFF', '\0', ';', '*', ',', '.'};
    for (const auto decode : {DecodeText64To, DecodeText64WithSse2}) {
        const auto decoded = [decode](std::string_view text) {
            // Exactly the promised room on the heap, so that the address sanitizer sees a write past it.
            std::vector<char> room(text.size() * 6 / 8 + kText64DecodeSlack, '\x7F');
            return std::string(room.data(), static_cast<size_t>(decode(text, room.data()) - room.data()));
        };
        for (size_t symbols = 0; symbols <= encoded.size(); ++symbols)
            EXPECT_EQ(decoded(std::string_view(encoded).substr(0, symbols)), data.substr(0, symbols * 6 / 8))
                << symbols;
        for (size_t at = 0; at < encoded.size(); ++at) {
            for (const char stopper : stoppers) {
                std::string damaged = encoded;
                damaged[at] = stopper;
                EXPECT_EQ(decoded(damaged), data.substr(0, at * 6 / 8)) << at << " " << int(stopper);
            }
        }
        // Every symbol of the alphabet in every place of a block.
        std::string all(kText64Alphabet);
        for (size_t turn = 0; turn < 16; ++turn) {
            std::rotate(all.begin(), all.begin() + 1, all.end());
            EXPECT_EQ(decoded(all), DecodeText64(all));
            EXPECT_EQ(EncodeText64(decoded(all)), all);
        }
    }
}

TEST(ReplaceText, ReplacesWithoutRescanning)
{
    struct Case {
        const char* text;
        const char* oldPattern;
        const char* newPattern;
        bool ignoreCase;
        const char* expected;
    };
    const Case cases[] = {
        {"aab", "ab", "b", false, "ab"},
        {"a\r\nb\r\n", "\r\n", "<br>", true, "a<br>b<br>"},
        {"a\rb\nc", "\r\n", "<br>", true, "a\rb\nc"},
        {"abc", "", "x", false, "abc"},
        {"abc", "b", "", false, "abc"},
        {"abc", "b", "b", false, "abc"},
        {"aBc", "b", "x", true, "axc"},
        {"aBc", "b", "x", false, "aBc"},
        {"aaa", "aa", "a", false, "aa"},
        {"a", "ab", "x", true, "a"},
        // Letter case of windows-1252 beyond ASCII: A/a umlaut, S caron, Y diaeresis; the multiplication
        // and division signs have no case.
        {"x\xC4"
         "By \xE4"
         "b",
         "\xE4"
         "b",
         "-", true, "x-y -"},
        {"\x8A\x9A", "\x9A", "s", true, "ss"},
        {"\x9F\xFF", "\xFF", "y", true, "yy"},
        {"\xD7\xF7", "\xF7", "/", true, "\xD7/"},
        // A pattern mixing a line break with letters.
        {"A\r\nb a\r\nB a\nb", "a\r\nb", "|", true, "| | a\nb"},
        {"A\r\nb", "a\r\nb", "|", false, "A\r\nb"},
    };
    for (const Case& c : cases) {
        std::string text = c.text;
        ReplaceText(text, c.oldPattern, c.newPattern, c.ignoreCase);
        EXPECT_EQ(text, c.expected) << c.text;
        // The appending form gives the same text after whatever the target already holds.
        std::string appended = "head:";
        AppendReplacedText(appended, c.text, c.oldPattern, c.newPattern, c.ignoreCase);
        EXPECT_EQ(appended, std::string("head:") + c.expected) << c.text;
    }
}

} // namespace
