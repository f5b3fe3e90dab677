// SPDX-License-Identifier: GPL-3.0-or-later
// Appending printf output to a fixed text buffer, as the decoder's and the
// item stream's texts are built.
#pragma once
#include <cstdarg>
#include <cstddef>
#include <cstdio>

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
