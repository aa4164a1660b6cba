#pragma once
// The locale's short date and long time formats, as the texts our pages and activity lines carry.
// The process's locale comes from the environment (setlocale(LC_ALL, "") at start-up).
#include <ctime>
#include <string>

namespace pellora {

// The locale's long time text of a moment (hours, minutes, seconds, and AM/PM in 12-hour locales),
// in windows-1252.
std::string LongTimeText(const std::tm& moment);

// The locale's short date text of a moment, in windows-1252.
std::string ShortDateText(const std::tm& moment);

// The current local time, as a broken-down moment.
std::tm LocalNow();

// The current local time in the long time format.
std::string CurrentLongTime();

} // namespace pellora
