// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/win32/wide_text.h"

#include <windows.h>

namespace platform::win32 {

// Converts text between the program's bytes and the system's UTF-16, and turns error codes into
// messages. Each conversion asks the system for the length first, then fills a string of that
// size. The message for an error code comes back through narrow.
std::wstring widen(const std::string& text) {
    if (text.empty()) return {};
    const int n = static_cast<int>(text.size());
    // With MB_ERR_INVALID_CHARS, invalid UTF-8 gives 0 here instead of replacement characters,
    // which leads to the byte-by-byte copy below.
    int wide = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), n, nullptr, 0);
    if (wide > 0) {
        std::wstring out(static_cast<size_t>(wide), L'\0');
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), n, out.data(), wide);
        return out;
    }
    std::wstring out;
    out.reserve(text.size());
    // Taken as unsigned, byte 0xE9 becomes U+00E9; a signed char would be sign-extended to 0xFFE9.
    for (unsigned char c : text) out.push_back(static_cast<wchar_t>(c));
    return out;
}

std::string narrow(const std::wstring& text) {
    if (text.empty()) return {};
    const int n = static_cast<int>(text.size());
    int bytes = WideCharToMultiByte(CP_UTF8, 0, text.data(), n, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) return {};
    std::string out(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), n, out.data(), bytes, nullptr, nullptr);
    return out;
}

std::string errorText(unsigned long code) {
    wchar_t* buf = nullptr;
    DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                             nullptr, code, 0, reinterpret_cast<wchar_t*>(&buf), 0, nullptr);
    // The system allocated buf, so the text is copied before LocalFree releases it.
    std::wstring w = n && buf ? std::wstring(buf, n) : std::wstring();
    if (buf) LocalFree(buf);
    while (!w.empty() && (w.back() == L'\n' || w.back() == L'\r' || w.back() == L' ' || w.back() == L'.')) w.pop_back();
    if (w.empty()) return "error " + std::to_string(code);
    return narrow(w);
}

}  // namespace platform::win32
