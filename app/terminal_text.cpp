// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/terminal_text.h"

// A newline comes out as \x0A; a backslash already in the text is not escaped.
std::string showControlBytes(const std::string& text) {
    static const char HEX[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        // Unsigned, so that bytes from 0x80 up, as in UTF-8, pass unchanged.
        const auto b = static_cast<unsigned char>(ch);
        if (b >= 0x20 && b != 0x7F) {
            out += ch;
            continue;
        }
        out += "\\x";
        out += HEX[b >> 4];
        out += HEX[b & 15];
    }
    return out;
}
