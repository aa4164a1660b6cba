/*
 * Checks the windows-1252 helpers. Single code points are mapped both ways, and whole strings go
 * to and from UTF-8 with "?" for anything that has no byte or is badly encoded. Comparison ignores
 * case, folding accented letters but not other symbols.
 */
#include "platform/cp1252.h"

#include <gtest/gtest.h>

using namespace pellora;

namespace {

TEST(Cp1252, MapsCodePointsBothWays)
{
    EXPECT_EQ(Cp1252FromCodePoint(U'A'), 'A');
    EXPECT_EQ(Cp1252FromCodePoint(0xE9), '\xE9'); // é
    EXPECT_EQ(Cp1252FromCodePoint(0x20AC), '\x80'); // €
    EXPECT_EQ(Cp1252FromCodePoint(0x0178), '\x9F'); // Ÿ
    EXPECT_EQ(Cp1252FromCodePoint(0x0416), '?'); // Cyrillic Zhe has no byte
    EXPECT_EQ(Cp1252FromCodePoint(0x1F600), '?');
    EXPECT_EQ(Cp1252ToCodePoint(0x80), 0x20ACu);
    EXPECT_EQ(Cp1252ToCodePoint(0xE9), 0xE9u);
}

TEST(Cp1252, ConvertsToAndFromUtf8)
{
    EXPECT_EQ(Cp1252ToUtf8("Caf\xE9 \x80"), "Café €");
    EXPECT_EQ(Utf8ToCp1252("Café €"), "Caf\xE9 \x80");
    // The two-byte Cyrillic letter and the four-byte emoji each become one "?", so replacement is
    // per character, not per UTF-8 byte.
    EXPECT_EQ(Utf8ToCp1252("Ж😀x"), "??x");
    EXPECT_EQ(Utf8ToCp1252("\xC3"), "?"); // truncated sequence
    EXPECT_EQ(Utf8ToCp1252("a\xFF"
                           "b"),
              "a?b"); // invalid lead byte
}

TEST(Cp1252, ComparesWithoutCase)
{
    EXPECT_TRUE(AnsiSameText("Task", "TASK"));
    EXPECT_TRUE(AnsiSameText("caf\xE9", "CAF\xC9"));
    EXPECT_FALSE(AnsiSameText("task", "tasks"));
    EXPECT_FALSE(AnsiSameText("\xD7", "\xF7")); // multiplication and division signs are no letters
}

} // namespace
