// SPDX-License-Identifier: GPL-3.0-or-later
// Ctrl-C and Ctrl-Break as a console program on Windows takes them, through
// the console's control handler (the system calls it on a thread of its
// own). The first is noted for the program to act on; a second ends the
// process at once. Closing the console window, logging off and shutting down
// count as a request to end (the counterpart of SIGTERM): the system ends the
// process when the handler returns, so the handler gives the program the same
// second to stop its job first.
//
// Exit code: 0xC000013A (STATUS_CTRL_C_EXIT_CODE), what Windows reports for a
// console program ended by Ctrl-C, so cmd's %ERRORLEVEL% and PowerShell's
// $LASTEXITCODE read the same as for any other program stopped that way.
#include "platform/interrupts.h"
#include "platform/win32/temporaries.h"

#include <atomic>
#include <windows.h>

namespace platform {
namespace {

constexpr int CTRL_C_EXIT_CODE = static_cast<int>(0xC000013Au);
constexpr DWORD CLOSE_GRACE_MS = 1000;

// What the handler may touch: one lock-free word, set once.
std::atomic<int> firstEvent{0};  // 0 none, 1 Ctrl-C/Ctrl-Break, 2 close/logoff/shutdown

BOOL WINAPI onConsoleEvent(DWORD event) {
    const int kind = (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) ? 1 : 2;
    int none = 0;
    if (!firstEvent.compare_exchange_strong(none, kind)) {
        win32::removeTemporaries();
        TerminateProcess(GetCurrentProcess(), CTRL_C_EXIT_CODE);
    }
    // The system ends the process after this returns for these events: the
    // program's main has this long to stop the job and end by itself.
    if (kind == 2) {
        Sleep(CLOSE_GRACE_MS + 500);
        win32::removeTemporaries();
    }
    return TRUE;
}

class Win32Interrupts : public Interrupts {
public:
    void install() override { SetConsoleCtrlHandler(onConsoleEvent, TRUE); }
    InterruptKind received() const override {
        switch (firstEvent.load()) {
        case 0:
            return InterruptKind::None;
        case 2:
            return InterruptKind::Terminate;
        default:
            return InterruptKind::Interrupt;
        }
    }
    [[noreturn]] void exitNow(int code) override {
        win32::removeTemporaries();
        TerminateProcess(GetCurrentProcess(), static_cast<UINT>(code));
        ExitProcess(static_cast<UINT>(code));
    }
};

}  // namespace

int interruptExitCode(InterruptKind k) { return k == InterruptKind::None ? 0 : CTRL_C_EXIT_CODE; }

InterruptCodesText interruptExitCodesText() {
    return {"0xC000013A", "interrupted by Ctrl-C or Ctrl-Break before the command was done (-1073741510 in "
                          "%ERRORLEVEL%)"};
}

Interrupts& realInterrupts() {
    static Win32Interrupts real;
    return real;
}

}  // namespace platform
