// SPDX-License-Identifier: GPL-3.0-or-later
// Starting another program on Windows: CreateProcessW with the command line
// of command_line.h, no handles inherited, the tool's environment and
// folder, a process group of its own (so a Ctrl-C for the tool does not reach
// it). Both handles are closed at once: the tool neither waits for the
// program nor keeps anything of it.
#include "platform/process.h"
#include "platform/win32/command_line.h"
#include "platform/win32/wide_text.h"

#include <windows.h>

namespace platform {

namespace win32 {

namespace {
std::wstring quotedArgument(const std::wstring& a) {
    if (!a.empty() && a.find_first_of(L" \t\"") == std::wstring::npos) return a;
    // Backslashes are literal except before a quote: doubled there, and
    // before the closing quote.
    std::wstring out = L"\"";
    size_t slashes = 0;
    for (wchar_t c : a) {
        if (c == L'\\') {
            ++slashes;
            continue;
        }
        if (c == L'"') out.append(slashes * 2 + 1, L'\\');
        else out.append(slashes, L'\\');
        slashes = 0;
        out.push_back(c);
    }
    out.append(slashes * 2, L'\\');
    out.push_back(L'"');
    return out;
}
}  // namespace

std::wstring commandLine(const std::vector<std::string>& argv) {
    if (argv.empty() || argv[0].empty() || argv[0].find('"') != std::string::npos) return {};
    std::wstring line = L"\"" + widen(argv[0]) + L"\"";
    for (size_t i = 1; i < argv.size(); ++i) line += L" " + quotedArgument(widen(argv[i]));
    return line;
}

}  // namespace win32

namespace {

class Win32Launcher : public ProcessLauncher {
public:
    bool start(const std::vector<std::string>& argv) override {
        std::wstring line = win32::commandLine(argv);
        if (line.empty() || line.size() >= 32767) return false;
        STARTUPINFOW si{};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi{};
        // The program is taken from the command line itself (the path in quotes).
        if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE,
                            CREATE_NEW_PROCESS_GROUP | CREATE_UNICODE_ENVIRONMENT, nullptr, nullptr, &si, &pi))
            return false;
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
        return true;
    }
};

}  // namespace

ProcessLauncher& realProcesses() {
    static Win32Launcher l;
    return l;
}

}  // namespace platform
