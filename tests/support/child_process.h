#pragma once
// Runs a piece of a test in a forked child, so that process-wide changes it makes (an identity, a
// limit, a umask) stay there, and gives its exit status. Root ignores permission bits: a test about
// a permission runs its child as the unprivileged user 65534 then.
#include <functional>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

// The unprivileged user (and group) that root's tests become.
inline constexpr uid_t kNobody = 65534;

inline bool RunningAsRoot()
{
    return ::geteuid() == 0;
}

// The child's exit status (body's result), or 100 when it did not exit normally (a signal, say).
inline int RunInChild(const std::function<int()>& body)
{
    const pid_t child = ::fork();
    if (child == 0) ::_exit(body());
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
}

// In a child only: become user and group 65534 with no other groups. False when that failed.
inline bool BecomeNobody()
{
    return ::setgroups(0, nullptr) == 0 && ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0;
}
