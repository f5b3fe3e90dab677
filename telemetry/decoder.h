// SPDX-License-Identifier: GPL-3.0-or-later
// The telemetry message decoder. A message from a telemetry device becomes a
// log line for the viewer (a descriptor line with a parameter's label and
// unit, or a data line with every value of the message) and a debug text for
// DBG.LOG. Messages are
//     header (bits 0-5 length of what follows, bits 6-7 type), id1 (2 bytes),
//     id2 (2 bytes), one byte not interpreted, payload, CRC-8 check byte
// little-endian, optionally behind a line byte (input line, kind).
#pragma once
#include "telemetry/typed_value.h"

#include <cstddef>
#include <cstdint>

namespace zor {
class TelemetrySink;
struct RuntimeFlags;

// What decoding consults besides the message: the run-time flags that say
// whether DBG.LOG is written, and where (null: it is not). The job that
// decodes hands it down from its application context.
struct DecodeEnv {
    const RuntimeFlags* flags = nullptr;
    // "save debug file" is ticked.
    bool debugOn() const;
};
}  // namespace zor

constexpr int32_t MX_MSG_SIZE = 260;        // the message copy; a message itself is at most 64 bytes
constexpr int32_t MX_TEXT_SIZE = 260;       // label and unit
constexpr int32_t DECODE_TEXT_SIZE = 1032;  // the debug text and the data line
constexpr int32_t MX_LINE_NONE = 9;         // MX_line of a message without a line byte
constexpr int32_t KIND_TELEMETRY = 15;

constexpr int32_t H_TYPE_DESCRIPTOR = 0;
constexpr int32_t H_TYPE_DATA = 1;

// Devices whose 8/1 fields without decimal bits report one decimal in the
// typed value form.
constexpr int32_t FIX_DECIMALS_ID_FIRST = 43009;
constexpr int32_t FIX_DECIMALS_ID_LAST = 43011;

// The decoder's state for one message; the caller owns it.
struct MxMessage {
    int32_t MX_line;
    uint8_t msg[MX_MSG_SIZE];  // message bytes 0 to msgLen - 1; the rest reads 0
    int32_t rnd;
    int32_t msgLen;
    int32_t kind;
    int32_t h_len;
    int32_t h_type;
    int32_t id1;
    int32_t id2;
    int32_t parIndex;
    char label[MX_TEXT_SIZE];
    char unit[MX_TEXT_SIZE];
    int32_t labelLen;
    int32_t unitLen;
    int32_t dataType;
    int32_t decimals;
    int32_t sign;
    int32_t rawValue;
    zor::TypedValue value;  // what the field means (the texts are made from it)
};

// Decodes one message and reports it to sink: a descriptor message as a
// parameter, a data message as data (the device table's descriptors are told
// by an AnnouncingSink in front of the sink, telemetry/announcing_sink.h).
// Writes DBG.LOG while env says "save debug file" is on.
// bytes/len include the line byte when hasLineByte is set. 0 handled, 1 len
// above 260, 2 len below 4 (nothing done for either).
int32_t decodeTelemetryMessage(const uint8_t* bytes, int32_t len, uint32_t timestamp, bool hasLineByte,
                               MxMessage& state, const zor::DecodeEnv& env, zor::TelemetrySink& sink);

// Decodes the value field at field (at least 7 readable bytes) into state,
// its typed value included, and returns the bytes it takes, index byte(s)
// included (never below 2).
int32_t procParam(const uint8_t* field, MxMessage& state, bool fixDecimals);

// Bytes of a value of dataType: 1 for type 0, else dataType / 4 + 2.
int32_t valueBytesOf(int32_t dataType);

// CRC-8, polynomial 0x07, initial 0, no reflection, no final XOR.
uint8_t crc8(const uint8_t* bytes, size_t count);
