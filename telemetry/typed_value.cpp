// SPDX-License-Identifier: GPL-3.0-or-later
#include "telemetry/typed_value.h"

#include "telemetry/decoder.h"
#include "telemetry/text_append.h"

#include <algorithm>
#include <cstring>

namespace zor {
namespace {

// Appends n bytes, cut at the buffer's end as appendFormatted cuts.
size_t appendBytes(char* out, size_t len, size_t size, const char* bytes, size_t n) {
    // size must be at least 1, as size - 1 is unsigned and would wrap.
    if (len >= size - 1) return len;
    n = std::min(n, size - 1 - len);
    std::memcpy(out + len, bytes, n);
    out[len + n] = '\0';
    return len + n;
}

// scaled / 10^decimals with its decimals, as "%.*f" prints it, without floating point.
size_t appendNumber(char* out, size_t len, size_t size, int64_t scaled, int decimals) {
    // Negated as unsigned, because the most negative int64 has no positive counterpart.
    uint64_t mag = scaled < 0 ? 0 - static_cast<uint64_t>(scaled) : static_cast<uint64_t>(scaled);
    char digits[24];
    int n = 0;
    // Digits are collected lowest first. Running on while n <= decimals pads with zeros until one
    // digit stands before the point: 5 with 2 decimals gives 5, 0, 0 and prints as "0.05".
    do {
        digits[n++] = static_cast<char>('0' + mag % 10);
        mag /= 10;
    } while (mag > 0 || n <= decimals);
    char text[32];
    size_t t = 0;
    if (scaled < 0) text[t++] = '-';
    for (int i = n - 1; i >= 0; --i) {
        text[t++] = digits[i];
        if (i == decimals && i > 0) text[t++] = '.';
    }
    return appendBytes(out, len, size, text, t);
}

}  // namespace

TypedValue typedValueOf(int32_t dataType, int32_t decimals, int32_t rawValue) {
    TypedValue v{};
    const uint32_t raw = static_cast<uint32_t>(rawValue);
    switch (dataType) {
    case 0:
    case 1:
    case 4:
    case 8: {
        // A field narrower than 4 bytes: a two's complement number of its width.
        const int bits = 8 * valueBytesOf(dataType);
        int64_t x = rawValue;
        // Sign extension by hand: in a 16-bit field 0xFFFB is 65531, its bit 15 is set, and taking
        // off 65536 gives -5. A 32-bit field already has its sign, and the shift by 32 would be
        // undefined.
        if (bits < 32) {
            x = raw & ((1u << bits) - 1);
            if (x & (int64_t{1} << (bits - 1))) x -= int64_t{1} << bits;
        }
        v.kind = ValueKind::Number;
        v.scaled = x;
        // The clamp also bounds the zero padding in appendNumber.
        v.decimals = v.textDecimals = static_cast<int8_t>(std::clamp(decimals, 0, 3));
        break;
    }
    case 5:
        // Bytes 0 and 1, and the low five bits of byte 2: DDMMYY or SSMMHH from the low byte up.
        v.kind = (decimals & 1) ? ValueKind::Date : ValueKind::Time;
        // The mask drops the sign and flag bits above the value. A date of 0x0F0C1A gives a = 15,
        // b = 12, c = 26, which is 26 December of year 15.
        v.a = static_cast<uint8_t>((raw >> 16) & 0x1F);
        v.b = static_cast<uint8_t>(raw >> 8);
        v.c = static_cast<uint8_t>(raw);
        break;
    case 9:
        // Thousandths of a minute in bytes 0 and 1, degrees in byte 2.
        v.kind = (decimals & 1) ? ValueKind::Longitude : ValueKind::Latitude;
        // For 0x21C8D0 this is 0xC8D0 = 51408, or 51.408 minutes, and the degrees are 0x21 = 33.
        // With decimals 2 it is a southern latitude, -33.8568.
        v.milliMinutes = static_cast<uint16_t>(raw);
        v.degrees = static_cast<uint8_t>(raw >> 16);
        v.southWest = (decimals & 2) != 0;
        break;
    default: break;
    }
    return v;
}

size_t appendValueText(char* out, size_t len, size_t size, const TypedValue& v) {
    switch (v.kind) {
    case ValueKind::None: return len;
    case ValueKind::Number: return appendNumber(out, len, size, v.scaled, v.textDecimals);
    case ValueKind::Latitude:
    case ValueKind::Longitude: return appendFormatted(out, len, size, "%.7f", v.coordinate());
    // A date goes out from c to a and a time from a to c, since c holds the day but also the
    // seconds.
    case ValueKind::Date: return appendFormatted(out, len, size, "%02d%02d%02d", v.c, v.b, v.a);
    case ValueKind::Time: return appendFormatted(out, len, size, "%02d%02d%02d", v.a, v.b, v.c);
    }
    return len;
}

size_t appendDebugText(char* out, size_t len, size_t size, const TypedValue& v) {
    switch (v.kind) {
    case ValueKind::Latitude:
    case ValueKind::Longitude:
        // Bit 0 of the index picks longitude and bit 1 south or west, so a southern latitude gives
        // 2, 'S'.
        return appendFormatted(out, len, size, "%d\xB0%.3f'%c", v.degrees, v.milliMinutes / 1000.0,
                               "NESW"[(v.kind == ValueKind::Longitude ? 1 : 0) | (v.southWest ? 2 : 0)]);
    case ValueKind::Date: return appendFormatted(out, len, size, "%02d/%02d/%02d", v.a, v.b, v.c);
    case ValueKind::Time: return appendFormatted(out, len, size, "%02d:%02d:%02d", v.a, v.b, v.c);
    default: return appendValueText(out, len, size, v);
    }
}

}  // namespace zor
