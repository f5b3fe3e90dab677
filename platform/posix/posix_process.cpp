// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/process.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace platform {
namespace {

// Starts the program in a grandchild: the child in between ends at once and
// is reaped here, so the program belongs to init and never becomes a zombie
// of this process. The grandchild runs in a session of its own (a Ctrl-C for
// the tool does not reach it) with a clean signal mask. A pipe that closes on
// exec tells whether the exec worked.
class PosixLauncher : public ProcessLauncher {
public:
    bool start(const std::vector<std::string>& argv) override {
        if (argv.empty() || argv[0].empty()) return false;
        // Everything the children need is built before the fork: after it
        // they call only async-signal-safe functions.
        std::vector<char*> args;
        args.reserve(argv.size() + 1);
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);

        int pfd[2];
        if (::pipe2(pfd, O_CLOEXEC) != 0) return false;
        pid_t child = ::fork();
        if (child == 0) {
            pid_t grandchild = ::fork();
            if (grandchild == 0) {
                ::setsid();
                sigset_t none;
                sigemptyset(&none);
                ::sigprocmask(SIG_SETMASK, &none, nullptr);
                struct sigaction dfl {};
                dfl.sa_handler = SIG_DFL;
                ::sigaction(SIGPIPE, &dfl, nullptr);
                ::sigaction(SIGINT, &dfl, nullptr);
                ::sigaction(SIGTERM, &dfl, nullptr);
                ::execv(args[0], args.data());
                int e = errno;
                (void)!::write(pfd[1], &e, sizeof e);
                ::_exit(127);
            }
            if (grandchild < 0) {
                int e = errno;
                (void)!::write(pfd[1], &e, sizeof e);
            }
            ::_exit(0);
        }
        ::close(pfd[1]);
        if (child < 0) {
            ::close(pfd[0]);
            return false;
        }
        while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
        }
        int e = 0;
        ssize_t n;
        do {
            n = ::read(pfd[0], &e, sizeof e);
        } while (n < 0 && errno == EINTR);
        ::close(pfd[0]);
        return n == 0;  // closed by the exec without a word: the program runs
    }
};

}  // namespace

ProcessLauncher& realProcesses() {
    static PosixLauncher l;
    return l;
}

}  // namespace platform
