// SPDX-License-Identifier: GPL-3.0-or-later
// A window's dots per inch, for the windows that scale themselves with
// their screen (96 on Windows before 10, where the system scales the whole
// desktop itself).
#pragma once
#include <windows.h>

namespace zor::win32ui {

inline unsigned windowDpi(HWND hwnd) {
    using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
    const auto getDpi = reinterpret_cast<GetDpiForWindowFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
    if (getDpi && hwnd) {
        if (UINT d = getDpi(hwnd)) return d;
    }
    HDC dc = GetDC(nullptr);
    const int d = GetDeviceCaps(dc, LOGPIXELSY);
    ReleaseDC(nullptr, dc);
    return d > 0 ? static_cast<unsigned>(d) : 96;
}

}  // namespace zor::win32ui
