// SPDX-License-Identifier: GPL-3.0-or-later
// zor-console-break.exe: runs a console program and hands it console control
// events on request, as a user pressing Ctrl-C or Ctrl-Break in its console
// would. The system test uses it to stop zor-read-cli.exe part-way: a signal
// from outside cannot reach a Windows program's console handler.
//
//   zor-console-break.exe [--new-group] PROGRAM [ARGS...]
// The program shares this one's console (one is made when there is none) and
// its standard output and error; its standard input is empty. Each line read
// on this program's standard input sends one event: "c" Ctrl-C, "break"
// Ctrl-Break. With --new-group the program runs in a process group of its own
// (where Windows delivers only Ctrl-Break); otherwise the event goes to every
// program of the console and this one ignores it. Ends with the program's
// exit code once it has ended.
#include <cstdio>
#include <string>
#include <windows.h>
#include <shellapi.h>

namespace {

std::wstring quoted(const std::wstring& a) {
    if (!a.empty() && a.find_first_of(L" \t\"") == std::wstring::npos) return a;
    std::wstring out = L"\"";
    size_t slashes = 0;
    for (wchar_t c : a) {
        if (c == L'\\') {
            ++slashes;
            continue;
        }
        out.append(c == L'"' ? slashes * 2 + 1 : slashes, L'\\');
        slashes = 0;
        out.push_back(c);
    }
    out.append(slashes * 2, L'\\');
    return out + L"\"";
}

HANDLE inheritable(HANDLE h) {
    HANDLE dup = nullptr;
    if (h == nullptr || h == INVALID_HANDLE_VALUE ||
        !DuplicateHandle(GetCurrentProcess(), h, GetCurrentProcess(), &dup, 0, TRUE, DUPLICATE_SAME_ACCESS))
        return nullptr;
    return dup;
}

BOOL WINAPI ignore(DWORD) { return TRUE; }

}  // namespace

int main() {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    int first = 1;
    bool newGroup = false;
    if (argc > 1 && std::wstring(argv[1]) == L"--new-group") {
        newGroup = true;
        first = 2;
    }
    if (argc <= first) {
        fprintf(stderr, "usage: zor-console-break.exe [--new-group] PROGRAM [ARGS...]\n");
        return 2;
    }
    std::wstring line;
    for (int i = first; i < argc; ++i) line += (i > first ? L" " : L"") + quoted(argv[i]);

    // Our own standard handles before a new console could take their place.
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    HANDLE out = inheritable(GetStdHandle(STD_OUTPUT_HANDLE));
    HANDLE err = inheritable(GetStdHandle(STD_ERROR_HANDLE));
    if (!GetConsoleWindow()) AllocConsole();
    SetConsoleCtrlHandler(ignore, TRUE);

    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    HANDLE nul = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, OPEN_EXISTING, 0, nullptr);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = nul;
    si.hStdOutput = out;
    si.hStdError = err;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, newGroup ? CREATE_NEW_PROCESS_GROUP : 0, nullptr,
                        nullptr, &si, &pi)) {
        fprintf(stderr, "zor-console-break: cannot start the program (error %lu)\n", GetLastError());
        return 2;
    }
    CloseHandle(pi.hThread);

    // One event per line of input, until the program ends or the input does.
    char buf[64];
    DWORD got = 0;
    while (WaitForSingleObject(pi.hProcess, 0) == WAIT_TIMEOUT && ReadFile(in, buf, sizeof buf, &got, nullptr) &&
           got > 0) {
        const bool breakKey = std::string(buf, got).find("break") != std::string::npos;
        const DWORD event = breakKey ? CTRL_BREAK_EVENT : CTRL_C_EVENT;
        if (!GenerateConsoleCtrlEvent(event, newGroup ? pi.dwProcessId : 0))
            fprintf(stderr, "zor-console-break: the event was not sent (error %lu)\n", GetLastError());
    }
    WaitForSingleObject(pi.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(pi.hProcess, &code);
    return static_cast<int>(code);
}
