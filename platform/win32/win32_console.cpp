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

// An argument in plain ASCII is the same in both forms and kept as the C
// runtime split it; any other is taken from the UTF-16 command line, split by
// the system. Should the two splits not agree on the count, argv stays.
std::vector<std::string> commandArguments(int argc, char** argv) {
    std::vector<std::string> out;
    for (int i = 1; i < argc; ++i) out.emplace_back(argv[i]);
    int n = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &n);
    if (!wide) return out;
    if (n == argc) {
        for (int i = 1; i < argc; ++i) {
            bool ascii = true;
            for (const char* p = argv[i]; *p && ascii; ++p) ascii = static_cast<unsigned char>(*p) < 0x80;
            if (!ascii) out[static_cast<size_t>(i - 1)] = win32::narrow(wide[i]);
        }
    }
    LocalFree(wide);
    return out;
}

}  // namespace platform
