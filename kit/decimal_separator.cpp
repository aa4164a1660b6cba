#include "kit/decimal_separator.h"

#include "platform/cp1252.h"

#include <atomic>
#include <clocale>
#include <langinfo.h>
#include <locale.h>
#include <string>

namespace pellora {

namespace {

// 0 means "no explicit separator": the locale's one applies.
std::atomic<char> explicitSeparator{0};

// Reads the user's numeric locale without touching the process-wide locale, so that code relying
// on the "C" locale (number parsing elsewhere) is not disturbed.
char ReadLocaleSeparator()
{
    locale_t numeric = newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(nullptr));
    if (numeric == static_cast<locale_t>(nullptr)) return '.';
    const char* radix = nl_langinfo_l(RADIXCHAR, numeric);
    std::string text = radix ? radix : "";
    freelocale(numeric);

    if (text.size() == 1 && static_cast<unsigned char>(text[0]) < 0x80) return text[0];
    // A separator outside ASCII (UTF-8 locales) counts only when windows-1252 has a byte for it.
    const std::string single = Utf8ToCp1252(text);
    if (single.size() == 1 && single[0] != '?' && single[0] != '\0') return single[0];
    return '.';
}

} // namespace

char LocaleDecimalSeparator()
{
    static const char separator = ReadLocaleSeparator();
    return separator;
}

char DecimalSeparator()
{
    const char chosen = explicitSeparator.load();
    return chosen != 0 ? chosen : LocaleDecimalSeparator();
}

void SetDecimalSeparator(char separator)
{
    explicitSeparator.store(separator);
}

void ResetDecimalSeparator()
{
    explicitSeparator.store(0);
}

} // namespace pellora
