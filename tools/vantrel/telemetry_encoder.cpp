// SPDX-License-Identifier: GPL-3.0-or-later
#include "telemetry_encoder.h"

#include "telemetry/decoder.h"

#include <cmath>

namespace vantrel {

// Encodes telemetry messages and item frames, multi-byte numbers low byte first. A data message
// starts with data(), takes fields through the typed methods, which pack a value and pass it to
// field(), and is sealed by build(), which fills in the header byte and appends the CRC. A field
// that does not fit sets overflow_ for good, so a chain of calls needs just one check at its end.
// The width rule here gives 1 byte for type 0 and otherwise type / 4 + 2, so type 5 takes 3 bytes
// and type 9 takes 4.
int valueBytes(uint8_t dataType) { return dataType == 0 ? 1 : dataType / 4 + 2; }

MessageBuilder MessageBuilder::data(uint16_t id1, uint16_t id2, uint8_t rnd) {
    MessageBuilder m;
    m.hType_ = 1;
    // Byte 0 is a placeholder for the header, which holds the length and so can only be written by
    // build().
    m.bytes_ = {0, static_cast<uint8_t>(id1), static_cast<uint8_t>(id1 >> 8), static_cast<uint8_t>(id2),
                static_cast<uint8_t>(id2 >> 8), rnd};
    return m;
}

void MessageBuilder::field(uint8_t index, uint8_t dataType, const uint8_t* value, int n) {
    // Indexes 1 to 15 share one byte with the type. Others, 0 included, need a second byte; the
    // zero upper half of the first byte tells the two forms apart.
    size_t extra = static_cast<size_t>(n) + ((index >= 1 && index <= 15) ? 1 : 2);
    // size() already counts the CRC, so a message that passes here still has room for it.
    if (overflow_ || size() + extra > MESSAGE_MAX) {
        overflow_ = true;
        return;
    }
    if (index >= 1 && index <= 15) {
        bytes_.push_back(static_cast<uint8_t>(index << 4 | (dataType & 0x0F)));
    } else {
        bytes_.push_back(dataType & 0x0F);
        bytes_.push_back(index);
    }
    bytes_.insert(bytes_.end(), value, value + n);
}

MessageBuilder& MessageBuilder::number(uint8_t index, int bytes, int32_t value, int decimals) {
    static const uint8_t types[5] = {0, TYPE_NUM5, TYPE_NUM13, TYPE_NUM21, TYPE_NUM29};
    if (bytes < 1 || bytes > 4) {
        overflow_ = true;
        return *this;
    }
    // Three bits of the top byte go to the sign and the decimals, which leaves 5, 13, 21 or 29 for
    // the value.
    const int k = 8 * bytes - 3;
    const int64_t span = int64_t{1} << k;
    int64_t v = value;
    if (v >= span) v = span - 1;  // out of range: the largest the field holds
    if (v < -span) v = -span;
    bool negative = v < 0;
    // A negative number is stored as its low k bits in two's complement, with the sign kept apart
    // in bit 7 of the top byte. In one byte, -5 becomes -5 + 32 = 27 (0x1B), and with 1 decimal
    // the byte is 0x1B | 0x20 | 0x80 = 0xBB.
    uint64_t low = static_cast<uint64_t>(negative ? v + span : v);
    uint8_t out[4];
    for (int i = 0; i < bytes; ++i) out[i] = static_cast<uint8_t>(low >> (8 * i));
    out[bytes - 1] = static_cast<uint8_t>((out[bytes - 1] & 0x1F) | ((decimals & 3) << 5) | (negative ? 0x80 : 0));
    field(index, types[bytes], out, bytes);
    return *this;
}

MessageBuilder& MessageBuilder::date(uint8_t index, int year2, int month, int day) {
    // Day, month, then the year in the date-flagged top byte (log text DDMMYY).
    const uint8_t v[3] = {static_cast<uint8_t>(day), static_cast<uint8_t>(month),
                          static_cast<uint8_t>(0x20 | (year2 & 0x1F))};
    field(index, TYPE_DATE_TIME, v, 3);
    return *this;
}

MessageBuilder& MessageBuilder::timeOfDay(uint8_t index, int hour, int minute, int second) {
    // Shares its type with date(); bit 5 of the top byte, set there and clear here, tells them
    // apart.
    const uint8_t v[3] = {static_cast<uint8_t>(second), static_cast<uint8_t>(minute),
                          static_cast<uint8_t>(hour & 0x1F)};
    field(index, TYPE_DATE_TIME, v, 3);
    return *this;
}

MessageBuilder& MessageBuilder::gps(uint8_t index, double degrees, bool longitude) {
    bool negative = degrees < 0;
    double a = std::fabs(degrees);
    int g = static_cast<int>(a);
    // The fraction is stored as thousandths of a minute: 12.5 degrees gives g = 12 and m = 30000.
    long m = std::lround((a - g) * 60000.0);
    // Rounding can reach a full degree, as with 12.999999, where m comes out as 60000; it is
    // carried so that the minutes stay below 60.
    if (m >= 60000) {
        ++g;
        m -= 60000;
    }
    const uint8_t v[4] = {static_cast<uint8_t>(m), static_cast<uint8_t>(m >> 8), static_cast<uint8_t>(g),
                          static_cast<uint8_t>((longitude ? 0x20 : 0) | (negative ? 0x40 : 0))};
    field(index, TYPE_GPS, v, 4);
    return *this;
}

MessageBuilder& MessageBuilder::raw(uint8_t index, uint8_t dataType, const std::vector<uint8_t>& value) {
    if (static_cast<int>(value.size()) != valueBytes(dataType)) {
        overflow_ = true;
        return *this;
    }
    field(index, dataType, value.data(), static_cast<int>(value.size()));
    return *this;
}

std::vector<uint8_t> MessageBuilder::build() const {
    if (overflow_) return {};
    std::vector<uint8_t> m = bytes_;
    m[0] = static_cast<uint8_t>(hType_ << 6 | (m.size() & 0x3F));  // bytes after the header, CRC included
    m.push_back(crc8(m.data(), m.size()));
    return m;
}

std::vector<uint8_t> descriptorMessage(uint16_t id1, uint16_t id2, uint8_t index, const std::string& label,
                                       const std::string& unit, uint8_t rnd) {
    std::string l = label.substr(0, 31);
    std::string u = unit.substr(0, 7);
    // 8 bytes of header, ids, rnd, index and lengths, the texts, the CRC.
    while (8 + l.size() + u.size() + 1 > MESSAGE_MAX) l.pop_back();
    std::vector<uint8_t> m = {0,
                              static_cast<uint8_t>(id1),
                              static_cast<uint8_t>(id1 >> 8),
                              static_cast<uint8_t>(id2),
                              static_cast<uint8_t>(id2 >> 8),
                              rnd,
                              index,
                              static_cast<uint8_t>(l.size() << 3 | u.size())};
    m.insert(m.end(), l.begin(), l.end());
    m.insert(m.end(), u.begin(), u.end());
    m[0] = static_cast<uint8_t>(m.size() & 0x3F);  // h_type 0
    m.push_back(crc8(m.data(), m.size()));
    return m;
}

bool appendItemFrame(std::vector<uint8_t>& out, uint8_t start, uint8_t counter, uint8_t source,
                     const std::vector<uint8_t>& body, uint32_t timestamp) {
    // The 8 bytes are start, counter, length, source and the four of the time stamp, so a body may
    // have at most 247. The length byte counts the whole frame.
    size_t n = body.size() + 8;
    if (n > ITEM_FRAME_MAX) return false;
    out.push_back(start);
    out.push_back(counter);
    out.push_back(static_cast<uint8_t>(n));
    out.push_back(source);
    out.insert(out.end(), body.begin(), body.end());
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(timestamp >> (8 * i)));
    return true;
}

std::vector<uint8_t> ppmBody(const std::vector<uint16_t>& channels) {
    std::vector<uint8_t> b;
    // The low half of the first byte holds n - 2, so only 2 to 17 channels can be expressed. A
    // shorter list is filled up with 12000, a 1.5 ms pulse, and a longer one is cut.
    size_t n = channels.size() < 2 ? 2 : channels.size() > 17 ? 17 : channels.size();
    b.push_back(static_cast<uint8_t>(0x20 | (n - 2)));
    for (size_t i = 0; i < n; ++i) {
        uint16_t v = i < channels.size() ? channels[i] : 12000;
        b.push_back(static_cast<uint8_t>(v));
        b.push_back(static_cast<uint8_t>(v >> 8));
    }
    return b;
}

}  // namespace vantrel
