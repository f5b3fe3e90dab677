// SPDX-License-Identifier: GPL-3.0-or-later
#include "frontends/qt/window_bridge.h"

#include "frontends/qt/display_text.h"
#include "frontends/qt/dialog_parts.h"
#include "frontends/qt/line_list_box.h"

#include <QMetaObject>

// Wakes the window thread for the queue's oldest call. Its slot is called by
// name through Qt's event queue, so a wake-up carries no data of ours from
// the posting thread to the window thread: what runs is handed over under
// the queue's lock.
class BridgeWaker : public QObject {
    Q_OBJECT
public:
    BridgeWaker(platform::WindowCallQueue& calls, QObject* parent) : QObject(parent), calls_(calls) {}
public slots:
    void wake() { calls_.runOne(); }

private:
    platform::WindowCallQueue& calls_;
};

WindowBridge::~WindowBridge() { detach(); }

void WindowBridge::attach(StatusSink* sink) {
    waker_ = new BridgeWaker(calls_, sink->dialogWidget());  // deleted with the dialog, or by detach
    calls_.open([waker = waker_.data()] { QMetaObject::invokeMethod(waker, "wake", Qt::QueuedConnection); });
    sink_ = sink;
    platform::setStatusWindow(this);
}

void WindowBridge::detach() {
    if (platform::statusWindow() == this) platform::setStatusWindow(nullptr);
    calls_.close();
    sink_ = nullptr;
    delete waker_.data();  // its wake-ups still queued are dropped with it
}

QWidget* WindowBridge::dialog() const { return sink_ ? sink_->dialogWidget() : nullptr; }

bool WindowBridge::post(std::function<void()> fn) { return calls_.post(std::move(fn)); }
bool WindowBridge::send(std::function<void()> fn) { return calls_.send(std::move(fn)); }
bool WindowBridge::onWindowThread() const { return calls_.onWindowThread(); }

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
