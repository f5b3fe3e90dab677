// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/process.h"

#include <atomic>

namespace platform {
namespace {
std::atomic<ProcessLauncher*> installed{nullptr};
}

// The installed launcher is borrowed, not owned: it must outlive its use here. The acquire load
// pairs with the release store in setProcesses.
ProcessLauncher& processes() {
    ProcessLauncher* p = installed.load(std::memory_order_acquire);
    return p ? *p : realProcesses();
}
void setProcesses(ProcessLauncher* p) { installed.store(p, std::memory_order_release); }

}  // namespace platform
