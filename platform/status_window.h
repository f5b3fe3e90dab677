// SPDX-License-Identifier: GPL-3.0-or-later
// The window side of the status channel: the three places its reports end up
// (the debug list, the status field, the progress field) and the way code on
// another thread reaches the window thread. The GUI implements it on its
// dialog; the CLI and the tests use LoopStatusWindow (event_loop.h).
#pragma once
#include <functional>
#include <string>

namespace platform {

class StatusWindow {
public:
    virtual ~StatusWindow() = default;

    // Queues fn to run on the window thread and returns at once. False when the
    // window no longer takes messages (the call is then dropped).
    virtual bool post(std::function<void()> fn) = 0;
    // Runs fn on the window thread and returns once it has run. Called on the
    // window thread itself, it runs fn at once.
    virtual bool send(std::function<void()> fn) = 0;
    virtual bool onWindowThread() const = 0;

    // The three targets. Window thread only.
    virtual int debugCount() = 0;
    virtual int debugSelection() = 0;  // -1 when no line is selected
    virtual void debugAppend(const std::string& line) = 0;
    virtual void debugSelect(int index) = 0;
    virtual void setStatusField(const std::string& text) = 0;
    virtual void setProgressField(const std::string& text) = 0;
};

// The main window, or nullptr before it exists and after it is gone.
StatusWindow* statusWindow();
void setStatusWindow(StatusWindow* w);

}  // namespace platform
