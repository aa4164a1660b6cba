/*
 * Formats a moment with the C locale's time or date pattern through strftime, converting the text
 * from UTF-8 to code page 1252 when the locale's codeset is UTF-8.
 */
#include "platform/clock_text.h"

#include "platform/cp1252.h"

#include <langinfo.h>

#include <cstring>

namespace pellora {

namespace {

bool LocaleIsUtf8()
{
    const char* codeset = nl_langinfo(CODESET);
    return codeset != nullptr && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
}

std::string Format(const char* pattern, const std::tm& moment)
{
    char buffer[256];
    // strftime returns 0 when the text does not fit the 256 bytes, so the result is then an empty
    // string.
    const size_t length = std::strftime(buffer, sizeof buffer, pattern, &moment);
    std::string text(buffer, length);
    return LocaleIsUtf8() ? Utf8ToCp1252(text) : text;
}

} // namespace

std::string LongTimeText(const std::tm& moment)
{
    return Format(nl_langinfo(T_FMT), moment);
}

std::string ShortDateText(const std::tm& moment)
{
    return Format(nl_langinfo(D_FMT), moment);
}

std::tm LocalNow()
{
    // Reads the current time once and breaks it into local fields with the reentrant localtime_r.
    const std::time_t now = std::time(nullptr);
    std::tm moment{};
    localtime_r(&now, &moment);
    return moment;
}

std::string CurrentLongTime()
{
    return LongTimeText(LocalNow());
}

} // namespace pellora
