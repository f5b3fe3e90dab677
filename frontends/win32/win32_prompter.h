// SPDX-License-Identifier: GPL-3.0-or-later
// Message boxes (MessageBoxW) and file dialogs (GetOpenFileNameW,
// GetSaveFileNameW) over the main window. A call from the window thread shows
// the box at once; a call from a worker is carried to the window thread, which
// shows it while the worker waits for the answer. Without the window (closed,
// or not yet open) a worker gets the box's cancel answer.
#pragma once
#include "platform/prompts.h"

#include <string>
#include <vector>

namespace zor::win32ui {

class MainWindow;

class Win32Prompter : public platform::Prompter {
public:
    // Made on the thread that runs the window.
    explicit Win32Prompter(MainWindow& window);
    platform::Answer messageBox(const std::string& text, const std::string& caption, platform::Icon icon,
                                platform::Buttons buttons) override;
    bool openFile(const platform::FileDialog& dlg, std::string& path) override;
    bool saveFile(const platform::FileDialog& dlg, std::string& path) override;

private:
    // Runs fn on the window thread (at once when called there); false when
    // there is no window to run it on.
    template <typename Fn>
    bool onWindow(Fn fn);
    MainWindow& window_;
    unsigned long mainThread_;
};

// A "Name|pattern|...||" filter as the file dialogs take it: name and pattern
// each ended by a NUL, the whole ended by a second NUL.
std::wstring nativeFilter(const std::string& filter);

}  // namespace zor::win32ui
