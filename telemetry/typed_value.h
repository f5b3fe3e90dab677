// SPDX-License-Identifier: GPL-3.0-or-later
// A value as its field means it: a scaled number with its decimals, a date,
// a time of day, a latitude or a longitude. It is made once, where the bits
// are known (typedValueOf: the decoder for a message's field, the .log reader
// for a typed line), and travels with the sample; the viewer-line writer
// and the flight files only format it or use it.
#pragma once
#include <cstddef>
#include <cstdint>

namespace zor {

enum class ValueKind : uint8_t { None, Number, Latitude, Longitude, Date, Time };

// Without member initializers, so that the decoder's state that holds one
// stays a plain struct: TypedValue{} is None.
struct TypedValue {
    ValueKind kind;
    // Number: the value is scaled / 10^decimals (decimals 0-3, as the typed
    // value form reports them). textDecimals: the digits after the point of
    // its text, the field's own decimal bits; they differ only where a
    // device's fields without decimal bits are known to carry one decimal.
    int8_t decimals;
    int8_t textDecimals;
    // Date: two-digit year (0-31), month, day; Time: hours (0-31), minutes,
    // seconds. The field's bytes as they are: they may name no real date or time.
    uint8_t a, b, c;
    // Latitude, Longitude: whole degrees and thousandths of a minute; south
    // or west of the zero line.
    uint8_t degrees;
    uint16_t milliMinutes;
    bool southWest;
    int64_t scaled;

    // Signed decimal degrees of a Latitude or Longitude.
    double coordinate() const {
        const double c = degrees + milliMinutes / 60000.0;
        return southWest ? -c : c;
    }
};

// The value of a field of dataType (0, 1, 4, 8 numbers; 5 date or time; 9
// GPS; any other: None) from its typed form: decimals are the field's two
// flag bits (the decimals of a number; date (bit 0) or time; longitude (bit
// 0) and south/west (bit 1) of a GPS position), rawValue the field as a
// number with its flag bits replaced by the sign (a field narrower than 4
// bytes as an unsigned number of its width).
TypedValue typedValueOf(int32_t dataType, int32_t decimals, int32_t rawValue);

// Append the value's text at len in out (a buffer of size bytes holding a
// text of len characters, cut at its end like appendFormatted) and return
// the new length.
//   appendValueText  the old value form's text: "-12.5", "151226" (DDMMYY),
//                    "134530" (HHMMSS), "-33.8568000"; nothing for None
//   appendDebugText  the debug log's: numbers alike, "26/12/15", "13:45:30",
//                    "33<degree sign>51.408'S" (the degree sign is the byte 0xB0)
size_t appendValueText(char* out, size_t len, size_t size, const TypedValue& v);
size_t appendDebugText(char* out, size_t len, size_t size, const TypedValue& v);

}  // namespace zor
