// SPDX-License-Identifier: GPL-3.0-or-later
#include "ftd2xx_double.h"

#include <cstdio>
#include <string>

namespace {

// A copy of the bound hooks. Unbinding clears only isBound and leaves the copy, so a handle opened
// earlier still reaches its hooks, for instance to be closed.
ZorFtdiHooks bound{};
bool isBound = false;
std::string callLog;

void note(const char* text) {
    callLog += text;
    callLog += '\n';
}

constexpr ULONG OK = 0, INVALID_HANDLE = 1, DEVICE_NOT_FOUND = 2;

}  // namespace

// extern "C" keeps the exported names free of C++ mangling, so they can be looked up by their
// plain names.
#define EXPORT extern "C" __declspec(dllexport)

// The struct is copied and need not outlive the call, but what ctx points to must stay alive while
// calls can arrive.
EXPORT void ZorFtdiDouble_Bind(const ZorFtdiHooks* hooks) {
    isBound = hooks != nullptr;
    if (hooks) bound = *hooks;
}
// The pointer reaches into the log and goes stale with the next recorded call or a clear, so the
// caller copies the text first.
EXPORT const char* ZorFtdiDouble_Log() { return callLog.c_str(); }
EXPORT void ZorFtdiDouble_ClearLog() { callLog.clear(); }

EXPORT ULONG WINAPI FT_CreateDeviceInfoList(DWORD* count) {
    note("FT_CreateDeviceInfoList");
    if (!isBound) {
        *count = 0;
        return OK;
    }
    return bound.count(bound.ctx, count);
}

// The name is read as text for the log before flags is checked. Any flags value other than 2 finds
// no device, even with hooks bound.
EXPORT ULONG WINAPI FT_OpenEx(void* what, DWORD flags, void** handle) {
    char line[160];
    snprintf(line, sizeof line, "FT_OpenEx %s %lu", static_cast<const char*>(what), static_cast<unsigned long>(flags));
    note(line);
    *handle = nullptr;
    if (!isBound || flags != 2) return DEVICE_NOT_FOUND;
    return bound.open(bound.ctx, static_cast<const char*>(what), handle);
}

// xon and xoff appear only in the log; the hook gets the mode alone.
EXPORT ULONG WINAPI FT_SetFlowControl(void* h, USHORT mode, UCHAR xon, UCHAR xoff) {
    char line[80];
    snprintf(line, sizeof line, "FT_SetFlowControl %u %u %u", mode, xon, xoff);
    note(line);
    // The handle is the very pointer the open hook gave out, passed back to the hooks unchanged. A
    // null handle is logged but never reaches them.
    return h ? bound.flow(h, mode) : INVALID_HANDLE;
}

EXPORT ULONG WINAPI FT_SetDataCharacteristics(void* h, UCHAR bits, UCHAR stopBits, UCHAR parity) {
    char line[80];
    snprintf(line, sizeof line, "FT_SetDataCharacteristics %u %u %u", bits, stopBits, parity);
    note(line);
    return h ? bound.data(h, bits, stopBits, parity) : INVALID_HANDLE;
}

EXPORT ULONG WINAPI FT_SetBaudRate(void* h, ULONG baud) {
    char line[80];
    snprintf(line, sizeof line, "FT_SetBaudRate %lu", static_cast<unsigned long>(baud));
    note(line);
    return h ? bound.baud(h, baud) : INVALID_HANDLE;
}

EXPORT ULONG WINAPI FT_SetLatencyTimer(void* h, UCHAR ms) {
    char line[80];
    snprintf(line, sizeof line, "FT_SetLatencyTimer %u", ms);
    note(line);
    return h ? bound.latency(h, ms) : INVALID_HANDLE;
}

// Only the receive count comes from the hook; the other two results are always 0.
EXPORT ULONG WINAPI FT_GetStatus(void* h, DWORD* rx, DWORD* tx, DWORD* events) {
    note("FT_GetStatus");
    *tx = *events = 0;
    *rx = 0;
    return h ? bound.status(h, rx) : INVALID_HANDLE;
}

EXPORT ULONG WINAPI FT_Read(void* h, void* buf, DWORD count, DWORD* got) {
    char line[80];
    snprintf(line, sizeof line, "FT_Read %lu", static_cast<unsigned long>(count));
    note(line);
    *got = 0;
    return h ? bound.read(h, buf, count, got) : INVALID_HANDLE;
}

EXPORT ULONG WINAPI FT_Write(void* h, void* buf, DWORD count, DWORD* written) {
    char line[80];
    snprintf(line, sizeof line, "FT_Write %lu", static_cast<unsigned long>(count));
    note(line);
    *written = 0;
    return h ? bound.write(h, buf, count, written) : INVALID_HANDLE;
}

EXPORT ULONG WINAPI FT_Close(void* h) {
    note("FT_Close");
    return h ? bound.close(h) : INVALID_HANDLE;
}
