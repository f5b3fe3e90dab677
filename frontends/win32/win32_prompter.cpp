// SPDX-License-Identifier: GPL-3.0-or-later
#include "frontends/win32/win32_prompter.h"

#include "frontends/win32/main_window.h"
#include "platform/win32/wide_text.h"

#include <windows.h>
#include <commdlg.h>

#include <algorithm>

using platform::win32::narrow;
using platform::win32::widen;

namespace zor::win32ui {

namespace {

// The answer a box gives when nobody chose one. YesNo falls back to No and RetryCancel to Cancel,
// so nothing is agreed to by default; an Ok box has only the one answer.
platform::Answer cancelAnswer(platform::Buttons buttons) {
    switch (buttons) {
    case platform::Buttons::Ok: return platform::Answer::Ok;
    case platform::Buttons::YesNo: return platform::Answer::No;
    case platform::Buttons::RetryCancel: return platform::Answer::Cancel;
    }
    return platform::Answer::Cancel;
}

platform::Answer showBox(HWND owner, const std::string& text, const std::string& caption, platform::Icon icon,
                         platform::Buttons buttons) {
    UINT type = MB_SETFOREGROUND;
    switch (icon) {
    case platform::Icon::Error: type |= MB_ICONERROR; break;
    case platform::Icon::Warning: type |= MB_ICONWARNING; break;
    case platform::Icon::Information: type |= MB_ICONINFORMATION; break;
    case platform::Icon::Question: type |= MB_ICONQUESTION; break;
    }
    switch (buttons) {
    case platform::Buttons::Ok: type |= MB_OK; break;
    case platform::Buttons::RetryCancel: type |= MB_RETRYCANCEL; break;
    case platform::Buttons::YesNo: type |= MB_YESNO; break;
    }
    // With no owner there is no window for the box to disable, so MB_TASKMODAL blocks the thread's
    // other top-level windows instead.
    if (!owner) type |= MB_TASKMODAL;
    switch (MessageBoxW(owner, widen(text).c_str(), widen(caption).c_str(), type)) {
    case IDOK: return platform::Answer::Ok;
    case IDRETRY: return platform::Answer::Retry;
    case IDCANCEL: return platform::Answer::Cancel;
    case IDYES: return platform::Answer::Yes;
    case IDNO: return platform::Answer::No;
    // MessageBoxW returns 0 when it cannot show the box; that ends here too and counts as not
    // answered.
    default: return cancelAnswer(buttons);
    }
}

// Returns false both when the user cancels and when the dialog fails; path is written only on
// success.
bool showFileDialog(HWND owner, const platform::FileDialog& d, bool save, std::string& path) {
    const std::wstring filter = nativeFilter(d.filter);
    const std::wstring ext = widen(d.defaultExtension);
    std::vector<wchar_t> buffer(32768, L'\0');
    const std::wstring initial = widen(d.initialName);
    const std::wstring folder = widen(d.initialFolder);
    // wstring::copy adds no terminator. The buffer starts zero-filled and at most 32767 of its
    // 32768 characters are copied, so a NUL is left at the end even for an over-long name.
    initial.copy(buffer.data(), std::min(initial.size(), buffer.size() - 1));
    // The structure only points at filter, ext, folder and buffer, so these locals must outlive
    // the dialog call below.
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = owner;
    ofn.lpstrFilter = filter.empty() ? nullptr : filter.c_str();
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = buffer.data();
    ofn.nMaxFile = static_cast<DWORD>(buffer.size());
    ofn.lpstrDefExt = ext.empty() ? nullptr : ext.c_str();
    ofn.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
    ofn.Flags = OFN_EXPLORER | OFN_NOCHANGEDIR | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;
    if (save) {
        if (d.promptOverwrite) ofn.Flags |= OFN_OVERWRITEPROMPT;
        if (!GetSaveFileNameW(&ofn)) return false;
    } else {
        ofn.Flags |= OFN_FILEMUSTEXIST;
        if (!GetOpenFileNameW(&ofn)) return false;
    }
    if (!buffer[0]) return false;
    path = narrow(buffer.data());
    return true;
}

// A box or a file dialog belongs to the window the user works in: the main
// window, or a window of its own that is active (the flight view).
HWND ownerOf(HWND main) {
    // GetActiveWindow sees only windows of the calling thread, so this has to run on the window
    // thread, inside the function given to onWindow.
    HWND active = GetActiveWindow();
    if (main && active && active != main && GetWindow(active, GW_OWNER) == main) return active;
    return main;
}

}  // namespace

// One pair "Text" and "*.txt" becomes Text NUL *.txt NUL NUL, 12 characters. The NULs are appended
// as single characters, because a string literal would stop at its first NUL.
std::wstring nativeFilter(const std::string& filter) {
    std::wstring out;
    for (const auto& [name, pattern] : platform::splitFilter(filter)) {
        out += widen(name);
        out += L'\0';
        out += widen(pattern);
        out += L'\0';
    }
    // A filter without pairs stays empty, which showFileDialog turns into a null pointer.
    if (!out.empty()) out += L'\0';
    return out;
}

Win32Prompter::Win32Prompter(MainWindow& window) : window_(window), mainThread_(GetCurrentThreadId()) {}

// The functions passed in capture the caller's locals by reference, so send must not return while
// fn can still run.
template <typename Fn>
bool Win32Prompter::onWindow(Fn fn) {
    if (window_.onWindowThread()) {
        fn();
        return true;
    }
    return window_.send(fn);
}

platform::Answer Win32Prompter::messageBox(const std::string& text, const std::string& caption, platform::Icon icon,
                                           platform::Buttons buttons) {
    // Set beforehand because onWindow's result is ignored: if the box never runs, this value is
    // what the caller gets.
    platform::Answer answer = cancelAnswer(buttons);
    // Before the window opens (the socket library's failure), the window's
    // thread shows a box of its own.
    if (!window_.handle() && GetCurrentThreadId() == mainThread_) return showBox(nullptr, text, caption, icon, buttons);
    // The handle is read inside the function, so the owner is the window as it stands when the box
    // is shown.
    onWindow([&] { answer = showBox(ownerOf(static_cast<HWND>(window_.handle())), text, caption, icon, buttons); });
    return answer;
}

bool Win32Prompter::openFile(const platform::FileDialog& dlg, std::string& path) {
    // Stays false when there is no window to run the dialog on, so that case looks like a
    // cancelled dialog and path keeps its old value.
    bool ok = false;
    std::string chosen;
    onWindow([&] { ok = showFileDialog(ownerOf(static_cast<HWND>(window_.handle())), dlg, false, chosen); });
    if (ok) path = chosen;
    return ok;
}

bool Win32Prompter::saveFile(const platform::FileDialog& dlg, std::string& path) {
    bool ok = false;
    std::string chosen;
    onWindow([&] { ok = showFileDialog(ownerOf(static_cast<HWND>(window_.handle())), dlg, true, chosen); });
    if (ok) path = chosen;
    return ok;
}

}  // namespace zor::win32ui
