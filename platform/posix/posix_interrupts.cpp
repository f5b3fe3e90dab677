// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/interrupts.h"
#include "platform/posix/exit_cleanup.h"

#include <atomic>
#include <csignal>
#include <unistd.h>

namespace platform {
namespace {

// What a signal handler may touch: one lock-free word, set once. The signals
// belong to the whole process, so their state does too.
std::atomic<int> firstSignal{0};
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void onInterrupt(int sig) {
    int none = 0;
    if (firstSignal.compare_exchange_strong(none, sig)) return;
    // The second one: the part files go, the process ends.
    posix::removeTemporaries();
    _exit(128 + sig);
}

// A write into a pipe whose reader has gone: the part files go, and the
// process ends by the signal, as a program in a pipeline does (`| head`).
// The handler runs once (SA_RESETHAND), so the raise ends the process.
extern "C" void onBrokenPipe(int sig) {
    posix::removeTemporaries();
    raise(sig);
}

class PosixInterrupts : public Interrupts {
public:
    void install() override {
        struct sigaction sa {};
        sa.sa_handler = onInterrupt;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_RESTART;
        sigaction(SIGINT, &sa, nullptr);
        sigaction(SIGTERM, &sa, nullptr);
        struct sigaction pipe {};
        pipe.sa_handler = onBrokenPipe;
        sigemptyset(&pipe.sa_mask);
        pipe.sa_flags = SA_RESETHAND | SA_NODEFER;
        sigaction(SIGPIPE, &pipe, nullptr);
    }
    InterruptKind received() const override {
        switch (firstSignal.load()) {
        case 0:
            return InterruptKind::None;
        case SIGTERM:
            return InterruptKind::Terminate;
        default:
            return InterruptKind::Interrupt;
        }
    }
    [[noreturn]] void exitNow(int code) override {
        posix::removeTemporaries();
        _exit(code);
    }
};

}  // namespace

int interruptExitCode(InterruptKind k) {
    switch (k) {
    case InterruptKind::None:
        return 0;
    case InterruptKind::Interrupt:
        return 130;  // 128 + SIGINT
    case InterruptKind::Terminate:
        return 143;  // 128 + SIGTERM
    }
    return 0;
}

InterruptCodesText interruptExitCodesText() {
    return {"130, 143", "interrupted by Ctrl-C (130) or SIGTERM (143) before the command was done"};
}

Interrupts& realInterrupts() {
    static PosixInterrupts real;
    return real;
}

}  // namespace platform
