// SPDX-License-Identifier: GPL-3.0-or-later
#include "frontends/qt/window_bridge.h"

#include "frontends/qt/display_text.h"
#include "frontends/qt/dialog_parts.h"
#include "frontends/qt/line_list_box.h"

#include <QMetaObject>

#include <memory>

// Wakes the window thread for the bridge's oldest queued call. Its slot is
// called by name through Qt's event queue, so a wake-up carries no data of
// ours from the posting thread to the window thread: what runs is handed
// over under the bridge's lock.
class BridgeWaker : public QObject {
    Q_OBJECT
public:
    BridgeWaker(WindowBridge& bridge, QObject* parent) : QObject(parent), bridge_(bridge) {}
public slots:
    void wake() { bridge_.runOne(); }

private:
    WindowBridge& bridge_;
};

WindowBridge::~WindowBridge() { detach(); }

void WindowBridge::attach(StatusSink* sink) {
    waker_ = new BridgeWaker(*this, sink->dialogWidget());  // deleted with the dialog, or by detach
    {
        std::lock_guard<std::mutex> lk(mu_);
        target_ = waker_.data();
        windowThread_ = std::this_thread::get_id();
    }
    sink_ = sink;
    platform::setStatusWindow(this);
}

void WindowBridge::detach() {
    if (platform::statusWindow() == this) platform::setStatusWindow(nullptr);
    {
        std::lock_guard<std::mutex> lk(mu_);
        target_ = nullptr;
        queue_.clear();
        ++generation_;
    }
    cv_.notify_all();
    sink_ = nullptr;
    delete waker_.data();  // its wake-ups still queued are dropped with it
}

QWidget* WindowBridge::dialog() const { return sink_ ? sink_->dialogWidget() : nullptr; }

bool WindowBridge::enqueue(std::function<void()> fn) {
    // Called with mu_ held.
    if (!target_) return false;
    queue_.push_back(std::move(fn));
    // One wake-up per call: each runs the oldest call still queued, so calls
    // keep their order even when a message box's loop runs some of them. The
    // wake-up carries nothing; what it runs is handed over under mu_.
    QMetaObject::invokeMethod(target_, "wake", Qt::QueuedConnection);
    return true;
}

bool WindowBridge::post(std::function<void()> fn) {
    std::lock_guard<std::mutex> lk(mu_);
    return enqueue(std::move(fn));
}

bool WindowBridge::send(std::function<void()> fn) {
    if (onWindowThread()) {
        if (!sink_) return false;
        fn();
        return true;
    }
    auto done = std::make_shared<bool>(false);
    std::unique_lock<std::mutex> lk(mu_);
    uint64_t gen = generation_;
    bool queued = enqueue([this, done, fn = std::move(fn)] {
        fn();
        {
            std::lock_guard<std::mutex> g(mu_);
            *done = true;
        }
        cv_.notify_all();
    });
    if (!queued) return false;
    // The window thread may be busy for a while (a message box, the bounded
    // wait for a RealTime job to end); the sender waits for it, and is
    // released when the window goes away.
    cv_.wait(lk, [&] { return *done || generation_ != gen; });
    return *done;
}

bool WindowBridge::onWindowThread() const {
    std::lock_guard<std::mutex> lk(mu_);
    return target_ && std::this_thread::get_id() == windowThread_;
}

void WindowBridge::runOne() {
    std::function<void()> fn;
    {
        std::lock_guard<std::mutex> lk(mu_);
        if (queue_.empty()) return;
        fn = std::move(queue_.front());
        queue_.pop_front();
    }
    fn();
}

int WindowBridge::debugCount() { return sink_ ? sink_->debugList()->count() : 0; }
int WindowBridge::debugSelection() { return sink_ ? sink_->debugList()->selectedRow() : -1; }
void WindowBridge::debugAppend(const std::string& line) {
    if (sink_) sink_->debugList()->append(line);
}
void WindowBridge::debugSelect(int index) {
    if (sink_) sink_->debugList()->selectRow(index);
}
void WindowBridge::setStatusField(const std::string& text) {
    if (sink_) sink_->setStatusFieldText(toDisplay(text));
}
void WindowBridge::setProgressField(const std::string& text) {
    if (sink_) sink_->setProgressFieldText(toDisplay(text));
}

#include "window_bridge.moc"
