// SPDX-License-Identifier: GPL-3.0-or-later
// The test double of the adapter's driver library, FTD2XX.dll, built by us
// for the tests of the serial backend. It exports the calls the backend
// makes, records each call with its arguments (the log), and hands it to the
// hooks a test binds: the test joins them to the in-process simulated unit.
// Unbound, it lists no device and opens none.
#pragma once
#include <windows.h>

extern "C" {

struct ZorFtdiHooks {
    void* ctx;
    ULONG (*count)(void* ctx, DWORD* n);
    // Opens the adapter with that description; *port is the handle handed out.
    ULONG (*open)(void* ctx, const char* description, void** port);
    ULONG (*flow)(void* port, USHORT mode);
    ULONG (*data)(void* port, UCHAR bits, UCHAR stopBits, UCHAR parity);
    ULONG (*baud)(void* port, ULONG baud);
    ULONG (*latency)(void* port, UCHAR ms);
    ULONG (*status)(void* port, DWORD* rx);
    ULONG (*read)(void* port, void* buf, DWORD count, DWORD* got);
    ULONG (*write)(void* port, const void* buf, DWORD count, DWORD* written);
    ULONG (*close)(void* port);
};

using ZorFtdiBindFn = void (*)(const ZorFtdiHooks* hooks);  // nullptr unbinds
using ZorFtdiLogFn = const char* (*)();                     // one call a line
using ZorFtdiClearLogFn = void (*)();
}
