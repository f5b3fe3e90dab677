// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/flightdraw/painter.h"

#include <algorithm>
#include <vector>

namespace zor::flightdraw {

Colour Colour::darker(int percent) const {
    if (percent <= 0) return *this;
    auto ch = [percent](uint8_t v) { return static_cast<uint8_t>(std::min(255, (v * 100 + percent / 2) / percent)); };
    return {ch(r), ch(g), ch(b), a};
}

namespace {

const std::string_view ELLIPSIS = "\xe2\x80\xa6";  // "…"

// The byte offsets where the characters of a UTF-8 text start, and its end.
std::vector<size_t> boundaries(std::string_view s) {
    std::vector<size_t> out;
    for (size_t i = 0; i < s.size(); ++i)
        if ((static_cast<unsigned char>(s[i]) & 0xc0) != 0x80) out.push_back(i);
    out.push_back(s.size());
    return out;
}

}  // namespace

std::string elideRight(std::string_view s, double width, const TextMetrics& m) {
    if (m.textWidth(s) <= width) return std::string(s);
    const std::vector<size_t> at = boundaries(s);
    // The longest start that fits with the ellipsis (widths grow with the start).
    size_t lo = 0, hi = at.size() - 1;
    while (lo < hi) {
        const size_t mid = (lo + hi + 1) / 2;
        std::string t(s.substr(0, at[mid]));
        t += ELLIPSIS;
        if (m.textWidth(t) <= width)
            lo = mid;
        else
            hi = mid - 1;
    }
    std::string out(s.substr(0, at[lo]));
    out += ELLIPSIS;
    return m.textWidth(out) <= width ? out : std::string();
}

std::string elideMiddle(std::string_view s, double width, const TextMetrics& m) {
    if (m.textWidth(s) <= width) return std::string(s);
    const std::vector<size_t> at = boundaries(s);
    const size_t chars = at.size() - 1;
    // Keep k characters, half from the start and half from the end; the most that fit.
    auto make = [&](size_t k) {
        const size_t head = (k + 1) / 2, tail = k / 2;
        std::string t(s.substr(0, at[head]));
        t += ELLIPSIS;
        t += s.substr(at[chars - tail]);
        return t;
    };
    size_t lo = 0, hi = chars == 0 ? 0 : chars - 1;
    while (lo < hi) {
        const size_t mid = (lo + hi + 1) / 2;
        if (m.textWidth(make(mid)) <= width)
            lo = mid;
        else
            hi = mid - 1;
    }
    std::string out = make(lo);
    return m.textWidth(out) <= width ? out : std::string();
}

}  // namespace zor::flightdraw
