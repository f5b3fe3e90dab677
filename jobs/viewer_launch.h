// SPDX-License-Identifier: GPL-3.0-or-later
// Starting the viewer Orvane with the tool's UDP port, and waiting until it
// has been heard from.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zor {
struct AppContext;
}

// How starting the viewer went.
enum class LaunchResult : int32_t {
    Started = 0,
    NotFound = 1,  // no program at the paths looked at
    Unable = 2,    // the command line is too long, or the program did not start
};
// The command line "\"<path>\" -J --QAlive=127.0.0.1:<port>" must fit this
// many characters with its terminator.
constexpr size_t VIEWER_COMMAND_LINE_SIZE = 2051;
constexpr int32_t VIEWER_WAIT_CHECKS = 100;
constexpr uint32_t VIEWER_WAIT_CHECK_MS = 600;
constexpr uint32_t VIEWER_WAIT_SLICE_MS = 10;  // the wait looks at the socket, viewerAlive and a Break this often

// How the wait for the viewer ended.
enum class ViewerWait : int32_t {
    Ready = 0,
    NotReady = 1,   // not heard from in time
    Cancelled = 2,  // the job was asked to stop
};

// The window's start: the context's viewer link set up from
// the IpAddr and UdpPort settings, asking Retry/Cancel on a failure
// ("TCPIP socket error! (rv=N)"). 0 ready, 2 the user gave up (no socket).
int32_t openViewerLink(zor::AppContext& ctx);
// Finds the viewer (the ProgramPath setting, else bin/Orvane.exe or
// Orvane.exe beside the executable) and starts it without waiting for it. A
// failure shows its box.
LaunchResult launchViewer(zor::AppContext& ctx);
// Starts the viewer and waits until a datagram has come from it: Ready,
// NotReady when not heard from within VIEWER_WAIT_CHECKS checks of
// VIEWER_WAIT_CHECK_MS, Cancelled as soon as the job is asked to stop. The worker takes the socket's datagrams itself while it waits (the
// window's 100 ms poll also sets viewerAlive), so a flood of foreign
// datagrams cannot hide the viewer's alive message.
ViewerWait waitForViewer(zor::AppContext& ctx);
// What a job that feeds the viewer does first: waitForViewer, and when the
// viewer is not heard from, the box "Orvane not ready" and 1 (1 without a box
// when the job was asked to stop meanwhile). When it is
// ready: the job's status and progress texts, the viewer's port taken from
// the UdpPort setting while UDP is enabled, the debug line "UdpPortOV=<port>",
// and 0.
int32_t startViewerForJob(zor::AppContext& ctx, const char* status, const char* progress);
// The argument vector that starts the viewer at path and tells it port.
std::vector<std::string> viewerArguments(const std::string& path, uint16_t port);
