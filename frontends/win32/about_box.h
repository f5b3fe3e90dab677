// SPDX-License-Identifier: GPL-3.0-or-later
// The About box on Windows: the About template (icon, version, OK) and below
// it the licence and the folders in use (the settings file, and where the
// logs and FileCopy.bin go), each path on a line of its own, never broken,
// selectable to be copied.
#pragma once
#include <string>

namespace zor {
struct AppContext;
}

namespace zor::win32ui {

// The box's text below the template's controls, lines ended by CR LF.
std::string aboutFolderText(const std::string& settingsPath, const std::string& dataFolder);
// The licence line.
extern const char* const LICENCE_TEXT;

// Shows the box over owner (an HWND) until OK, Enter, Escape or the close box.
void showAboutBox(AppContext& ctx, void* owner);

}  // namespace zor::win32ui
