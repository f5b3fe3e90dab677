// SPDX-License-Identifier: GPL-3.0-or-later
// What the main window calls in the viewer link, the viewer launcher and the
// sound upload, gathered in one table that the window is built with, so that
// tests can watch or replace each call. programWindowServices() gives the
// program's own operations.
#pragma once
#include <cstdint>

struct WindowServices {
    // 0 when the socket library is ready (start-up); else the program ends.
    int32_t (*startSocketLibrary)();
    // Sets up the viewer socket; 0 ready, 2 the user gave up. Window start.
    int32_t (*openViewerLink)();
    // The local port of the viewer socket, 0 while there is none.
    uint16_t (*viewerLocalPort)();
    // Reads at most one pending datagram from the viewer (100 ms timer).
    void (*pollViewer)();
    // Finds and starts the viewer program ("Test - OV", "Start\n Orvane").
    void (*launchViewer)();
    // Appends a file the user picks to FileCopy.bin ("Save Sound to ZOR", "Add").
    void (*saveSoundFile)();
    // At process exit, when no worker runs: closes the adapter if it is open,
    // then the viewer socket.
    void (*closeLinks)();
};

WindowServices programWindowServices();
