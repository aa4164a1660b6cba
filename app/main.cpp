// The program's entry. It takes no arguments and reads no environment of its own; everything it can
// be told lives in the settings file beside the executable.
#include "app/headless_run.h"

#include <clocale>

int main()
{
    // Dates and times in activity lines and pages follow the user's locale.
    std::setlocale(LC_ALL, "");
    // The desktop window comes later; until then the program always runs without one.
    return pellora::RunWithoutDisplay();
}
