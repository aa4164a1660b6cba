// The program's entry. Without arguments everything it can be told lives in the settings file beside
// the executable; the command line can name another folder for the files (see app/command_line.h).
// With a window it opens on X11 when the display named by DISPLAY accepts a connection; otherwise it
// runs without one, as a service does. The choice is made before any Qt object exists, since Qt ends
// the process without its display.
#include "app/headless_run.h"
#include "app/launch_settings.h"

#include <clocale>
#include <filesystem>
#include <iostream>

#ifdef PELLORA_WITH_GUI
#include "app/window_run.h"
#include "platform/desktop/x11_connection.h"

#include <cstdlib>
#include <string>
#endif

int main(int argc, char** argv)
{
    // Dates and times in activity lines and pages follow the user's locale.
    std::setlocale(LC_ALL, "");
    pellora::LaunchSettings launch;
    const std::string programName = argc > 0 ? std::filesystem::path(argv[0]).filename().string() : "pellora";
    if (const auto status =
            pellora::PrepareLaunch(programName, {argv + (argc > 0 ? 1 : 0), argv + argc}, launch, std::cout, std::cerr))
        return *status;
#ifdef PELLORA_WITH_GUI
    if (!launch.noWindow) {
        std::string reason;
        if (pellora::X11Connection::DisplayOpens(reason)) return pellora::RunWithWindow(launch, argc, argv);
        const char* wayland = std::getenv("WAYLAND_DISPLAY");
        const char* display = std::getenv("DISPLAY");
        if (wayland != nullptr && *wayland != '\0') {
            std::cerr << "pellora: running without a window: the window needs an X11 display (XWayland), and only "
                         "the Wayland display \""
                      << wayland << "\" is there (" << reason << ")" << std::endl;
        } else if (display != nullptr && *display != '\0') {
            std::cerr << "pellora: running without a window: " << reason << std::endl;
        }
    }
#endif
    return pellora::RunWithoutDisplay(launch);
}
