// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/interrupts.h"

#include <atomic>

namespace platform {
namespace {
// Chooses the Interrupts object callers get: the one last set, or the real one while the pointer
// is null. Release and acquire make a replacement's set-up visible to the reading thread.
std::atomic<Interrupts*> installed{nullptr};
}  // namespace

Interrupts& realInterrupts();

Interrupts& interrupts() {
    Interrupts* i = installed.load(std::memory_order_acquire);
    return i ? *i : realInterrupts();
}
void setInterrupts(Interrupts* i) { installed.store(i, std::memory_order_release); }

}  // namespace platform
