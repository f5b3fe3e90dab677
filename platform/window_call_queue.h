// SPDX-License-Identifier: GPL-3.0-or-later
// The calls a window thread runs for other threads: the post and send of a
// status window (status_window.h), the same for every window system. A call
// is queued under the lock and the window thread is woken once for it; each
// wake-up runs the oldest call still queued, so calls keep their order even
// when a box's own message loop runs some of them. What wakes the window
// thread is all a window system supplies (a queued slot, a posted message).
//
// Closed (before the window opens and after it is gone), the queue drops
// posts, refuses sends and releases the senders that wait, so a worker that
// still holds the window finds a queue that says no instead of a window
// that was destroyed.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace platform {

class WindowCallQueue {
public:
    WindowCallQueue() = default;
    ~WindowCallQueue() { close(); }
    WindowCallQueue(const WindowCallQueue&) = delete;
    WindowCallQueue& operator=(const WindowCallQueue&) = delete;

    // Window thread: calls are taken from now on, and wake (called under the
    // queue's lock, so it must only signal) is asked once for each.
    void open(std::function<void()> wake);
    // Window thread: what still waits is dropped and waiting senders are released.
    void close();

    // Any thread. post queues fn and returns at once; send returns once fn
    // has run (at once on the window thread). False when closed.
    bool post(std::function<void()> fn);
    bool send(std::function<void()> fn);
    bool onWindowThread() const;

    // Window thread: runs the oldest queued call; false when none waited.
    bool runOne();
    // Runs what waits, also the calls whose wake-up was lost.
    void runAll() {
        while (runOne()) {
        }
    }

private:
    bool enqueue(std::function<void()> fn);  // with mu_ held

    mutable std::mutex mu_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> queue_;
    std::function<void()> wake_;  // set while open
    std::thread::id windowThread_;
    uint64_t generation_ = 0;  // grows at each close, so waiting senders see it
};

}  // namespace platform
