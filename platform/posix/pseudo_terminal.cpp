// SPDX-License-Identifier: GPL-3.0-or-later
#include <sys/prctl.h>
#include "platform/pseudo_terminal.h"

#include "platform/posix/serial_line.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace platform {
namespace {

// Holds both ends of a pseudo-terminal and closes them together. The slave stays open here
// although nothing reads it: on Linux, once the last slave descriptor closes, reads on the master
// fail with EIO and poll reports a hang-up.
class PosixPseudoTerminal : public PseudoTerminal {
public:
    PosixPseudoTerminal(int master, int slave, std::string path) : master_(master), slave_(slave), path_(std::move(path)) {}
    ~PosixPseudoTerminal() override {
        ::close(master_);
        ::close(slave_);
    }
    std::string slavePath() const override { return path_; }
    // Returns 0 when nothing is waiting, which relies on the master being non-blocking, and -1 on
    // a real error.
    long read(uint8_t* buf, size_t count) override {
        for (;;) {
            ssize_t n = ::read(master_, buf, count);
            if (n >= 0) return n;
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
            return -1;
        }
    }
    // May take fewer bytes than count, or 0 when the buffer is full; the caller has to send the
    // rest.
    long write(const uint8_t* buf, size_t count) override {
        for (;;) {
            ssize_t n = ::write(master_, buf, count);
            if (n >= 0) return n;
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
            return -1;
        }
    }
    bool waitReadable(uint64_t limitUs) override {
        pollfd p{master_, POLLIN, 0};
        // ppoll takes nanoseconds where poll stops at milliseconds: 2500 us becomes 0 s and
        // 2500000 ns. A signal restarts the wait with the full limit.
        timespec ts{static_cast<time_t>(limitUs / 1000000), static_cast<long>(limitUs % 1000000) * 1000};
        int r;
        do {
            r = ::ppoll(&p, 1, &ts, nullptr);
        } while (r < 0 && errno == EINTR);
        return r > 0 && (p.revents & POLLIN);
    }

private:
    int master_, slave_;
    std::string path_;
};

}  // namespace

std::unique_ptr<PseudoTerminal> openPseudoTerminal(std::string& why) {
    int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
        // The errno text is taken before close, which may overwrite errno.
        why = std::string("no pseudo-terminal: ") + std::strerror(errno);
        if (master >= 0) ::close(master);
        return nullptr;
    }
    char name[PATH_MAX];
    if (::ptsname_r(master, name, sizeof name) != 0) {
        why = std::string("no pseudo-terminal name: ") + std::strerror(errno);
        ::close(master);
        return nullptr;
    }
    int slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave < 0) {
        why = std::string(name) + ": " + std::strerror(errno);
        ::close(master);
        return nullptr;
    }
    // Without raw mode the terminal would echo the master's bytes back and translate line ends.
    posix::setRawLine(slave);
    int fl = ::fcntl(master, F_GETFL);
    ::fcntl(master, F_SETFL, fl | O_NONBLOCK);
    return std::make_unique<PosixPseudoTerminal>(master, slave, name);
}

// Timer slack of 1 ns, for the calling thread and threads it starts later.
void usePreciseTimers() { ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL); }

uint64_t monotonicMicros() {
    timespec ts;
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    // 3 s and 4999 ns give 3000004; the fraction is cut off.
    return static_cast<uint64_t>(ts.tv_sec) * 1000000u + static_cast<uint64_t>(ts.tv_nsec) / 1000u;
}

bool makeSymlink(const std::string& target, const std::string& link, std::string& why) {
    struct stat st;
    // lstat looks at the link itself, so a dangling link is found and replaced too.
    if (::lstat(link.c_str(), &st) == 0) {
        if (!S_ISLNK(st.st_mode)) {
            why = link + ": exists and is not a symbolic link";
            return false;
        }
        ::unlink(link.c_str());
    }
    if (::symlink(target.c_str(), link.c_str()) != 0) {
        why = link + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

// Removes the link only while it still holds this target, so one since pointed elsewhere stays.
void removeSymlink(const std::string& target, const std::string& link) {
    char buf[PATH_MAX];
    ssize_t n = ::readlink(link.c_str(), buf, sizeof buf - 1);
    if (n < 0) return;
    buf[n] = '\0';
    if (target == buf) ::unlink(link.c_str());
}

}  // namespace platform
