// SPDX-License-Identifier: GPL-3.0-or-later
// Bytes from the card, a device or a file on their way into text that other
// programs read (a terminal, JSON, CSV, GPX, KML). One answer everywhere to
// "is this valid UTF-8?" and one way to show a control byte.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace zor {

// Length of the valid UTF-8 sequence that starts at s[i], or 0 when none
// does: a lone continuation byte, a cut sequence, an overlong form, a
// surrogate (U+D800-U+DFFF), a code point past U+10FFFF, a byte C0, C1 or
// F5-FF, and the two non-characters U+FFFE and U+FFFF (XML admits neither)
// all give 0. ASCII gives 1.
inline size_t utf8SequenceLength(std::string_view s, size_t i) {
    auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = b(i);
    if (c < 0x80) return 1;
    const size_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
    if (c >= 0xF5 || n == 0 || i + n > s.size()) return 0;
    for (size_t k = 1; k < n; ++k)
        if ((b(i + k) & 0xC0) != 0x80) return 0;
    if (c == 0xE0 && b(i + 1) < 0xA0) return 0;   // overlong
    if (c == 0xED && b(i + 1) >= 0xA0) return 0;  // surrogate
    if (c == 0xF0 && b(i + 1) < 0x90) return 0;   // overlong
    if (c == 0xF4 && b(i + 1) >= 0x90) return 0;  // past U+10FFFF
    if (c == 0xEF && b(i + 1) == 0xBF && b(i + 2) >= 0xBE) return 0;  // U+FFFE, U+FFFF
    return n;
}

// True when every byte of s belongs to a valid UTF-8 sequence.
inline bool validUtf8(std::string_view s) {
    for (size_t i = 0; i < s.size();) {
        const size_t n = utf8SequenceLength(s, i);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

// Appends text with each control byte (0x00-0x1F, 0x7F) shown as \xNN, so
// that it cannot move a cursor, clear a screen or end a line or a record;
// every other byte stays as it is.
inline void appendShowingControlBytes(std::string& out, std::string_view text) {
    static const char HEX[] = "0123456789ABCDEF";
    for (char ch : text) {
        const auto b = static_cast<unsigned char>(ch);
        if (b >= 0x20 && b != 0x7F) {
            out += ch;
            continue;
        }
        out += "\\x";
        out += HEX[b >> 4];
        out += HEX[b & 15];
    }
}

}  // namespace zor
