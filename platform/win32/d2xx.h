// SPDX-License-Identifier: GPL-3.0-or-later
// The calls of the FT232R adapter's driver library (FTD2XX.dll) that the
// serial backend makes, declared here from the library's published
// programming interface: every function returns a status (0 = success), takes
// the device handle first, and uses the system's calling convention. The
// library is loaded at run time when it is installed; the program neither
// links nor ships it.
#pragma once
#include <windows.h>

namespace platform::win32::d2xx {

using Handle = void*;
using Status = ULONG;

constexpr Status OK = 0;
constexpr DWORD OPEN_BY_DESCRIPTION = 2;

using CreateDeviceInfoListFn = Status(WINAPI*)(DWORD* count);
using OpenExFn = Status(WINAPI*)(void* what, DWORD flags, Handle* handle);
using SetFlowControlFn = Status(WINAPI*)(Handle, USHORT mode, UCHAR xon, UCHAR xoff);
using SetDataCharacteristicsFn = Status(WINAPI*)(Handle, UCHAR bits, UCHAR stopBits, UCHAR parity);
using SetBaudRateFn = Status(WINAPI*)(Handle, ULONG baud);
using SetLatencyTimerFn = Status(WINAPI*)(Handle, UCHAR ms);
using GetStatusFn = Status(WINAPI*)(Handle, DWORD* rxQueue, DWORD* txQueue, DWORD* events);
using ReadFn = Status(WINAPI*)(Handle, void* buf, DWORD count, DWORD* got);
using WriteFn = Status(WINAPI*)(Handle, void* buf, DWORD count, DWORD* written);
using CloseFn = Status(WINAPI*)(Handle);

// The entry points, found by name in the loaded library.
struct Api {
    CreateDeviceInfoListFn createDeviceInfoList = nullptr;
    OpenExFn openEx = nullptr;
    SetFlowControlFn setFlowControl = nullptr;
    SetDataCharacteristicsFn setDataCharacteristics = nullptr;
    SetBaudRateFn setBaudRate = nullptr;
    SetLatencyTimerFn setLatencyTimer = nullptr;
    GetStatusFn getStatus = nullptr;
    ReadFn read = nullptr;
    WriteFn write = nullptr;
    CloseFn close = nullptr;
};

}  // namespace platform::win32::d2xx
