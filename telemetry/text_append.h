// SPDX-License-Identifier: GPL-3.0-or-later
// Appending printf output to a fixed text buffer, as the decoder's and the
// item stream's texts are built.
#pragma once
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

// Appends printf output at len in out, a buffer of size bytes holding a
// NUL-terminated text of len characters. A full buffer (len >= size - 1)
// takes nothing, a piece that does not fit is cut at the buffer's end (the
// terminator stays), a failed format adds nothing. The new length.
inline __attribute__((format(printf, 4, 0))) size_t vappendFormatted(char* out, size_t len, size_t size,
                                                                    const char* fmt, va_list ap) {
    if (len >= size - 1) return len;
    int n = vsnprintf(out + len, size - len, fmt, ap);
    if (n <= 0) return len;
    return len + static_cast<size_t>(n) < size - 1 ? len + static_cast<size_t>(n) : size - 1;
}

inline __attribute__((format(printf, 4, 5))) size_t appendFormatted(char* out, size_t len, size_t size,
                                                                   const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    len = vappendFormatted(out, len, size, fmt, ap);
    va_end(ap);
    return len;
}

// The same cut as appendFormatted for what the line writers append per value,
// without the formatting library (a viewer line is built for every sample).

// Appends n bytes of s ("%.*s").
inline size_t appendBytes(char* out, size_t len, size_t size, const char* s, size_t n) {
    if (len >= size - 1 || n == 0) return len;
    if (n > size - 1 - len) n = size - 1 - len;
    memcpy(out + len, s, n);
    len += n;
    out[len] = '\0';
    return len;
}

// Appends v in decimal with at least width digits, zeros in front ("%0*llu").
inline size_t appendUnsigned(char* out, size_t len, size_t size, uint64_t v, int width = 1) {
    char digits[24];
    int n = 0;
    do {
        digits[sizeof digits - 1 - n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v != 0);
    while (n < width && n < static_cast<int>(sizeof digits)) digits[sizeof digits - 1 - n++] = '0';
    return appendBytes(out, len, size, digits + sizeof digits - n, static_cast<size_t>(n));
}

// Appends v in decimal, a minus sign in front when negative ("%lld").
inline size_t appendSigned(char* out, size_t len, size_t size, int64_t v) {
    if (v >= 0) return appendUnsigned(out, len, size, static_cast<uint64_t>(v));
    len = appendBytes(out, len, size, "-", 1);
    return appendUnsigned(out, len, size, 0 - static_cast<uint64_t>(v));
}
