#pragma once
// Runs a copy of the built program as a child process without a display, its standard output and
// standard error going to files, optionally as the unprivileged user 65534 (through setpriv) and with
// command-line arguments. Every wait is bounded; a child still running at the end is killed. Used by
// the tests that run the program as a whole, on the test's own thread.
#include "tests/support/free_port.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace pellora {

class PelloraProcess {
public:
    // `logStem` names the two files that receive standard output (".out") and standard error (".err").
    PelloraProcess(std::string executable, std::string logStem, bool asNobody = false,
                   std::vector<std::string> arguments = {})
        : executable_(std::move(executable)),
          outPath_(logStem + ".out"),
          errPath_(logStem + ".err"),
          asNobody_(asNobody),
          arguments_(std::move(arguments))
    {
    }
    ~PelloraProcess()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    PelloraProcess(const PelloraProcess&) = delete;
    PelloraProcess& operator=(const PelloraProcess&) = delete;

    // Standard output goes to this descriptor (a pipe, say) instead of the ".out" file.
    void SendStdoutTo(int descriptor) { stdoutDescriptor_ = descriptor; }

    bool Start()
    {
        const int out = stdoutDescriptor_ >= 0
                            ? ::fcntl(stdoutDescriptor_, F_DUPFD_CLOEXEC, 0)
                            : ::open(outPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        const int err = ::open(errPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (out < 0 || err < 0) return false;
        // Built before the fork: the child only calls what is safe there.
        std::vector<std::string> words;
        if (asNobody_) words = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
        words.push_back(executable_);
        words.insert(words.end(), arguments_.begin(), arguments_.end());
        std::vector<char*> argv;
        for (std::string& word : words) argv.push_back(word.data());
        argv.push_back(nullptr);
        const std::string program = asNobody_ ? "/usr/bin/setpriv" : executable_;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(out, 1);
            ::dup2(err, 2);
            ::unsetenv("DISPLAY");
            ::unsetenv("WAYLAND_DISPLAY");
            ::execv(program.c_str(), argv.data());
            ::_exit(127);
        }
        ::close(out);
        ::close(err);
        return pid_ > 0;
    }

    std::string Stdout() const { return ReadAll(outPath_); }
    std::string Stderr() const { return ReadAll(errPath_); }

    // Waits until standard output holds the text; false when it did not come in time.
    bool WaitForOutput(const std::string& text, int timeoutMs = 15000) const
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < deadline) {
            if (Stdout().find(text) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    // Waits until standard output holds one of the texts: the first one found, or empty text when
    // none came in time.
    std::string WaitForOneOf(const std::vector<std::string>& texts, int timeoutMs = 15000) const
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < deadline) {
            const std::string out = Stdout();
            for (const std::string& text : texts)
                if (out.find(text) != std::string::npos) return text;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return {};
    }

    // Starts a program that takes its port from a settings file and waits until it serves: `launch`
    // writes the settings for the port it is given and starts the program. When another process took
    // the port meanwhile, that run is killed (so it writes nothing) and `launch` called again with
    // another port (StartOnFreePort). The serving program, its port in `port`; null, with the test
    // failed, when it did not come up.
    static std::unique_ptr<PelloraProcess>
    StartServing(uint16_t& port, const std::function<std::unique_ptr<PelloraProcess>(uint16_t)>& launch)
    {
        std::unique_ptr<PelloraProcess> process;
        const PortStart outcome = StartOnFreePort(port, [&](uint16_t candidate) {
            process = launch(candidate);
            const std::string said = process->WaitForOneOf({"> server activated.", "> failed to activate server."});
            if (said == "> server activated.") return PortStart::Listening;
            if (said.empty() || process->Stderr().find("in use") == std::string::npos) return PortStart::Failed;
            process->Stop(SIGKILL);
            return PortStart::Taken;
        });
        if (outcome == PortStart::Listening) return process;
        ADD_FAILURE() << "the program did not serve on port " << port << "\n" << process->Stdout() << process->Stderr();
        return nullptr;
    }

    void Signal(int signal) const { ::kill(pid_, signal); }
    pid_t Pid() const { return pid_; }

    // Sends the signal and waits for the end: the exit status, 128 + the signal's number when a signal
    // ended the child, or -1 when it did not end in time (it is killed then).
    int Stop(int signal = SIGTERM, int timeoutMs = 30000)
    {
        Signal(signal);
        return Wait(timeoutMs);
    }

    // Waits for a child that ends by itself; the same results as Stop.
    int Wait(int timeoutMs = 10000)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        int status = 0;
        while (std::chrono::steady_clock::now() < deadline) {
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                if (WIFEXITED(status)) return WEXITSTATUS(status);
                return 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
        return -1;
    }

private:
    static std::string ReadAll(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream content;
        content << in.rdbuf();
        return content.str();
    }

    std::string executable_;
    std::string outPath_;
    std::string errPath_;
    bool asNobody_;
    std::vector<std::string> arguments_;
    int stdoutDescriptor_ = -1;
    pid_t pid_ = -1;
};

} // namespace pellora
