// SPDX-License-Identifier: GPL-3.0-or-later
// The program's texts are 8-bit strings. Lines that are valid UTF-8 (file
// names of this system, for example) are shown as such; any other byte
// string is read as Latin-1, so the degree sign 0xB0 of the decoder's GPS
// lines shows as a degree sign.
#pragma once
#include <QString>

#include <string>

QString toDisplay(const std::string& text);
QString toDisplay(const char* text);
// A text of the window (a path the user chose) as the program's 8-bit string.
std::string fromDisplay(const QString& text);
