#include "app/window_services.h"

#include "app/app_context.h"
#include "platform/udp.h"
#include "app/sound_upload.h"
#include "app/viewer_launch.h"
#include "telemetry/viewer_link.h"

namespace {

int32_t startSocketLibrary() { return platform::network().startup() ? 0 : 1; }
uint16_t viewerLocalPort() { return viewerLink.MyPort.load(); }
void startViewer() { launchViewer(); }  // its failures show their own boxes
void saveSound() { saveSoundFile(); }  // its failures show their own boxes

void closeLinks() {
    zor::appContext().link->closeAdapter();
    closeViewerLink();
}

WindowServices programServices() {
    return {startSocketLibrary, openViewerLink, viewerLocalPort, pollViewer, startViewer, saveSound, closeLinks};
}

}  // namespace

WindowServices& windowServices() {
    static WindowServices services = programServices();
    return services;
}

void installWindowServices() { windowServices() = programServices(); }
