// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/window_call_queue.h"

#include <memory>

namespace platform {

// Calling this again replaces the wake function and makes the calling thread the window thread.
void WindowCallQueue::open(std::function<void()> wake) {
    std::lock_guard<std::mutex> lk(mu_);
    wake_ = std::move(wake);
    windowThread_ = std::this_thread::get_id();
}

void WindowCallQueue::close() {
    {
        std::lock_guard<std::mutex> lk(mu_);
        wake_ = nullptr;
        queue_.clear();
        // A waiting send() compares this with the number it saved, so it sees the close even if
        // open() has set wake_ again before it wakes.
        ++generation_;
    }
    cv_.notify_all();
}

bool WindowCallQueue::enqueue(std::function<void()> fn) {
    if (!wake_) return false;
    queue_.push_back(std::move(fn));
    wake_();
    return true;
}

bool WindowCallQueue::post(std::function<void()> fn) {
    std::lock_guard<std::mutex> lk(mu_);
    return enqueue(std::move(fn));
}

bool WindowCallQueue::send(std::function<void()> fn) {
    // Queueing here would deadlock, as this thread would wait for a call that only it can run.
    if (onWindowThread()) {
        fn();
        return true;
    }
    // Shared with the queued call, because a sender released by close() may return while that call
    // is still running and has yet to set the flag.
    auto done = std::make_shared<bool>(false);
    std::unique_lock<std::mutex> lk(mu_);
    const uint64_t gen = generation_;
    const bool queued = enqueue([this, done, fn = std::move(fn)] {
        fn();
        {
            std::lock_guard<std::mutex> g(mu_);
            *done = true;
        }
        cv_.notify_all();
    });
    if (!queued) return false;
    // The window thread may be busy a while (a box, the bounded wait for a
    // job to end); the sender waits for it and is released when it closes.
    cv_.wait(lk, [&] { return *done || generation_ != gen; });
    return *done;
}

bool WindowCallQueue::onWindowThread() const {
    std::lock_guard<std::mutex> lk(mu_);
    return wake_ && std::this_thread::get_id() == windowThread_;
}

bool WindowCallQueue::runOne() {
    std::function<void()> fn;
    {
        std::lock_guard<std::mutex> lk(mu_);
        if (queue_.empty()) return false;
        fn = std::move(queue_.front());
        queue_.pop_front();
    }
    // Runs without the lock: fn may post or send itself, and the wrapper made by send() locks mu_,
    // which is not recursive.
    fn();
    return true;
}

}  // namespace platform
