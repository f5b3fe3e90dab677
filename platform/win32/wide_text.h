// SPDX-License-Identifier: GPL-3.0-or-later
// Text between the program and the system's wide-character calls. The
// program's texts are bytes: paths and names are taken as UTF-8 when they are
// valid UTF-8, and otherwise each byte as the character of the same number
// (Latin-1), so a card's or a .log file's Latin-1 name still names a file.
// What the system hands back (paths, the environment) comes as UTF-8.
#pragma once
#include <string>

namespace platform::win32 {

std::wstring widen(const std::string& text);
std::string narrow(const std::wstring& text);
// The system's message for an error code, without the line break at its end.
std::string errorText(unsigned long code);

}  // namespace platform::win32
