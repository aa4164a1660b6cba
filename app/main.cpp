// The program's entry. Without arguments everything it can be told lives in the settings file beside
// the executable; the command line can name another folder for the files (see app/command_line.h).
#include "app/headless_run.h"
#include "app/launch_settings.h"

#include <clocale>
#include <filesystem>
#include <iostream>

int main(int argc, char** argv)
{
    // Dates and times in activity lines and pages follow the user's locale.
    std::setlocale(LC_ALL, "");
    pellora::LaunchSettings launch;
    const std::string programName = argc > 0 ? std::filesystem::path(argv[0]).filename().string() : "pellora";
    if (const auto status =
            pellora::PrepareLaunch(programName, {argv + (argc > 0 ? 1 : 0), argv + argc}, launch, std::cout, std::cerr))
        return *status;
    // The desktop window comes later; until then the program always runs without one.
    return pellora::RunWithoutDisplay(launch);
}
