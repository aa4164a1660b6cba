#pragma once
// Runs the program with its window on an X11 display (XWayland included), through Qt's xcb
// platform: the same start-up, ticking, saving and shutdown as without a display, with the activity
// lines shown in the window. SIGTERM, SIGINT or SIGHUP closes the window as its close box does, so
// the settings and the task list are written. Call only when X11Connection::DisplayOpens said yes:
// Qt ends the process when it cannot reach its display. Gives the process's exit status: 0, or 1
// when the task list could not be saved at shutdown. `launch` gives the files' folder and the
// autostart entry's arguments; `argc` and `argv` are the program's own, whose session-manager options
// Qt reads.
#include "app/launch_settings.h"

namespace pellora {

int RunWithWindow(const LaunchSettings& launch, int argc, char** argv);

} // namespace pellora
