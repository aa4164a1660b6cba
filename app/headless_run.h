#pragma once
#include "app/launch_settings.h"

namespace pellora {
// Runs the program without a window, as a service would: the same start-up and shutdown as the
// desktop window, with the activity lines written to standard output once a second (escaped, by a
// thread of their own, so that an output nobody reads never holds up the program). SIGTERM, SIGINT
// or SIGHUP shuts it down in order. Gives the process's exit status: 0, or 1 when the task list could
// not be saved at shutdown. `launch` gives the files' folder and the autostart entry's arguments.
int RunWithoutDisplay(const LaunchSettings& launch = {});

} // namespace pellora
