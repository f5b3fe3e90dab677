// SPDX-License-Identifier: GPL-3.0-or-later
#include "jobs/viewer_launch.h"

#include "jobs/app_context.h"
#include "jobs/job_runner.h"
#include "jobs/settings.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/prompts.h"
#include "platform/status_channel.h"
#include "telemetry/viewer_link.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Starts the viewer program and waits until it reports over UDP. openViewerLink gets the socket
// open; startViewerForJob then calls waitForViewer, which calls launchViewer and polls the same
// ctx.viewer link. The link's own port goes on the viewer's command line, so the viewer knows
// where to send its alive message. A job feeds the viewer only after startViewerForJob has
// returned 0.
std::string qaliveSwitch(uint16_t port) {
    // The longest switch, with port 65535, is 24 characters and a terminator, so it fits.
    char text[40];
    snprintf(text, sizeof text, "--QAlive=127.0.0.1:%u", static_cast<unsigned>(port));
    return text;
}

}  // namespace

// Both settings are read again on each pass, so Retry can pick up a changed address or port.
int32_t openViewerLink(zor::AppContext& ctx) {
    zor::ViewerLink& viewer = *ctx.viewer;
    for (;;) {
        const std::string address = ctx.settings.readIpAddr();
        const int32_t port = ctx.settings.readUdpPort(viewer.lastViewerPort());
        int32_t r = viewer.open(address, static_cast<uint16_t>(port));
        if (r == 0) return 0;
        char text[64];
        snprintf(text, sizeof text, "TCPIP socket error! (rv=%d)", r);
        platform::Answer a =
            platform::prompter().messageBox(text, "Error", platform::Icon::Error, platform::Buttons::RetryCancel);
        if (a != platform::Answer::Retry) return 2;
    }
}

// launchViewer measures the command line through element 2, so the port switch has to stay third.
std::vector<std::string> viewerArguments(const std::string& path, uint16_t port) {
    return {path, "-J", qaliveSwitch(port)};
}

LaunchResult launchViewer(zor::AppContext& ctx) {
    const zor::Settings& settings = ctx.settings;
    std::string path = settings.readProgramPath();  // builds the folders exeDirectory() gives
    platform::FileSystem& fs = platform::files();
    // A configured path that does not exist counts as unset, so the search beside the executable
    // still runs.
    if (!path.empty() && !fs.exists(path)) path.clear();
    if (path.empty()) {
        const std::string dir = settings.exeDirectory();
        const std::string sep(1, platform::PATH_SEPARATOR);
        // The first match wins: with both present, the one in bin is started.
        for (const std::string& candidate : {dir + sep + "bin" + sep + "Orvane.exe", dir + sep + "Orvane.exe"}) {
            if (fs.exists(candidate)) {
                path = candidate;
                break;
            }
        }
        if (path.empty()) {
            postDebugLine("Error: Orvane.exe not found.");
            platform::errorBox("Orvane.exe not found.");
            return LaunchResult::NotFound;
        }
    }
    const uint16_t port = ctx.viewer->myPort();
    std::vector<std::string> argv = viewerArguments(path, port);
    // The path in quotes, a blank and the switches, as the viewer's command
    // line; a path too long for it is refused rather than cut.
    size_t lineLen = path.size() + 2 + strlen(" -J ") + argv[2].size();
    // For a 20-character path and port 5000 the sum is 20 + 2 + 4 + 23 = 49. At 2051 there is no
    // room for the terminator, and the program is not started.
    if (lineLen >= VIEWER_COMMAND_LINE_SIZE || !platform::processes().start(argv)) {
        platform::errorBox("Orvane.exe unable to run.");
        return LaunchResult::Unable;
    }
    return LaunchResult::Started;
}

ViewerWait waitForViewer(zor::AppContext& ctx) {
    zor::ViewerLink& viewer = *ctx.viewer;
    // Cleared before the launch, so that only a message taken during this wait counts and a quick
    // one is not wiped out.
    viewer.setAlive(false);
    // Until the viewer we start has spoken, its alive message counts from
    // 127.0.0.1, the address on its command line, whatever IpAddr says.
    viewer.setLaunchPending(true);
    launchViewer(ctx);
    platform::Clock& clk = platform::clock();
    ViewerWait result = ViewerWait::NotReady;
    // 100 checks of 600 ms give about 60 seconds, and the check number doubles as the percentage
    // shown.
    for (int32_t i = 1; i <= VIEWER_WAIT_CHECKS && result == ViewerWait::NotReady; ++i) {
        postPercent(i);
        const uint32_t start = clk.tickMs();
        for (;;) {
            viewer.pollViewer();
            // Tested before the stop request: a viewer heard from in the same pass gives Ready.
            if (viewer.alive()) {
                result = ViewerWait::Ready;
                break;
            }
            if (ctx.jobs->stopRequest().load()) {
                result = ViewerWait::Cancelled;
                break;
            }
            // The unsigned difference stays right when the tick counter wraps: from 0xFFFFFFF0 to
            // 0x10 is 32 ms.
            const uint32_t spent = clk.tickMs() - start;
            if (spent >= VIEWER_WAIT_CHECK_MS) break;
            // The wait is cut to what is left of the check: 5 ms when 595 are spent.
            viewer.waitForDatagram(std::min(VIEWER_WAIT_SLICE_MS, VIEWER_WAIT_CHECK_MS - spent));
        }
    }
    // The breaks leave only the inner loop, so each of the three outcomes passes here and ends the
    // launch exception.
    viewer.setLaunchPending(false);
    return result;
}

int32_t startViewerForJob(zor::AppContext& ctx, const char* status, const char* progress) {
    const ViewerWait wait = waitForViewer(ctx);
    if (wait == ViewerWait::Cancelled) return 1;
    if (wait != ViewerWait::Ready) {
        platform::prompter().messageBox("Orvane not ready", "Error", platform::Icon::Information,
                                        platform::Buttons::Ok);
        return 1;
    }
    postStatusText(status);
    postProgressText(progress);
    const int32_t port = ctx.settings.readUdpPort(ctx.viewer->lastViewerPort());
    if (ctx.flags.udpEnabled.load()) ctx.viewer->setViewerPort(static_cast<uint16_t>(port));
    postDebugLineF("UdpPortOV=%u", static_cast<unsigned>(port));
    return 0;
}
