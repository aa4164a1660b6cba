#pragma once

namespace pellora {
// The decimal separator that the kit's number fields type, read and write: the one of the user's
// regional settings (LC_NUMERIC), read once, "." when the locale gives none that fits in one byte.
// A program or a test may set it explicitly; that value then holds for the whole process.

// The current decimal separator (a windows-1252 byte).
char DecimalSeparator();

// Replaces the decimal separator for the rest of the process.
void SetDecimalSeparator(char separator);

// Forgets an explicit separator, so the locale's one applies again.
void ResetDecimalSeparator();

// The separator of the user's locale alone, ignoring any explicit one.
char LocaleDecimalSeparator();

} // namespace pellora
