// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/serial.h"

#include <atomic>

namespace platform {
namespace {
// Borrowed pointer; null means the kernel's driver.
std::atomic<SerialSystem*> installed{nullptr};
}  // namespace

SerialSystem& serial() {
    // Acquire pairs with the release in setSerial, so a thread that sees the new pointer also sees
    // the object behind it fully built.
    SerialSystem* s = installed.load(std::memory_order_acquire);
    return s ? *s : systemSerial();
}

void setSerial(SerialSystem* s) { installed.store(s, std::memory_order_release); }

// The default text, which a backend may override. Only a refused port gets the udev rule and the
// group command; otherwise one general sentence.
std::string SerialSystem::accessAdvice(bool denied) {
    if (denied)
        return std::string("Two ways to get access: the udev rule ") + SERIAL_ACCESS_RULE +
               " that comes with the package gives it to the user at the desk (unplug the adapter and plug it in"
               " again after installing), or membership of the dialout group (sudo usermod -aG dialout $USER,"
               " then log in again).";
    return "The user needs read/write access to the tty (for example membership of the dialout group).";
}

}  // namespace platform
