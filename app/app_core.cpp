#include "app/app_core.h"

#include "app/request_handler.h"
#include "platform/clock_text.h"
#include "platform/file_system.h"
#include "platform/ini_file.h"

#include <exception>
#include <filesystem>

namespace pellora {

namespace {

constexpr const char* kSection = "settings";

} // namespace

AppCore::AppCore(const std::string& dataFolder, const std::string& executablePath, ShellView& view,
                 std::ostream& errors)
    : AppCore(dataFolder.empty()
                  ? executablePath
                  : (std::filesystem::path(dataFolder) / std::filesystem::path(executablePath).filename()).string(),
              view, errors)
{
}

AppCore::AppCore(std::string executablePath, ShellView& view, std::ostream& errors)
    : filesStem_(std::move(executablePath)), view_(view), errors_(errors)
{
    // The server as the window's stored design gives it: inactive, no bindings of its own, a port that
    // start-up always replaces.
    server_.defaultPort = 81;
    server_.serverSoftware = "Pellora";
    server_.onCommand = [this](const ConnectionInfo& context, const HttpRequest& request, HttpResponse& response) {
        handler_->HandleRequest(context, request, response);
    };
    // The handler waits for nothing but the store's lock (and the log's, held only for moments).
    server_.canAnswerOnIoThread = [this] { return !store_->Busy(); };
}

AppCore::~AppCore()
{
    if (started_) Stop();
}

void AppCore::RunStep(const std::function<void()>& step)
{
    try {
        step();
    } catch (const std::exception& error) {
        view_.ShowError(error.what());
    } catch (...) {
        view_.ShowError("unknown error");
    }
}

void AppCore::Start()
{
    if (started_) return;
    started_ = true;

    // The page renderer reads the task store, so the store is made before it.
    log_ = std::make_unique<ActivityLog>();
    store_ = std::make_unique<TaskStore>();
    renderer_ = std::make_unique<PageRenderer>(*store_);
    handler_ = std::make_unique<RequestHandler>(*store_, *log_, *renderer_);
    saver_ = std::make_unique<TaskSaver>(DataFilePath(), *store_, *log_, errors_);

    RunStep([this] { saver_->Load(); });

    int32_t port = kDefaultPort;
    if (FileExists(SettingsFilePath())) {
        settingsFileRead_ = true;
        ApplySettingsFile(port);
    }

    // The port is a 16-bit value: only the low 16 bits of the setting count.
    server_.defaultPort = static_cast<uint16_t>(static_cast<uint32_t>(port) & 0xFFFFu);
    ActivateServer();
}

void AppCore::ApplySettingsFile(int32_t& port)
{
    const IniFile ini(SettingsFilePath());
    port = ini.ReadInteger(kSection, "serviceport", kDefaultPort);
    RunStep([&] {
        const bool startOnWindows = ini.ReadBool(kSection, "startonwindows", false);
        // With a window this checks the box, whose handler writes the startup entry again.
        view_.SetStartOnWindows(startOnWindows);
    });
    RunStep([&] {
        WindowRect bounds = view_.WindowBounds();
        bounds.left = ini.ReadInteger(kSection, "left", bounds.left);
        view_.SetWindowBounds(bounds);
        bounds = view_.WindowBounds();
        bounds.top = ini.ReadInteger(kSection, "top", bounds.top);
        view_.SetWindowBounds(bounds);
        bounds = view_.WindowBounds();
        bounds.width = ini.ReadInteger(kSection, "width", bounds.width);
        view_.SetWindowBounds(bounds);
        bounds = view_.WindowBounds();
        bounds.height = ini.ReadInteger(kSection, "height", bounds.height);
        view_.SetWindowBounds(bounds);
    });
}

void AppCore::ActivateServer()
{
    try {
        server_.SetActive(true);
        log_->AddLine(CurrentLongTime() + "> server activated.");
    } catch (const std::exception& error) {
        log_->AddLine(CurrentLongTime() + "> failed to activate server.");
        // The activity view says only that it failed; standard error tells why.
        errors_ << "pellora: failed to activate server: " << error.what() << std::endl;
    }
}

void AppCore::Tick()
{
    if (!started_) return;
    RunStep([this] { saver_->SaveIfChanged(); });
}

void AppCore::WriteSettingsFile()
{
    IniFile ini(SettingsFilePath());
    const WindowRect bounds = view_.WindowBounds();
    ini.WriteInteger(kSection, "serviceport", nextPort_.value_or(server_.defaultPort));
    ini.WriteBool(kSection, "startonwindows", view_.StartOnWindows());
    ini.WriteInteger(kSection, "left", bounds.left);
    ini.WriteInteger(kSection, "top", bounds.top);
    ini.WriteInteger(kSection, "width", bounds.width);
    ini.WriteInteger(kSection, "height", bounds.height);
}

bool AppCore::Stop()
{
    if (!started_) return true;
    started_ = false;

    RunStep([this] { WriteSettingsFile(); });
    // Returns once every connection has ended, so nothing uses the objects or changes the list after.
    RunStep([this] {
        if (server_.Active()) server_.SetActive(false);
    });
    handler_.reset();
    log_.reset(); // lines still queued are dropped
    renderer_.reset();
    bool saved = false;
    RunStep([&] { saved = saver_->SaveAtShutdown(); });
    saver_.reset();
    store_.reset();
    return saved;
}

uint16_t AppCore::Port() const
{
    return server_.defaultPort;
}

bool AppCore::ServerActive() const
{
    return server_.Active();
}

} // namespace pellora
