// SPDX-License-Identifier: GPL-3.0-or-later
#include "frontends/qt/zor_read_app.h"

#include "frontends/qt/dialog_builder.h"
#include "frontends/qt/icon_pixmaps.h"
#include "frontends/qt/main_window.h"
#include "jobs/app_context.h"
#include "ui/window_services.h"
#include "resources/resource.h"
#include "resources/strings.h"

#include <cstdio>
#include <cstdlib>

ZorReadApp::ZorReadApp(int& argc, char** argv, zor::AppContext& ctx) : QApplication(argc, argv), ctx_(ctx) {}

ZorReadApp::~ZorReadApp() {
    if (&platform::prompter() == &prompter_) platform::setPrompter(nullptr);
}

bool ZorReadApp::initInstance() {
    setApplicationName(QStringLiteral("ZOR_Read"));  // also the window's class (StartupWMClass)
    // The desktop entry's id, so that a desktop shell ties the window to its entry and icon.
    setDesktopFileName(QStringLiteral("org.zorread.zorread"));
    setWindowIcon(mainWindowIcon());
    platform::setPrompter(&prompter_);
    installJobBodies(*ctx_.jobs);
    runProgram(ctx_, services_, bridge_);
    return false;
}

bool ZorReadApp::runProgram(zor::AppContext& ctx, const WindowServices& services, WindowBridge& bridge) {
    if (services.startSocketLibrary() != 0) {
        platform::prompter().messageBox(loadResourceString(IDP_SOCKETS_INIT_FAILED), "ZOR_Read",
                                        platform::Icon::Error, platform::Buttons::Ok);
        return false;
    }
    createRecordListFont();
    MainWindow dlg(ctx, services, bridge);
    dlg.exec();
    return true;
}

bool ZorReadApp::stopRunningJob(zor::JobRunner& jobs, uint32_t limitMs) { return jobs.shutDown(limitMs); }

int ZorReadApp::exitInstance() {
    // The window is gone already; a running job is asked to stop and its
    // worker joined, so the files it writes are closed by their owners.
    if (!stopRunningJob(*ctx_.jobs, SHUTDOWN_JOB_WAIT_MS)) {
        // The worker did not end in time and may still use the adapter, the
        // store or the viewer socket: end the process here, before anything
        // is torn down.
        std::fflush(nullptr);
        std::_Exit(0);
    }
    services_.closeLinks();
    return 0;
}
