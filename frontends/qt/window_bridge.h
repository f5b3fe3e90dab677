// SPDX-License-Identifier: GPL-3.0-or-later
// The window side of the status channel: calls from any thread queued to the
// window thread and run there in the order they were made (the queue is
// platform/window_call_queue.h; the bridge wakes the window thread through
// Qt's event queue), and the three places its reports end up (the debug
// list, the status field, the progress field) on the main dialog.
//
// The application object owns the bridge and it outlives the dialogs that
// attach to it (and the job's worker, which is joined before the bridge
// goes), so a worker that still holds it after the window has closed finds a
// bridge that drops its posts and releases its sends instead of a destroyed
// window. The dialog is reached through its StatusSink only.
#pragma once
#include <QPointer>
#include "platform/status_window.h"
#include "platform/window_call_queue.h"

#include <functional>

class QObject;
class QWidget;
class StatusSink;

class WindowBridge : public platform::StatusWindow {
public:
    WindowBridge() = default;
    ~WindowBridge() override;
    WindowBridge(const WindowBridge&) = delete;
    WindowBridge& operator=(const WindowBridge&) = delete;

    // Window thread. attach makes the sink (the main dialog) the target of
    // every call and installs the bridge as the process's status window;
    // detach drops what still waits, releases waiting senders and uninstalls it.
    void attach(StatusSink* sink);
    void detach();
    StatusSink* sink() const { return sink_; }  // window thread
    // The attached dialog's window, or nullptr (window thread).
    QWidget* dialog() const;

    bool post(std::function<void()> fn) override;
    bool send(std::function<void()> fn) override;
    bool onWindowThread() const override;

    int debugCount() override;
    int debugSelection() override;
    void debugAppend(const std::string& line) override;
    void debugSelect(int index) override;
    void setStatusField(const std::string& text) override;
    void setProgressField(const std::string& text) override;

private:
    platform::WindowCallQueue calls_;
    QPointer<QObject> waker_;  // window thread: the waker, gone with the dialog
    StatusSink* sink_ = nullptr;
};
