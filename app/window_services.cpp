// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/window_services.h"

#include "app/app_context.h"
#include "platform/udp.h"
#include "app/sound_upload.h"
#include "app/viewer_launch.h"
#include "telemetry/viewer_link.h"

namespace {

// Turns startup()'s true into the 0 that means ready in the table.
int32_t startSocketLibrary() { return platform::network().startup() ? 0 : 1; }
// Like its neighbours, it asks for the context at each call and captures nothing, so it fits a
// plain function pointer.
uint16_t viewerLocalPort() { return zor::appContext().viewer->myPort(); }
void pollViewer() { zor::appContext().viewer->pollViewer(); }
int32_t openViewer() { return openViewerLink(zor::appContext()); }
void startViewer() { launchViewer(zor::appContext()); }  // its failures show their own boxes
void saveSound() { saveSoundFile(); }  // its failures show their own boxes

void closeLinks() {
    zor::AppContext& ctx = zor::appContext();
    ctx.link->closeAdapter();
    ctx.viewer->close();
}

}  // namespace

WindowServices programWindowServices() {
    // Filled by position: the order must be that of the fields in WindowServices. Several share a
    // signature, so a swapped pair would still compile.
    return {startSocketLibrary, openViewer, viewerLocalPort, pollViewer, startViewer, saveSound, closeLinks};
}
