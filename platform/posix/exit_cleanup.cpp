// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/posix/exit_cleanup.h"

#include <atomic>
#include <climits>
#include <cstring>
#include <unistd.h>

namespace platform::posix {
namespace {

// Fixed slots, so that the handler reads no memory that could be freed under
// it. A slot is Free, Filling (its path being written), Armed, or Removing
// (taken by the handler: its path no longer changes).
enum SlotState : int { Free, Filling, Armed, Removing };
constexpr int SLOTS = 32;
struct Slot {
    std::atomic<int> state{Free};
    char path[PATH_MAX];
};
Slot slots[SLOTS];  // the process's own, as the signals are
static_assert(std::atomic<int>::is_always_lock_free);

}  // namespace

bool rememberTemporary(const char* path) {
    const size_t len = strlen(path);
    if (len >= PATH_MAX) return false;
    for (Slot& s : slots) {
        int expected = Free;
        if (!s.state.compare_exchange_strong(expected, Filling)) continue;
        memcpy(s.path, path, len + 1);
        s.state.store(Armed);
        return true;
    }
    return false;
}

void forgetTemporary(const char* path) {
    for (Slot& s : slots) {
        if (s.state.load() != Armed || strcmp(s.path, path) != 0) continue;
        int expected = Armed;
        s.state.compare_exchange_strong(expected, Free);  // Removing: the process is ending anyway
        return;
    }
}

void removeTemporaries() {
    for (Slot& s : slots) {
        int expected = Armed;
        if (s.state.compare_exchange_strong(expected, Removing)) ::unlink(s.path);
    }
}

}  // namespace platform::posix
