// SPDX-License-Identifier: GPL-3.0-or-later
// Writes what the unit records and forwards: telemetry messages (descriptor
// and data messages with their value fields and CRC-8) and the item frames of
// a recorded telemetry item. The tool itself only decodes these; the
// simulator and the tests make them here. A message ends with the CRC-8 of
// the bytes before it (crc8, telemetry/decoder.h), so the CRC over the whole
// message is 0.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vantrel {

// Value field types that the tool turns into text; all others are skipped by
// their width (valueBytes).
constexpr uint8_t TYPE_NUM5 = 0;    // 1 byte, 5 value bits
constexpr uint8_t TYPE_NUM13 = 1;   // 2 bytes, 13 value bits
constexpr uint8_t TYPE_NUM21 = 4;   // 3 bytes, 21 value bits
constexpr uint8_t TYPE_NUM29 = 8;   // 4 bytes, 29 value bits
constexpr uint8_t TYPE_DATE_TIME = 5;
constexpr uint8_t TYPE_GPS = 9;

// Bytes of the value of a field of this type.
int valueBytes(uint8_t dataType);

constexpr int MESSAGE_MAX = 64;  // header byte + up to 63 bytes

// Builds one telemetry message. Fields are appended in order; a message that
// would grow past 64 bytes is marked overflowed and builds to nothing.
class MessageBuilder {
public:
    // A data message of device id1:id2.
    static MessageBuilder data(uint16_t id1, uint16_t id2, uint8_t rnd = 0);

    // A number of 1, 2, 3 or 4 bytes (5, 13, 21, 29 value bits): value is the
    // number times 10^decimals, e.g. 12.5 with 1 decimal is 125.
    MessageBuilder& number(uint8_t index, int bytes, int32_t value, int decimals);
    MessageBuilder& date(uint8_t index, int year2, int month, int day);
    MessageBuilder& timeOfDay(uint8_t index, int hour, int minute, int second);
    // A GPS coordinate in degrees; negative is south or west.
    MessageBuilder& gps(uint8_t index, double degrees, bool longitude);
    // A field of a type that produces no text, with raw value bytes.
    MessageBuilder& raw(uint8_t index, uint8_t dataType, const std::vector<uint8_t>& value);

    bool overflowed() const { return overflow_; }
    size_t size() const { return bytes_.size() + 1; }
    // The finished message: header, ids, rnd, fields, CRC-8. Empty when overflowed.
    std::vector<uint8_t> build() const;

private:
    MessageBuilder() = default;
    void field(uint8_t index, uint8_t dataType, const uint8_t* value, int n);
    uint8_t hType_ = 1;
    std::vector<uint8_t> bytes_;  // everything but the CRC
    bool overflow_ = false;
};

// A descriptor message: the label and unit of parameter index of a device.
// Label up to 31 characters, unit up to 7; longer texts are cut.
std::vector<uint8_t> descriptorMessage(uint16_t id1, uint16_t id2, uint8_t index, const std::string& label,
                                       const std::string& unit, uint8_t rnd = 0);

// Item frame sources.
constexpr uint8_t SRC_RF_TELEMETRY = 0xA0;
constexpr uint8_t SRC_RF_DISPLAY = 0xA1;
constexpr uint8_t SRC_EXT_TELEMETRY = 0xB0;
constexpr uint8_t SRC_EXT_DISPLAY = 0xB1;
constexpr uint8_t SRC_PPM = 0xC0;
constexpr uint8_t SRC_RF_STATUS = 0xD0;
constexpr uint8_t SRC_RF_TEST = 0xD1;
constexpr uint8_t SRC_VT_STATUS = 0xE0;

constexpr uint8_t ITEM_START = 0xF0;
constexpr uint8_t ITEM_START_ALT = 0xDF;
constexpr size_t ITEM_FRAME_MAX = 255;

// Appends one item frame: start mark, counter, length, source, body, time
// stamp. False (nothing appended) when the frame would exceed 255 bytes.
bool appendItemFrame(std::vector<uint8_t>& out, uint8_t start, uint8_t counter, uint8_t source,
                     const std::vector<uint8_t>& body, uint32_t timestamp);

// A PPM frame body: 0x2N with N + 2 channels, then one 16-bit value per
// channel (8000 per millisecond of pulse).
std::vector<uint8_t> ppmBody(const std::vector<uint16_t>& channels);

}  // namespace vantrel
