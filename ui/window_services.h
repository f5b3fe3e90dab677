// SPDX-License-Identifier: GPL-3.0-or-later
// What the main window calls in the viewer link, the viewer launcher and the
// sound upload, gathered in one table that the window is built with, so that
// tests can watch or replace each call. programWindowServices(ctx) gives the
// program's own operations on the context the front end's main built.
#pragma once
#include <cstdint>
#include <functional>

namespace zor {
struct AppContext;
}

struct WindowServices {
    // 0 when the socket library is ready (start-up); else the program ends.
    std::function<int32_t()> startSocketLibrary;
    // Sets up the viewer socket; 0 ready, 2 the user gave up. Window start.
    std::function<int32_t()> openViewerLink;
    // The local port of the viewer socket, 0 while there is none.
    std::function<uint16_t()> viewerLocalPort;
    // Reads at most one pending datagram from the viewer (100 ms timer).
    std::function<void()> pollViewer;
    // Finds and starts the viewer program ("Test - OV", "Start\n Orvane").
    std::function<void()> launchViewer;
    // Appends a file the user picks to FileCopy.bin ("Save Sound to ZOR", "Add").
    std::function<void()> saveSoundFile;
    // At process exit, when no worker runs: closes the adapter if it is open,
    // then the viewer socket.
    std::function<void()> closeLinks;
};

// The program's own operations on ctx, which must outlive the table.
WindowServices programWindowServices(zor::AppContext& ctx);
