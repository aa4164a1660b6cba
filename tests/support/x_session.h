/*
 * Starts a private X display for desktop checks and keeps its server, window manager and tray host
 * as child processes of this process. The constructor starts Xvfb first and reads the display
 * number it reports through a pipe. Only then does it start the window manager and tray host,
 * because Spawn hands each child the display known at that moment. Run and WaitUntil let callers
 * query the display with shell commands until some state shows up. The destructor and KillServer
 * end the children in reverse order: tray host, window manager, then server.
 */
#pragma once
// A real X session for desktop tests: a fresh Xvfb (-noreset, a free display number through
// -displayfd), optionally the openbox window manager and the trayer tray host from Debian's
// packages, each a child process of the test, ended with it. The X tools of the desktop (xwininfo,
// xprop, xdotool) run against it through Run(). Every wait is bounded.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

class XSession {
public:
    struct Options {
        bool windowManager = true;
        bool focusNewWindows = true; // openbox's focusNew
        bool trayHost = true;
    };

    // If the pipe cannot be made or no number arrives, display_ stays empty and Ok() reports
    // false, and neither the window manager nor the tray host is started.
    explicit XSession(Options options, std::filesystem::path folder) : options_(options), folder_(std::move(folder))
    {
        int pipeFds[2];
        if (::pipe(pipeFds) != 0) return;
        const std::string fd = std::to_string(pipeFds[1]);
        // The pipe's write end is passed to Xvfb by number; pipe() sets no close-on-exec flag, so
        // the child keeps it open across exec. display_ is still empty here, so Spawn sets no
        // DISPLAY for the server.
        xvfb_ = Spawn({"Xvfb", "-displayfd", fd, "-screen", "0", "1280x1024x24", "-noreset", "-nolisten", "tcp"},
                      "xvfb", pipeFds[1]);
        ::close(pipeFds[1]);
        // The parent has closed its copy of the write end, so the read below sees end of file if
        // Xvfb exits before writing; the loop then stops with the number empty.
        std::string number;
        char c;
        // Xvfb writes the number and a newline once it accepts connections.
        while (::read(pipeFds[0], &c, 1) == 1 && c != '\n') number += c;
        ::close(pipeFds[0]);
        if (number.empty()) return;
        display_ = ":" + number;
        if (options_.windowManager) StartWindowManager();
        if (options_.trayHost) StartTrayHost();
    }

    // End skips any pid that is not positive, so children never started or already ended are
    // passed over.
    ~XSession()
    {
        StopTrayHost();
        End(wm_);
        End(xvfb_);
    }
    XSession(const XSession&) = delete;
    XSession& operator=(const XSession&) = delete;

    bool Ok() const { return !display_.empty(); }
    const std::string& Display() const { return display_; }

    void StartTrayHost()
    {
        tray_ = Spawn({"trayer", "--edge", "bottom", "--align", "left", "--widthtype", "request", "--height", "24",
                       "--transparent", "false"},
                      "trayer");
        // Waits, up to WaitUntil's default of ten seconds, until the root window tree lists a
        // window of class ("panel" "trayer"); the result is not checked, so a tray that never
        // appears only costs the wait.
        WaitUntil([&] { return Run("xwininfo -root -tree").find("(\"panel\" \"trayer\")") != std::string::npos; });
    }
    void StopTrayHost() { End(tray_); }

    // Ends the X server, as when the desktop session goes away.
    void KillServer()
    {
        StopTrayHost();
        End(wm_);
        // SIGKILL gives the server no chance to shut down in order, as when the session vanishes;
        // End then reaps it.
        if (xvfb_ > 0) ::kill(xvfb_, SIGKILL);
        End(xvfb_);
    }

    // Runs a shell command against this display; gives its standard output.
    std::string Run(const std::string& command) const
    {
        // Standard error is dropped and the command goes to the shell as written, so callers quote
        // anything the shell would split.
        const std::string full = "DISPLAY=" + display_ + " " + command + " 2>/dev/null";
        std::string out;
        if (FILE* pipe = ::popen(full.c_str(), "r")) {
            char buffer[4096];
            size_t n;
            while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
            ::pclose(pipe);
        }
        return out;
    }

    // Polls the condition every 50 ms for up to the given time.
    template <typename Condition>
    static bool WaitUntil(Condition condition, int timeoutMs = 10000)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < deadline) {
            if (condition()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        // One last check after the deadline lets a condition that turned true during the final
        // sleep still count; with timeoutMs 0 the condition is checked once.
        return condition();
    }

private:
    void StartWindowManager()
    {
        std::vector<std::string> command = {"openbox", "--sm-disable"};
        if (!options_.focusNewWindows) {
            // Debian's configuration with new windows left unfocused.
            std::string config = ReadAll("/etc/xdg/openbox/rc.xml");
            // Only the first occurrence is switched; if the file is missing or lacks this text,
            // the copy is written unchanged, even empty.
            const std::string on = "<focusNew>yes</focusNew>";
            if (const size_t at = config.find(on); at != std::string::npos)
                config.replace(at, on.size(), "<focusNew>no</focusNew>");
            const std::filesystem::path file = folder_ / "openbox-rc.xml";
            FILE* out = std::fopen(file.c_str(), "w");
            if (out != nullptr) {
                std::fwrite(config.data(), 1, config.size(), out);
                std::fclose(out);
            }
            command.insert(command.end(), {"--config-file", file.string()});
        }
        wm_ = Spawn(command, "openbox");
        // A window manager that supports the extended hints sets this root property once it
        // manages the screen.
        WaitUntil([&] { return Run("xprop -root _NET_SUPPORTING_WM_CHECK").find("window id") != std::string::npos; });
    }

    // In the child, output and errors go to folder_/logName.log, DISPLAY is set when known and
    // WAYLAND_DISPLAY removed, then the command is looked up on PATH, exiting 127 if exec fails.
    // The parent gets the child's pid, or -1 if fork failed.
    pid_t Spawn(const std::vector<std::string>& command, const std::string& logName, int keepFd = -1) const
    {
        const std::string log = (folder_ / (logName + ".log")).string();
        const pid_t pid = ::fork();
        if (pid == 0) {
            const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (out >= 0) {
                ::dup2(out, 1);
                ::dup2(out, 2);
            }
            if (!display_.empty()) ::setenv("DISPLAY", display_.c_str(), 1);
            ::unsetenv("WAYLAND_DISPLAY");
            std::vector<char*> argv;
            for (const std::string& part : command) argv.push_back(const_cast<char*>(part.c_str()));
            argv.push_back(nullptr);
            (void)keepFd;
            ::execvp(argv[0], argv.data());
            ::_exit(127);
        }
        return pid;
    }

    // Sends SIGTERM and polls every 20 ms for 100 rounds, about two seconds, then sends SIGKILL
    // and waits without limit. pid is reset to -1, so a second call does nothing.
    static void End(pid_t& pid)
    {
        if (pid <= 0) return;
        ::kill(pid, SIGTERM);
        for (int i = 0; i < 100; ++i) {
            if (::waitpid(pid, nullptr, WNOHANG) == pid) {
                pid = -1;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        pid = -1;
    }

    static std::string ReadAll(const std::string& path)
    {
        std::string text;
        if (FILE* in = std::fopen(path.c_str(), "r")) {
            char buffer[4096];
            size_t n;
            while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0) text.append(buffer, n);
            std::fclose(in);
        }
        return text;
    }

    Options options_;
    std::filesystem::path folder_;
    std::string display_;
    // -1 marks a child that is not running; End and KillServer act only on positive values.
    pid_t xvfb_ = -1;
    pid_t wm_ = -1;
    pid_t tray_ = -1;
};
