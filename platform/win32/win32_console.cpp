// The console on Windows: a stream is a terminal when its handle is a
// console (a pipe, a file or NUL is not); the width is the console window's.
#include "platform/console.h"

#include <windows.h>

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

}  // namespace platform
