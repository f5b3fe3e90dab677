// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/interrupts.h"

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
    if (!firstSignal.compare_exchange_strong(none, sig)) _exit(128 + sig);  // the second one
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
    [[noreturn]] void exitNow(int code) override { _exit(code); }
};

}  // namespace

Interrupts& realInterrupts() {
    static PosixInterrupts real;
    return real;
}

}  // namespace platform
