#include "app/window_services.h"

#include "app/status_channel.h"

namespace {

// Stand-ins for the operations whose subsystems are not part of the program
// yet: no viewer socket, nothing to poll, and a debug line for the commands.
int32_t socketLibraryReady() { return 0; }
int32_t noViewerLink() { return 2; }
uint16_t noViewerPort() { return 0; }
void noViewerPoll() {}
void viewerLaunchMissing() { postDebugLine("launchViewer: not available in this build"); }
void soundUploadMissing() { postDebugLine("saveSoundFile: not available in this build"); }

WindowServices defaults() {
    return {socketLibraryReady, noViewerLink, noViewerPort, noViewerPoll, viewerLaunchMissing, soundUploadMissing};
}

}  // namespace

WindowServices& windowServices() {
    static WindowServices services = defaults();
    return services;
}

void installWindowServices() { windowServices() = defaults(); }
