#pragma once
// The life of the program, without any window: bringing the system up (the process-wide objects,
// the task list, the settings, the HTTP server) and taking it down again in order, plus the
// once-a-second work that keeps the data file current. The desktop window and the display-less run
// both drive this same core: Start from their creation, Tick from their one-second timer, Stop from
// their destruction, all on one thread.
//
// An error that escapes one step is shown through the view and the remaining steps still run, so
// the server keeps running and the task list is still saved.
#include "app/activity_log.h"
#include "app/shell_view.h"
#include "app/task_saver.h"
#include "platform/http/http_server.h"
#include "store/task_store.h"
#include "web/page_renderer.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

namespace pellora {

class RequestHandler;

class AppCore {
public:
    static constexpr int32_t kDefaultPort = 82;

    // `executablePath` is the program's full path: the data file and the settings file sit beside it
    // under that name plus ".dat" and ".ini". `errors` receives what standard error should say.
    AppCore(std::string executablePath, ShellView& view, std::ostream& errors);
    // The same with the files in `dataFolder` (the command line's choice), still named after the
    // executable's file name: "/var/lib/pellora" and "/usr/bin/pellora" give /var/lib/pellora/pellora.dat.
    // An empty `dataFolder` is the executable's own folder.
    AppCore(const std::string& dataFolder, const std::string& executablePath, ShellView& view, std::ostream& errors);
    ~AppCore();
    AppCore(const AppCore&) = delete;
    AppCore& operator=(const AppCore&) = delete;

    // Creates the objects, loads the task list, applies the settings file and starts the server.
    void Start();
    // Writes the task list when it changed since it was read or last written.
    void Tick();
    // Writes the settings, stops the server (every connection ended), frees the objects and saves the
    // task list. False when the task list needed saving and could not be saved.
    bool Stop();

    // The activity log that the timer drains; null before Start and after Stop.
    ActivityLog* Log() { return log_.get(); }
    // Whether start-up found and read a settings file (without one the window opens centred).
    bool SettingsFileRead() const { return settingsFileRead_; }
    uint16_t Port() const;
    // A port chosen while the program runs, for the next start: shutdown writes it as "serviceport"
    // in place of the port in use. The server keeps its port.
    void SetNextPort(uint16_t port) { nextPort_ = port; }
    bool ServerActive() const;

    std::string DataFilePath() const { return filesStem_ + ".dat"; }
    std::string SettingsFilePath() const { return filesStem_ + ".ini"; }

private:
    void ApplySettingsFile(int32_t& port);
    void ActivateServer();
    void WriteSettingsFile();
    // Runs one step; an error that escapes it is shown and does not stop the steps after it.
    void RunStep(const std::function<void()>& step);

    // The data and settings files' path without ".dat" or ".ini".
    std::string filesStem_;
    ShellView& view_;
    std::ostream& errors_;
    HttpServer server_;

    std::unique_ptr<ActivityLog> log_;
    std::unique_ptr<TaskStore> store_;
    std::unique_ptr<PageRenderer> renderer_;
    std::unique_ptr<RequestHandler> handler_;
    std::unique_ptr<TaskSaver> saver_;
    bool settingsFileRead_ = false;
    bool started_ = false;
    std::optional<uint16_t> nextPort_;
};

} // namespace pellora
