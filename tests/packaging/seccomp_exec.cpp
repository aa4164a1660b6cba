// Runs a program under the system-call filter that a systemd unit's SystemCallFilter= and
// RestrictAddressFamilies= would give it, for machines where no systemd can start the unit (CI):
//
//   seccomp_exec ALLOWED-CALLS-FILE FAMILY[,FAMILY...] -- PROGRAM [ARGUMENTS...]
//
// The file lists the allowed system calls, one name a line; names this machine's kernel does not know
// are skipped, as systemd skips them. A call outside the list kills the process with SIGSYS, as a
// unit without SystemCallErrorNumber= does. socket() is allowed only for the listed address
// families (numbers, or AF_INET, AF_INET6, AF_UNIX); other families get EAFNOSUPPORT, as systemd
// answers them. Only the native architecture passes (SystemCallArchitectures=native). The filter is
// loaded with no_new_privs set, then the program is executed in this process.
#include <seccomp.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int Family(const std::string& name)
{
    if (name == "AF_INET") return AF_INET;
    if (name == "AF_INET6") return AF_INET6;
    if (name == "AF_UNIX") return AF_UNIX;
    return std::stoi(name);
}

int Fail(const char* what, int error)
{
    std::fprintf(stderr, "seccomp_exec: %s: %s\n", what, std::strerror(error));
    return 125;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 5 || std::strcmp(argv[3], "--") != 0) {
        std::fprintf(stderr, "usage: seccomp_exec ALLOWED-CALLS-FILE FAMILY[,FAMILY...] -- PROGRAM [ARGS...]\n");
        return 125;
    }
    std::set<int> families;
    const std::string familyList = argv[2];
    for (size_t start = 0; start <= familyList.size();) {
        size_t end = familyList.find(',', start);
        if (end == std::string::npos) end = familyList.size();
        if (end > start) families.insert(Family(familyList.substr(start, end - start)));
        start = end + 1;
    }

    scmp_filter_ctx filter = seccomp_init(SCMP_ACT_KILL_PROCESS);
    if (filter == nullptr) return Fail("seccomp_init", ENOMEM);
    std::ifstream list(argv[1]);
    if (!list) return Fail(argv[1], errno);
    int allowed = 0;
    int unknown = 0;
    bool socketAllowed = false;
    for (std::string name; std::getline(list, name);) {
        if (name.empty()) continue;
        const int call = seccomp_syscall_resolve_name(name.c_str());
        if (call == __NR_SCMP_ERROR) {
            ++unknown;
            continue;
        }
        if (name == "socket") {
            socketAllowed = true;
            continue;
        }
        // A negative number is a call this architecture does not have (a 32-bit-only name).
        if (call < 0) continue;
        if (const int error = seccomp_rule_add(filter, SCMP_ACT_ALLOW, call, 0); error != 0)
            return Fail(name.c_str(), -error);
        ++allowed;
    }
    if (socketAllowed) {
        // Every family below AF_MAX is either allowed or refused; larger numbers are refused too.
        constexpr int kFamilyLimit = 64;
        for (int family = 0; family < kFamilyLimit; ++family) {
            const uint32_t action = families.count(family) != 0 ? SCMP_ACT_ALLOW : SCMP_ACT_ERRNO(EAFNOSUPPORT);
            if (const int error = seccomp_rule_add(filter, action, SCMP_SYS(socket), 1,
                                                   SCMP_A0(SCMP_CMP_EQ, static_cast<scmp_datum_t>(family)));
                error != 0)
                return Fail("socket rule", -error);
        }
        if (const int error = seccomp_rule_add(filter, SCMP_ACT_ERRNO(EAFNOSUPPORT), SCMP_SYS(socket), 1,
                                               SCMP_A0(SCMP_CMP_GE, static_cast<scmp_datum_t>(kFamilyLimit)));
            error != 0)
            return Fail("socket rule", -error);
    }
    std::fprintf(stderr, "seccomp_exec: %d calls allowed, %d names unknown here, socket() for %zu families\n", allowed,
                 unknown, socketAllowed ? families.size() : 0);

    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return Fail("PR_SET_NO_NEW_PRIVS", errno);
    if (const int error = seccomp_load(filter); error != 0) return Fail("seccomp_load", -error);
    seccomp_release(filter);
    ::execv(argv[4], argv + 4);
    return Fail(argv[4], errno);
}
