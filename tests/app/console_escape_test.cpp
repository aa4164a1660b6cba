// Activity lines on the console: whatever bytes a client sent, one activity line is one output line,
// and no byte reaches the terminal as a control character.
#include "app/console_escape.h"

#include <gtest/gtest.h>

#include <string>

using namespace pellora;

namespace {

TEST(ConsoleEscape, ControlCharactersAndBackslashesAreShownNotSent)
{
    struct Case {
        std::string line;
        std::string shown;
    };
    const Case cases[] = {
        // A task text that would clear the terminal and print a forged line of its own.
        {"12:00:01; 10.0.0.9> posted new task (\x1b[2Jx\r\n12:00:00; 192.168.1.5> task 0 deleted).",
         "12:00:01; 10.0.0.9> posted new task (\\x1b[2Jx\\r\\n12:00:00; 192.168.1.5> task 0 deleted)."},
        {"tab\there", "tab\\there"},
        {std::string("nul\0bel\a", 8), "nul\\x00bel\\x07"},
        {"del\x7f", "del\\x7f"},
        // An escape that was sent as text stays distinguishable from one that was escaped here.
        {"C:\\x1b\\", "C:\\\\x1b\\\\"},
        // The bytes windows-1252 leaves unassigned decode to C1 controls; the others are characters.
        {"\x81\x8d\x8f\x90\x9d", "\\x81\\x8d\\x8f\\x90\\x9d"},
        {"\x80 \x9f \xa0 \xe9 \xff", "\xe2\x82\xac \xc5\xb8 \xc2\xa0 \xc3\xa9 \xc3\xbf"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(EscapeForConsole(c.line), c.shown);
}

TEST(ConsoleEscape, NoByteValueReachesTheConsoleAsAControlCharacter)
{
    std::string every;
    for (int byte = 0; byte < 256; ++byte) every += static_cast<char>(byte);
    const std::string shown = EscapeForConsole(every, 100'000);
    for (size_t i = 0; i < shown.size(); ++i) {
        const auto byte = static_cast<unsigned char>(shown[i]);
        EXPECT_TRUE(byte >= 0x20 && byte != 0x7F) << "byte " << int(byte) << " at " << i;
        // U+0080 to U+009F are written C2 80 to C2 9F in UTF-8.
        if (byte == 0xC2 && i + 1 < shown.size()) {
            EXPECT_GE(static_cast<unsigned char>(shown[i + 1]), 0xA0) << i;
        }
    }
}

TEST(ConsoleEscape, AnOverlongLineIsCutBetweenPiecesWithAMarker)
{
    struct Case {
        std::string line;
        std::string shown;
    };
    const Case cases[] = {
        {"0123456789", "0123456789"},
        {"0123456789ab", "0123456789 ... [2 more bytes]"},
        {"012345678\x1b", "012345678 ... [1 more bytes]"}, // "\x1b" takes four bytes: never half of it
        {"012345678\xe9z", "012345678 ... [2 more bytes]"}, // nor half of a two-byte character
    };
    for (const Case& c : cases) EXPECT_EQ(EscapeForConsole(c.line, 10), c.shown);

    const std::string huge(1 << 20, '\n');
    const std::string shown = EscapeForConsole(huge);
    EXPECT_LE(shown.size(), kMaxConsoleLineBytes + 40);
    EXPECT_NE(shown.find(" ... [" + std::to_string((1 << 20) - kMaxConsoleLineBytes / 2) + " more bytes]"),
              std::string::npos)
        << shown.substr(shown.size() - 40);
}

} // namespace
