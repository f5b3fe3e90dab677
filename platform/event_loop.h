// SPDX-License-Identifier: GPL-3.0-or-later
// A window thread without a window system: a queue of calls run by the thread
// that owns the loop. The CLI's main thread and the tests use it in place of a
// window's message loop. LoopStatusWindow keeps the three targets of the
// status channel in memory and can echo them to a stream.
#pragma once
#include "platform/status_window.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace platform {

class EventLoop {
public:
    EventLoop() : owner_(std::this_thread::get_id()) {}
    bool onOwnerThread() const { return std::this_thread::get_id() == owner_; }

    bool post(std::function<void()> fn);
    bool send(std::function<void()> fn);
    // Runs everything queued now; returns the number of calls run.
    int processPending();
    // Waits up to limitMs (real time) for a call, then runs what is queued.
    int waitAndProcess(int limitMs);
    // Stops taking calls: later posts and sends are dropped, and senders that
    // wait are released.
    void close();

private:
    std::thread::id owner_;
    std::mutex mu_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> queue_;
    bool closed_ = false;
};

class LoopStatusWindow : public StatusWindow {
public:
    explicit LoopStatusWindow(EventLoop& loop) : loop_(loop) {}

    bool post(std::function<void()> fn) override { return loop_.post(std::move(fn)); }
    bool send(std::function<void()> fn) override { return loop_.send(std::move(fn)); }
    bool onWindowThread() const override { return loop_.onOwnerThread(); }

    int debugCount() override { return static_cast<int>(lines.size()); }
    int debugSelection() override { return selection; }
    void debugAppend(const std::string& line) override;
    void debugSelect(int index) override { selection = index; }
    void setStatusField(const std::string& text) override;
    void setProgressField(const std::string& text) override;

    // Window-thread state, open to tests.
    std::vector<std::string> lines;
    int selection = -1;
    std::string status, progress;
    int progressUpdates = 0;
    // Echo hooks (the CLI prints here); null by default.
    std::function<void(const std::string&)> onDebug, onStatus, onProgress;

private:
    EventLoop& loop_;
};

}  // namespace platform
