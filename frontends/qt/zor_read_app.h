// SPDX-License-Identifier: GPL-3.0-or-later
// The application object: the program's start-up and shut-down around the
// modal run of the main window.
#pragma once
#include "frontends/qt/qt_prompter.h"
#include "frontends/qt/window_bridge.h"
#include "ui/window_services.h"

#include <QApplication>

#include <cstdint>

namespace zor {
struct AppContext;
class JobRunner;
}

class ZorReadApp : public QApplication {
    Q_OBJECT
public:
    // ctx: the objects the window and its jobs work on; it outlives the application object.
    ZorReadApp(int& argc, char** argv, zor::AppContext& ctx);
    ~ZorReadApp() override;

    // The program's whole life: the framework's set-up, then runProgram().
    // Returns false, so that the program ends when the window has closed.
    bool initInstance();
    // Starts the socket library (on failure: the box of string 103, and no
    // window), creates the record-list font and runs the main window
    // modally until it closes, all with services; the window takes the status
    // channel's reports through bridge while it is open. Returns whether the
    // window opened.
    static bool runProgram(zor::AppContext& ctx, const WindowServices& services, WindowBridge& bridge);

    // After the window has closed: a job that still runs is asked to stop
    // and given up to limitMs to end, and its worker is joined. True when no
    // worker runs any more, so the process may tear down its objects; false
    // when one still runs.
    static bool stopRunningJob(zor::JobRunner& jobs, uint32_t limitMs);
    // Ends the program: normally when no worker runs, else at once without
    // tearing down the process-wide objects the worker may still use (it
    // does not return then).
    int exitInstance();

private:
    // The status channel's window side: it outlives the window and the job's
    // worker (joined in exitInstance, or the process ends without tearing down).
    zor::AppContext& ctx_;
    WindowBridge bridge_;
    QtPrompter prompter_;
    WindowServices services_ = programWindowServices(ctx_);
};

// How long a closing program waits for a job it asked to stop.
constexpr uint32_t SHUTDOWN_JOB_WAIT_MS = 500;
