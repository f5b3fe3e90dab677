// SPDX-License-Identifier: GPL-3.0-or-later
// ZOR_Read.exe: reads the Vantrel unit's SD card and feeds the Orvane viewer,
// in a native Windows dialog.
#include "jobs/app_context.h"
#include "jobs/job_runner.h"
#include "frontends/win32/main_window.h"
#include "frontends/win32/win32_prompter.h"
#include "ui/window_services.h"
#include "platform/prompts.h"
#include "resources/resource.h"
#include "resources/strings.h"

#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <cstdlib>

namespace {
// How long a closing program waits for a job it asked to stop.
constexpr uint32_t JOB_STOP_WAIT_MS = 500;
}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    // The version 6 controls the manifest asks for.
    INITCOMMONCONTROLSEX icc{sizeof(INITCOMMONCONTROLSEX), ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES};
    InitCommonControlsEx(&icc);

    // The objects the jobs work on, handed to the window and its services.
    zor::AppContext context;
    installJobBodies(*context.jobs);
    const WindowServices services = programWindowServices(context);

    zor::win32ui::MainWindow window(context, services);
    zor::win32ui::Win32Prompter prompter(window);
    platform::setPrompter(&prompter);
    int rc = 0;
    if (services.startSocketLibrary() != 0) {
        prompter.messageBox(loadResourceString(IDP_SOCKETS_INIT_FAILED), "ZOR_Read", platform::Icon::Error,
                            platform::Buttons::Ok);
        rc = 1;
    } else {
        window.run();
    }

    // The window has closed: a job that still runs is asked to stop. When it
    // does not end in time, the process ends here, before the adapter, the
    // store or the viewer socket it may still use are torn down.
    if (!context.jobs->shutDown(JOB_STOP_WAIT_MS)) {
        std::fflush(nullptr);
        std::_Exit(0);
    }
    if (rc == 0) services.closeLinks();
    platform::setPrompter(nullptr);
    return rc;
}
