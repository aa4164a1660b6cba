#pragma once
// What an activity line looks like on standard output. The line holds whatever bytes a client sent
// (a task text may carry escape sequences, CR and LF), and a terminal would obey them: clear the
// screen, move the cursor, or print a second, forged line. So every control character is shown
// instead of sent — C0, DEL, and the C1 range that windows-1252 leaves unassigned (0x81, 0x8D, 0x8F,
// 0x90, 0x9D decode to U+0081 ... U+009D) — as "\r", "\n", "\t" or "\xHH" with the byte's value, and
// the backslash itself as "\\", so that what is shown reads back unambiguously and one activity line
// is always one output line. Every other byte is decoded as windows-1252 and written as UTF-8. A
// line whose text would pass kMaxConsoleLineBytes is cut, with a marker saying how much was left out.
// The activity view of the window shows the lines as they are; only the console needs this.
// A pure function: any thread.
#include <cstddef>
#include <string>
#include <string_view>

namespace pellora {

// Long enough for every line the program itself writes and a task text of a few hundred characters.
inline constexpr std::size_t kMaxConsoleLineBytes = 1000;

// The line as UTF-8 text with its control characters and backslashes escaped, without a line break.
// When the escaped text would pass maxBytes, it stops before the first piece that does not fit
// (never inside an escape or a character) and ends with " ... [N more bytes]", N counting the bytes
// of the line that were not shown.
std::string EscapeForConsole(std::string_view line, std::size_t maxBytes = kMaxConsoleLineBytes);

} // namespace pellora
