#include "app/pellora_core.h"

#include "app/request_handler.h"
#include "platform/clock_text.h"
#include "platform/ini_file.h"

#include <exception>
#include <sys/stat.h>

namespace {

constexpr const char* kSection = "settings";

bool FileExists(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

} // namespace

tpelloracore::tpelloracore(std::string executablePath, tshellview& view, std::ostream& errors)
    : executablePath_(std::move(executablePath)), view_(view), errors_(errors)
{
    // The server as the window's stored design gives it: inactive, no bindings of its own, a port that
    // start-up always replaces.
    IdHTTPServer1.DefaultPort = 81;
    IdHTTPServer1.ServerSoftware = "Pellora";
    IdHTTPServer1.OnCommandGet = [this](TIdContext& context, TIdHTTPRequestInfo& request, TIdHTTPResponseInfo& response) {
        handler_->IdHTTPServer1CommandGet(context, request, response);
    };
}

tpelloracore::~tpelloracore()
{
    if (started_) Stop();
}

void tpelloracore::RunStep(const std::function<void()>& step)
{
    try {
        step();
    } catch (const std::exception& error) {
        view_.ShowError(error.what());
    } catch (...) {
        view_.ShowError("unknown error");
    }
}

void tpelloracore::Start()
{
    if (started_) return;
    started_ = true;

    // The page renderer reads the task store, so the store is made before it.
    logbook_ = std::make_unique<tlogbook>();
    notebook_ = std::make_unique<tnotebook>();
    virtualhtml_ = std::make_unique<tvirtualhtml>(*notebook_);
    handler_ = std::make_unique<trequesthandler>(*notebook_, *logbook_, *virtualhtml_);
    saver_ = std::make_unique<ttasksaver>(DataFilePath(), *notebook_, *logbook_, errors_);

    RunStep([this] { saver_->Load(); });

    int32_t port = kDefaultPort;
    if (FileExists(SettingsFilePath())) {
        settingsFileRead_ = true;
        ApplySettingsFile(port);
    }

    // The port is a 16-bit value: only the low 16 bits of the setting count.
    IdHTTPServer1.DefaultPort = static_cast<uint16_t>(static_cast<uint32_t>(port) & 0xFFFFu);
    ActivateServer();
}

void tpelloracore::ApplySettingsFile(int32_t& port)
{
    const TIniFile ini(SettingsFilePath());
    port = ini.ReadInteger(kSection, "serviceport", kDefaultPort);
    RunStep([&] {
        const bool startOnWindows = ini.ReadBool(kSection, "startonwindows", false);
        // With a window this checks the box, whose handler writes the startup entry again.
        view_.SetStartOnWindows(startOnWindows);
    });
    RunStep([&] {
        twindowbounds bounds = view_.WindowBounds();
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

void tpelloracore::ActivateServer()
{
    try {
        IdHTTPServer1.SetActive(true);
        logbook_->AddLine(CurrentLongTime() + "> server activated.");
    } catch (const std::exception& error) {
        logbook_->AddLine(CurrentLongTime() + "> failed to activate server.");
        // The activity view says only that it failed; standard error tells why.
        errors_ << "pellora: failed to activate server: " << error.what() << std::endl;
    }
}

void tpelloracore::Tick()
{
    if (!started_) return;
    RunStep([this] { saver_->SaveIfChanged(); });
}

void tpelloracore::WriteSettingsFile()
{
    TIniFile ini(SettingsFilePath());
    const twindowbounds bounds = view_.WindowBounds();
    ini.WriteInteger(kSection, "serviceport", IdHTTPServer1.DefaultPort);
    ini.WriteBool(kSection, "startonwindows", view_.StartOnWindows());
    ini.WriteInteger(kSection, "left", bounds.left);
    ini.WriteInteger(kSection, "top", bounds.top);
    ini.WriteInteger(kSection, "width", bounds.width);
    ini.WriteInteger(kSection, "height", bounds.height);
}

bool tpelloracore::Stop()
{
    if (!started_) return true;
    started_ = false;

    RunStep([this] { WriteSettingsFile(); });
    // Returns once every connection has ended, so nothing uses the objects or changes the list after.
    RunStep([this] {
        if (IdHTTPServer1.Active()) IdHTTPServer1.SetActive(false);
    });
    handler_.reset();
    logbook_.reset(); // lines still queued are dropped
    virtualhtml_.reset();
    bool saved = false;
    RunStep([&] { saved = saver_->SaveAtShutdown(); });
    saver_.reset();
    notebook_.reset();
    return saved;
}

uint16_t tpelloracore::Port() const
{
    return IdHTTPServer1.DefaultPort;
}

bool tpelloracore::ServerActive() const
{
    return IdHTTPServer1.Active();
}
