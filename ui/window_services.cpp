// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/window_services.h"

#include "jobs/app_context.h"
#include "platform/udp.h"
#include "ui/sound_upload.h"
#include "jobs/viewer_launch.h"
#include "telemetry/viewer_link.h"

// Each lambda holds ctx by reference, so building the table runs none of these operations, and
// link, viewer and settings are looked up afresh at every call.
WindowServices programWindowServices(zor::AppContext& ctx) {
    WindowServices w;
    // Turns a true result into 0, the table's value for ready, and false into 1.
    w.startSocketLibrary = [] { return platform::network().startup() ? 0 : 1; };
    w.openViewerLink = [&ctx] { return openViewerLink(ctx); };
    w.viewerLocalPort = [&ctx] { return ctx.viewer->myPort(); };
    w.pollViewer = [&ctx] { ctx.viewer->pollViewer(); };
    w.launchViewer = [&ctx] { launchViewer(ctx); };  // its failures show their own boxes
    w.saveSoundFile = [&ctx] { saveSoundFile(ctx.settings); };  // its failures show their own boxes
    w.closeLinks = [&ctx] {
        // Both pointers are used unchecked, so link and viewer must still exist at exit.
        ctx.link->closeAdapter();
        ctx.viewer->close();
    };
    return w;
}
