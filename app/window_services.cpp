#include "app/window_services.h"

#include "app/status_channel.h"
#include "platform/udp.h"
#include "telemetry/viewer_launch.h"
#include "telemetry/viewer_link.h"

namespace {

int32_t startSocketLibrary() { return platform::network().startup() ? 0 : 1; }
uint16_t viewerLocalPort() { return viewerLink.MyPort.load(); }
void startViewer() { launchViewer(); }  // its failures show their own boxes

// The sound upload is not part of the program yet: the command says so.
void soundUploadMissing() { postDebugLine("saveSoundFile: not available in this build"); }

WindowServices programServices() {
    return {startSocketLibrary, openViewerLink, viewerLocalPort, pollViewer, startViewer, soundUploadMissing,
            closeViewerLink};
}

}  // namespace

WindowServices& windowServices() {
    static WindowServices services = programServices();
    return services;
}

void installWindowServices() { windowServices() = programServices(); }
