// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/event_loop.h"

#include <atomic>
#include <memory>

namespace platform {

namespace {
// Passes calls from other threads to the loop's owner: post and send queue them under mu_, and
// processPending runs them with the lock released. The one condition variable wakes both the owner
// and blocked senders, hence notify_all.
std::atomic<StatusWindow*> installedWindow{nullptr};
}

StatusWindow* statusWindow() { return installedWindow.load(std::memory_order_acquire); }
void setStatusWindow(StatusWindow* w) { installedWindow.store(w, std::memory_order_release); }

bool EventLoop::post(std::function<void()> fn) {
    {
        std::lock_guard<std::mutex> lk(mu_);
        if (closed_) return false;
        queue_.push_back(std::move(fn));
    }
    cv_.notify_all();
    return true;
}

bool EventLoop::send(std::function<void()> fn) {
    // Run directly on the owner thread, since waiting there for a queue that this same thread
    // empties would never end.
    if (onOwnerThread()) {
        fn();
        return true;
    }
    struct Done {
        bool ran = false;
        bool dropped = false;
    };
    // Shared because close() can release the sender while the queued call still uses it.
    auto done = std::make_shared<Done>();
    std::unique_lock<std::mutex> lk(mu_);
    if (closed_) return false;
    queue_.push_back([this, done, fn = std::move(fn)] {
        fn();
        std::lock_guard<std::mutex> g(mu_);
        done->ran = true;
        cv_.notify_all();
    });
    cv_.notify_all();
    cv_.wait(lk, [&] { return done->ran || closed_; });
    return done->ran;
}

int EventLoop::processPending() {
    std::deque<std::function<void()>> batch;
    {
        std::lock_guard<std::mutex> lk(mu_);
        // Calls queued while this batch runs wait for the next round, so one that posts itself
        // again cannot hold the owner here.
        batch.swap(queue_);
    }
    int n = 0;
    for (auto& fn : batch) {
        fn();
        ++n;
    }
    return n;
}

int EventLoop::waitAndProcess(int limitMs) {
    {
        std::unique_lock<std::mutex> lk(mu_);
        cv_.wait_for(lk, std::chrono::milliseconds(limitMs), [&] { return !queue_.empty() || closed_; });
    }
    return processPending();
}

void EventLoop::close() {
    {
        std::lock_guard<std::mutex> lk(mu_);
        closed_ = true;
        // Calls already swapped into a batch still run; only those left in the queue are dropped.
        queue_.clear();
    }
    cv_.notify_all();
}

void LoopStatusWindow::debugAppend(const std::string& line) {
    lines.push_back(line);
    if (onDebug) onDebug(line);
}

void LoopStatusWindow::setStatusField(const std::string& text) {
    status = text;
    if (onStatus) onStatus(text);
}

void LoopStatusWindow::setProgressField(const std::string& text) {
    progress = text;
    ++progressUpdates;
    if (onProgress) onProgress(text);
}

}  // namespace platform
