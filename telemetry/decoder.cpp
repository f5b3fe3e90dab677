// SPDX-License-Identifier: GPL-3.0-or-later
#include "telemetry/decoder.h"

#include "telemetry/diag_log.h"
#include "telemetry/runtime_flags.h"
#include "telemetry/telemetry_sink.h"
#include "telemetry/text_append.h"

#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

// A fixed text buffer that formatted pieces are appended to; a piece that
// does not fit is cut at the buffer's end. The text only goes to DBG.LOG, so
// while that is off nothing is formatted.
struct TextBuf {
    char text[DECODE_TEXT_SIZE];
    size_t len = 0;
    const bool on;
    explicit TextBuf(bool wanted) : on(wanted) { text[0] = '\0'; }
    void add(const char* fmt, ...) __attribute__((format(printf, 2, 3))) {
        if (!on) return;
        va_list ap;
        va_start(ap, fmt);
        len = vappendFormatted(text, len, sizeof text, fmt, ap);
        va_end(ap);
    }
};

uint32_t littleEndian(const uint8_t* v, int32_t count) {
    uint32_t u = 0;
    for (int32_t i = count - 1; i >= 0; --i) u = (u << 8) | v[i];
    return u;
}

constexpr size_t MAX_FIELDS = 29;
static_assert(MX_MSG_SIZE >= 64 + 7, "a field read at the end of a message stays in msg");

}  // namespace

bool zor::DecodeEnv::debugOn() const { return flags && flags->saveDebugFile.load() != 0; }

namespace {

// The CRC-8 (polynomial 0x07, MSB first) of each byte value from a zero CRC:
// one look-up per byte instead of eight shifts.
struct Crc8Table {
    uint8_t step[256];
    constexpr Crc8Table() : step() {
        for (unsigned b = 0; b < 256; ++b) {
            unsigned crc = b;
            for (int i = 0; i < 8; ++i) crc = (crc & 0x80) ? ((crc << 1) ^ 0x07) & 0xFF : (crc << 1) & 0xFF;
            step[b] = static_cast<uint8_t>(crc);
        }
    }
};

}  // namespace

uint8_t crc8(const uint8_t* bytes, size_t count) {
    static constexpr Crc8Table table;
    uint8_t crc = 0;
    for (size_t i = 0; i < count; ++i) crc = table.step[crc ^ bytes[i]];
    return crc;
}

int32_t valueBytesOf(int32_t dataType) { return dataType == 0 ? 1 : dataType / 4 + 2; }

int32_t procParam(const uint8_t* field, MxMessage& s, bool fixDecimals) {
    uint8_t b = field[0];
    s.parIndex = b >> 4;
    s.dataType = b & 0x0F;
    int32_t consumed = 1;
    if (s.parIndex == 0) {
        s.parIndex = field[1];
        consumed = 2;
    }
    int32_t w = valueBytesOf(s.dataType);
    const uint8_t* v = field + consumed;
    uint8_t top = v[w - 1];
    s.sign = top >> 7;
    s.decimals = (top >> 5) & 3;
    const int8_t ownDecimals = static_cast<int8_t>(s.decimals);
    if (s.decimals == 0 && fixDecimals && b == 0x81) s.decimals = 1;

    if (w <= 4) {
        // Two's complement of 8*w bits with the decimal bits replaced by
        // copies of the sign.
        uint32_t u = littleEndian(v, w);
        uint32_t m = 0xE0u << (8 * (w - 1));
        s.rawValue = static_cast<int32_t>(s.sign ? (u | m) : (u & ~m));
    } else {
        // 5-byte values have no value form of their own: their low four bytes.
        s.rawValue = static_cast<int32_t>(littleEndian(v, 4));
    }

    s.value = zor::typedValueOf(s.dataType, s.decimals, s.rawValue);
    // A number's text shows the field's own decimals, whatever fixDecimals made of them.
    if (s.value.kind == zor::ValueKind::Number) s.value.textDecimals = ownDecimals;
    return consumed + w;
}

int32_t decodeTelemetryMessage(const uint8_t* bytes, int32_t len, uint32_t timestamp, bool hasLineByte,
                               MxMessage& s, const zor::DecodeEnv& env, zor::TelemetrySink& sink) {
    if (len > MX_MSG_SIZE) return 1;
    if (len < 4) return 2;
    const bool debugOn = env.debugOn();
    TextBuf d(debugOn);

    const uint8_t* m = bytes;
    int32_t avail = len;
    if (hasLineByte) {
        s.MX_line = bytes[0] >> 4;
        s.kind = bytes[0] & 0x0F;
        ++m;
        --avail;
    } else {
        s.MX_line = MX_LINE_NONE;
        s.kind = KIND_TELEMETRY;
    }

    if (s.kind != KIND_TELEMETRY) {
        // The old alarm form: only a debug text.
        d.add("In%d, Alarm:0x%02X", s.MX_line, bytes[2]);
    } else {
        s.h_len = m[0] & 0x3F;
        s.h_type = m[0] >> 6;
        s.msgLen = std::min(s.h_len + 1, avail);
        // Bytes past the end of the message (a field or a text that runs past
        // it, the IDs of a message too short for them) read as 0.
        std::memcpy(s.msg, m, static_cast<size_t>(s.msgLen));
        std::memset(s.msg + s.msgLen, 0, static_cast<size_t>(MX_MSG_SIZE - s.msgLen));

        uint8_t c = crc8(s.msg, static_cast<size_t>(s.msgLen));
        if (c != 0) d.add("Crc1=%02X ", c);

        if (debugOn) {
            char dump[HEX_DUMP_BUF_SIZE + 32];
            int n = snprintf(dump, sizeof dump, "\r\nHidden message deCrypt:");
            hexDump(dump + n, static_cast<size_t>(s.msgLen - 1), s.msg + 1);
            appendTextToFile(dump, env.flags->debugLogPath);
        }

        s.id1 = s.msg[1] | (s.msg[2] << 8);
        s.id2 = s.msg[3] | (s.msg[4] << 8);
        s.rnd = s.msg[5];
        d.add("In%d, ID=%05u:%05u", s.MX_line, static_cast<unsigned>(s.id1), static_cast<unsigned>(s.id2));

        if (s.h_type == H_TYPE_DESCRIPTOR) {
            s.parIndex = s.msg[6];
            s.labelLen = s.msg[7] >> 3;
            s.unitLen = s.msg[7] & 7;
            std::memcpy(s.label, s.msg + 8, static_cast<size_t>(s.labelLen));
            s.label[s.labelLen] = '\0';
            std::memcpy(s.unit, s.msg + 8 + s.labelLen, static_cast<size_t>(s.unitLen));
            s.unit[s.unitLen] = '\0';
            d.add(" *** Par%u Descr:%s Unit:%s", static_cast<unsigned>(s.parIndex), s.label, s.unit);
            sink.parameter({static_cast<uint16_t>(s.id1), static_cast<uint16_t>(s.id2),
                            static_cast<uint32_t>(s.parIndex), s.label, s.unit});
        } else if (s.h_type == H_TYPE_DATA) {
            const bool fixDecimals = s.id1 >= FIX_DECIMALS_ID_FIRST && s.id1 <= FIX_DECIMALS_ID_LAST;
            // A field starts at most 2 bytes before the end of a 64-byte
            // message and takes at most 7, so it stays inside msg; a field
            // takes at least 2 bytes, so a message has at most 29.
            std::array<zor::SampleValue, MAX_FIELDS> values;
            size_t count = 0;
            int32_t p = 6;
            while (s.msgLen - p >= 2) {
                p += procParam(s.msg + p, s, fixDecimals);
                if (debugOn) {
                    d.add(" Par%u=", static_cast<unsigned>(s.parIndex));
                    d.len = zor::appendDebugText(d.text, d.len, sizeof d.text, s.value);
                }
                values[count] = {static_cast<uint32_t>(s.parIndex), s.dataType, s.decimals, s.rawValue, {}, s.value};
                ++count;
            }
            sink.data({timestamp, static_cast<uint16_t>(s.id1), static_cast<uint16_t>(s.id2),
                       std::span<const zor::SampleValue>(values.data(), count)});
        }
        // h_type 2 and 3: the debug text and the dump only.
    }

    if (d.len > 0 && debugOn) writeDebugLine(env.flags->debugLogPath, d.text);
    return 0;
}
