#include "app/window_run.h"

#include "app/main_window.h"
#include "platform/desktop/desktop_application.h"
#include "platform/desktop/system_notification_area.h"
#include "platform/desktop/tray_host_watcher.h"
#include "platform/desktop/wm_state.h"
#include "platform/desktop/x11_connection.h"
#include "platform/exe_path.h"
#include "platform/stop_signals.h"

#include <QApplication>
#include <QIcon>
#include <QSocketNotifier>

#include <iostream>
#include <vector>

namespace pellora {

int RunWithWindow(const LaunchSettings& launch, int argc, char** argv)
{
    // A reader of standard output that goes away must not end the program before it saves.
    IgnoreBrokenPipes();
    // Before Qt starts any thread, so that every thread inherits the blocked signals.
    StopSignals stopSignals;

    // The xcb platform even where a Wayland display is there too: the tray and the frame are X11's.
    // The rest of the command line follows, for the session manager's options that Qt reads.
    char name[] = "pellora";
    char platformOption[] = "-platform";
    char platform[] = "xcb";
    std::vector<char*> arguments = {argc > 0 ? argv[0] : name, platformOption, platform};
    for (int i = 1; i < argc; ++i) arguments.push_back(argv[i]);
    arguments.push_back(nullptr);
    int argumentCount = static_cast<int>(arguments.size()) - 1;
    QApplication qtApplication(argumentCount, arguments.data());
    // The window hides in the tray; closing a message box meanwhile must not end the program.
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/pellora/tray.png")));

    DesktopApplication application;
    application.SetTitle(QStringLiteral("Pellora"));
    X11Connection x11;
    TrayHostWatcher trayHosts(x11);
    SystemNotificationArea notificationArea(application, x11.Ok() ? &trayHosts : nullptr);

    MainWindow window(application, notificationArea, &x11, ExecutablePath(), std::cerr, launch);
    application.SetMainWindow(&window);
    application.SetStateProbe([&]() -> std::optional<DesktopApplication::WindowManagerState> {
        const std::optional<WmState> state = ReadWmState(x11, static_cast<uint32_t>(window.winId()));
        if (!state) return std::nullopt;
        switch (*state) {
        case WmState::Normal: return DesktopApplication::WindowManagerState::Normal;
        case WmState::Iconic: return DesktopApplication::WindowManagerState::Iconic;
        case WmState::Withdrawn: break;
        }
        return DesktopApplication::WindowManagerState::Withdrawn;
    });
    application.SetBeforeRestore([&] { SetInitialStateNormal(x11, static_cast<uint32_t>(window.winId())); });
    application.SetActivate([&] { RequestActivation(x11, static_cast<uint32_t>(window.winId())); });
    window.Start();

    QSocketNotifier stopNotifier(stopSignals.Descriptor(), QSocketNotifier::Read);
    QObject::connect(&stopNotifier, &QSocketNotifier::activated, &window, [&] {
        if (stopSignals.Take() != 0) window.close();
    });

    window.ShowFirstTime();
    QApplication::exec();
    // A session manager may end the loop without closing the window: the shutdown still runs.
    if (!window.ShutDown()) window.close();
    return window.ExitStatus();
}

} // namespace pellora
