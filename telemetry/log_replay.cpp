// SPDX-License-Identifier: GPL-3.0-or-later
#include "telemetry/log_replay.h"

#include <cstdint>
#include <cstring>

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// The leading number of a line: blanks, an optional sign, decimal digits; 0
// without digits. Time stamps are unsigned 32-bit numbers, so the digits are
// read over that whole range (held to 4294967295), not the signed half; a
// minus sign negates modulo 2^32 as the C library's conversions do.
uint32_t leadingNumber(const char* s) {
    while (isBlank(*s)) ++s;
    bool neg = false;
    if (*s == '+' || *s == '-') neg = *s++ == '-';
    uint64_t v = 0;
    while (*s >= '0' && *s <= '9') {
        v = v * 10 + static_cast<uint64_t>(*s++ - '0');
        if (v > UINT32_MAX) v = UINT32_MAX;
    }
    uint32_t u = static_cast<uint32_t>(v);
    return neg ? 0u - u : u;
}

}  // namespace

void zor::ReplayBase::rebaseTimestamp(char* line) {
    uint32_t t = leadingNumber(line);
    if (t == 0) return;
    if (!set_) {
        set_ = true;
        value_ = t - 1;
    }
    uint32_t d = t - value_;
    const char* semi = static_cast<const char*>(memchr(line, ';', strnlen(line, 12)));
    if (!semi) return;
    size_t i = static_cast<size_t>(semi - line);
    // The last i of d's twelve digits (zeros in front) replace the old ones.
    char digits[12];
    for (int k = 11; k >= 0; --k, d /= 10) digits[k] = static_cast<char>('0' + d % 10);
    memcpy(line, digits + 12 - i, i);
}
