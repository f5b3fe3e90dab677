// SPDX-License-Identifier: GPL-3.0-or-later
// ZOR_Read: reads the Vantrel unit's SD card and feeds the Orvane viewer.
#include "jobs/app_context.h"
#include "frontends/qt/zor_read_app.h"

int main(int argc, char** argv) {
    // The objects the jobs work on, handed to the window, which hands them to the jobs.
    zor::AppContext context;
    ZorReadApp theApp(argc, argv, context);
    theApp.initInstance();
    return theApp.exitInstance();
}
