// SPDX-License-Identifier: GPL-3.0-or-later
// The console on Windows: a stream is a terminal when its handle is a
// console (a pipe, a file or NUL is not); the width is the console window's.
#include "platform/console.h"
#include "platform/win32/wide_text.h"

#include <windows.h>

#include <shellapi.h>

namespace platform {

namespace {
HANDLE handleOf(Stream s) { return GetStdHandle(s == Stream::Output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE); }
}  // namespace

bool isTerminal(Stream s) {
    HANDLE h = handleOf(s);
    DWORD mode = 0;
    return h != nullptr && h != INVALID_HANDLE_VALUE && GetFileType(h) == FILE_TYPE_CHAR && GetConsoleMode(h, &mode);
}

int terminalColumns(Stream s) {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (GetConsoleScreenBufferInfo(handleOf(s), &info)) {
        int cols = info.srWindow.Right - info.srWindow.Left + 1;
        if (cols > 0) return cols;
    }
    return 80;
}

// A console knows control sequences once its virtual-terminal processing is on
// (Windows 10 and later); an older console gets carriage returns and blanks.
bool terminalKnowsEscapes() {
#ifndef ENABLE_VIRTUAL_TERMINAL_PROCESSING
    constexpr DWORD ENABLE_VIRTUAL_TERMINAL_PROCESSING = 0x0004;
#endif
    HANDLE h = GetStdHandle(STD_ERROR_HANDLE);
    DWORD mode = 0;
    if (h == nullptr || h == INVALID_HANDLE_VALUE || !GetConsoleMode(h, &mode)) return false;
    return (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0 ||
           SetConsoleMode(h, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

// The system splits its UTF-16 command line as the C runtime split the ANSI
// one; the wide arguments are taken when each gives back the runtime's in
// the ANSI code page (so both splits agree), else argv stays as it is.
std::vector<std::string> commandArguments(int argc, char** argv) {
    std::vector<std::string> out;
    for (int i = 1; i < argc; ++i) out.emplace_back(argv[i]);
    int n = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &n);
    if (!wide) return out;
    bool agree = n == argc;
    for (int i = 1; agree && i < argc; ++i) {
        const int len = WideCharToMultiByte(CP_ACP, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
        std::string ansi(len > 0 ? static_cast<size_t>(len) : 0, '\0');
        if (len > 0) WideCharToMultiByte(CP_ACP, 0, wide[i], -1, ansi.data(), len, nullptr, nullptr);
        agree = len > 0 && ansi.c_str() == std::string(argv[i]);
    }
    if (agree)
        for (int i = 1; i < argc; ++i) out[static_cast<size_t>(i - 1)] = win32::narrow(wide[i]);
    LocalFree(wide);
    return out;
}

}  // namespace platform
