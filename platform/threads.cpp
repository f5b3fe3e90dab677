// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/threads.h"

#include <atomic>
#include <system_error>
#include <thread>

namespace platform {
namespace {

class RealThreads : public ThreadStarter {
public:
    bool start(std::function<void()> fn) override {
        try {
            std::thread(std::move(fn)).detach();
            return true;
        } catch (const std::system_error&) {
            return false;
        }
    }
};

std::atomic<ThreadStarter*> installed{nullptr};

}  // namespace

ThreadStarter& threads() {
    static RealThreads real;
    ThreadStarter* t = installed.load(std::memory_order_acquire);
    return t ? *t : real;
}
void setThreads(ThreadStarter* t) { installed.store(t, std::memory_order_release); }

}  // namespace platform
