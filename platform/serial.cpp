// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/serial.h"

#include <atomic>

namespace platform {
namespace {
std::atomic<SerialSystem*> installed{nullptr};
}  // namespace

SerialSystem& serial() {
    SerialSystem* s = installed.load(std::memory_order_acquire);
    return s ? *s : systemSerial();
}

void setSerial(SerialSystem* s) { installed.store(s, std::memory_order_release); }

}  // namespace platform
