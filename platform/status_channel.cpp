// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/status_channel.h"

#include "platform/prompts.h"
#include "platform/status_window.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

namespace {

// Copies text into a buffer of STATUS_TEXT_SIZE bytes: whole when it has fewer
// than 260 characters, else its first 259.
void copyCut(char* dst, const char* src) {
    size_t n = src ? strnlen(src, STATUS_TEXT_SIZE - 1) : 0;
    if (n) std::memcpy(dst, src, n);
    dst[n] = '\0';
}

struct DebugRing {
    std::mutex mu;
    char slots[DEBUG_RING_SLOTS][STATUS_TEXT_SIZE] = {};
    bool waiting[DEBUG_RING_SLOTS] = {};  // posted, not yet in the list
    int32_t slotIndex = 0;
};

// One of the two single-text buffers (status, progress). A text that the
// window has not shown yet is replaced by a newer one; only one message per
// buffer waits at a time, so a flood of percentages costs one call per look
// of the window.
struct TextBuffer {
    std::mutex mu;
    char text[STATUS_TEXT_SIZE] = {};
    bool waiting = false;
};

DebugRing ring;
TextBuffer statusBuf;
TextBuffer progressBuf;
// Progress texts posted so far (PercentProgress looks whether another came).
std::atomic<uint64_t> progressPosts{0};

int slotOf(intptr_t textAddress) {
    for (int i = 0; i < DEBUG_RING_SLOTS; ++i)
        if (textAddress == reinterpret_cast<intptr_t>(ring.slots[i])) return i;
    return -1;
}

void postText(TextBuffer& buf, int32_t kind, const char* text) {
    platform::StatusWindow* w = platform::statusWindow();
    std::lock_guard<std::mutex> lk(buf.mu);
    copyCut(buf.text, text);
    if (buf.waiting || !w) return;
    intptr_t textAddress = reinterpret_cast<intptr_t>(buf.text);
    buf.waiting = w->post([kind, textAddress] { handleStatusPost(kind, textAddress); });
}

void showText(TextBuffer& buf, bool status) {
    platform::StatusWindow* w = platform::statusWindow();
    std::lock_guard<std::mutex> lk(buf.mu);
    buf.waiting = false;
    if (!w) return;
    if (status)
        w->setStatusField(buf.text);
    else
        w->setProgressField(buf.text);
}

}  // namespace

void postDebugLine(const char* text) {
    platform::StatusWindow* w = platform::statusWindow();
    std::unique_lock<std::mutex> lk(ring.mu);
    ring.slotIndex = ring.slotIndex >= DEBUG_RING_SLOTS - 1 ? 0 : ring.slotIndex + 1;
    int slot = ring.slotIndex;
    if (!w) return;
    if (ring.waiting[slot]) {
        // Ten lines already wait for the window: this one travels with a copy
        // of its own, so nothing is lost or overwritten before it is shown.
        auto copy = std::make_shared<std::string>(text ? std::string(text, strnlen(text, STATUS_TEXT_SIZE - 1)) : std::string());
        lk.unlock();
        w->post([copy] { appendDebugLine(copy->c_str()); });
        return;
    }
    copyCut(ring.slots[slot], text);
    intptr_t textAddress = reinterpret_cast<intptr_t>(ring.slots[slot]);
    ring.waiting[slot] = w->post([textAddress] { handleStatusPost(POST_DEBUG_LINE, textAddress); });
}

void postDebugLineF(const char* fmt, ...) {
    char line[STATUS_TEXT_SIZE];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(line, sizeof line, fmt, ap);
    va_end(ap);
    postDebugLine(line);
}

void postStatusText(const char* text) { postText(statusBuf, POST_STATUS_TEXT, text); }
void postProgressText(const char* text) {
    progressPosts.fetch_add(1);
    postText(progressBuf, POST_PROGRESS_TEXT, text);
}

void postPercent(int32_t value) {
    char text[STATUS_TEXT_SIZE];
    snprintf(text, sizeof text, "%d %%", value);
    postProgressText(text);
}

void PercentProgress::post(int32_t value) {
    if (value == last_ && progressPosts.load() == postsSeen_) return;
    postPercent(value);
    last_ = value;
    postsSeen_ = progressPosts.load();
}

void sendDebugValue(const char* text, int32_t value) {
    char line[2000];
    size_t len = text ? strlen(text) : 0;
    if (len + 20 >= sizeof line)
        snprintf(line, sizeof line, "Error Overflow:%d", value);
    else
        snprintf(line, sizeof line, "%s%d", text ? text : "", value);
    platform::StatusWindow* w = platform::statusWindow();
    if (!w) return;
    intptr_t textAddress = reinterpret_cast<intptr_t>(line);
    w->send([textAddress] { handleStatusPost(POST_DEBUG_LINE, textAddress); });
}

int32_t handleStatusPost(int32_t kind, intptr_t textAddress) {
    switch (kind) {
    case POST_DEBUG_LINE: {
        int slot = slotOf(textAddress);
        if (slot < 0) {  // a line in the sender's own buffer (sendDebugValue)
            appendDebugLine(reinterpret_cast<const char*>(textAddress));
            break;
        }
        std::lock_guard<std::mutex> lk(ring.mu);
        ring.waiting[slot] = false;
        appendDebugLine(ring.slots[slot]);
        break;
    }
    case POST_STATUS_TEXT:
        showText(statusBuf, true);
        break;
    case POST_PROGRESS_TEXT:
        showText(progressBuf, false);
        break;
    default: {
        char text[64];
        snprintf(text, sizeof text, "wParam=%d lParam=%d", kind, static_cast<int32_t>(textAddress));
        platform::prompter().messageBox(text, "ZOR_Read", platform::Icon::Information, platform::Buttons::Ok);
        break;
    }
    }
    return 0;
}

void appendDebugLine(const char* text) {
    platform::StatusWindow* w = platform::statusWindow();
    if (!w) return;
    int selected = w->debugSelection();
    int n = w->debugCount();
    w->debugAppend(text ? text : "");
    if (selected + 1 == n) w->debugSelect(n);
}

void appendCountLine(int32_t count) {
    char line[STATUS_TEXT_SIZE];
    snprintf(line, sizeof line, "sdcFat.getCntFAT=%d", count);
    appendDebugLine(line);
}

void resetStatusChannel() {
    {
        std::lock_guard<std::mutex> lk(ring.mu);
        std::memset(ring.slots, 0, sizeof ring.slots);
        std::memset(ring.waiting, 0, sizeof ring.waiting);
        ring.slotIndex = 0;
    }
    for (TextBuffer* b : {&statusBuf, &progressBuf}) {
        std::lock_guard<std::mutex> lk(b->mu);
        b->text[0] = '\0';
        b->waiting = false;
    }
}
