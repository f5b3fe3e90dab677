// SPDX-License-Identifier: GPL-3.0-or-later
// The stand-in for the unit: its encoders, the demo card and its file, the
// unit's answers and the line timing. The card is checked here by reading it
// the way the tool will (sector tables, FAT copies, catalogue entries, the
// MxBlock, the item frames of the recordings), independently of the builder.
#include "link/link_frame.h"
#include "platform/memory_files.h"
#include "telemetry/decoder.h"
#include "vantrel/card.h"
#include "vantrel/demo_flights.h"
#include "vantrel/line_schedule.h"
#include "vantrel/telemetry_encoder.h"
#include "vantrel/unit.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace {

using namespace vantrel;

uint32_t le16(const uint8_t* p) { return p[0] | p[1] << 8; }
// The top byte is cast before the shift because p[3] << 24 on a promoted int would run into the
// sign bit for bytes of 0x80 and above.
uint32_t le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

// The expected bytes are written out by hand, so a change that alters encoder and decoder in the
// same way still fails here.
TEST(TelemetryEncoder, MessagesAsTheDecoderExpectsThem) {
    // A data message: 12.5 with one decimal at index 1, -3 at index 2.
    auto data = MessageBuilder::data(42001, 17).number(1, 2, 125, 1).number(2, 1, -3, 0).build();
    // 0x4B holds kind 1 (data) in its top two bits and the length less one below, 11 for 12 bytes.
    // 42001 is 0xA411, stored low byte first, then 17 as 0x11. The field 0x11 means index 1, type
    // 1; 125 follows as 0x7D with one decimal as 0x20 in the last byte. For -3 the single byte is
    // 32 - 3 = 0x1D plus the sign bit, 0x9D. The last byte is the CRC.
    EXPECT_EQ(data, std::vector<uint8_t>({0x4B, 0x11, 0xA4, 0x11, 0x00, 0x00, 0x11, 0x7D, 0x20, 0x20, 0x9D, 0xA3}));
    // Its descriptor.
    auto descr = descriptorMessage(42001, 17, 1, "Voltage", "V");
    // Kind 0 marks a descriptor, and 0x10 gives 17 bytes. After index 1 comes 0x39, which packs
    // both text lengths: 0x39 >> 3 is 7 for "Voltage" and 0x39 & 7 is 1 for "V". The texts follow
    // without terminators.
    EXPECT_EQ(descr, std::vector<uint8_t>({0x10, 0x11, 0xA4, 0x11, 0x00, 0x00, 0x01, 0x39, 0x56, 0x6F, 0x6C, 0x74,
                                           0x61, 0x67, 0x65, 0x56, 0x5D}));

    struct Case {
        const char* what;
        std::vector<uint8_t> field;  // the message's bytes from offset 6, CRC excluded
    };
    // Each lambda runs on the spot and copies out the bytes between the 6-byte header and the CRC,
    // so only the field itself is compared. The order must match that of expect, since the two
    // arrays are paired by position.
    const Case cases[] = {
        {"4-byte -1.000", [] {
             auto m = MessageBuilder::data(1, 2).number(3, 4, -1000, 3).build();
             return std::vector<uint8_t>(m.begin() + 6, m.end() - 1);
         }()},
        {"index 17 in its own byte", [] {
             auto m = MessageBuilder::data(1, 2).number(17, 2, 7, 0).build();
             return std::vector<uint8_t>(m.begin() + 6, m.end() - 1);
         }()},
        {"date 15/04/17", [] {
             auto m = MessageBuilder::data(1, 2).date(5, 17, 4, 15).build();
             return std::vector<uint8_t>(m.begin() + 6, m.end() - 1);
         }()},
        {"time 13:25:26", [] {
             auto m = MessageBuilder::data(1, 2).timeOfDay(6, 13, 25, 26).build();
             return std::vector<uint8_t>(m.begin() + 6, m.end() - 1);
         }()},
        {"33 deg 30.000' W", [] {
             auto m = MessageBuilder::data(1, 2).gps(2, -33.5, true).build();
             return std::vector<uint8_t>(m.begin() + 6, m.end() - 1);
         }()},
    };
    // The first byte of a field is the index in the high nibble and the type in the low one. Index
    // 17 does not fit in a nibble, so the nibble is 0 and 0x11 follows in a byte of its own. The
    // time goes out as seconds, minutes, hours: 0x1A, 0x19, 0x0D.
    const std::vector<uint8_t> expect[] = {
        {0x38, 0x18, 0xFC, 0xFF, 0xFF},  // 2^29 - 1000 = 0x1FFFFC18, sign, 3 decimals
        {0x01, 0x11, 0x07, 0x00},
        {0x55, 0x0F, 0x04, 0x31},        // day, month, 0x20 | year
        {0x65, 0x1A, 0x19, 0x0D},
        {0x29, 0x30, 0x75, 0x21, 0x60},  // 30000 thousandths of a minute, 33, longitude + west
    };
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) EXPECT_EQ(cases[i].field, expect[i]) << cases[i].what;

    // A message never grows past 64 bytes.
    auto big = MessageBuilder::data(1, 2);
    // Each field takes 5 bytes, one for index and type and four for the value. With 6 header bytes
    // and the CRC, eleven fields make 62 bytes and a twelfth would make 67, so the loop is sure to
    // cross the limit.
    for (int i = 1; i < 15; ++i) big.number(static_cast<uint8_t>(i), 4, i, 0);
    EXPECT_TRUE(big.overflowed());
    EXPECT_TRUE(big.build().empty());

    std::vector<uint8_t> frames;
    EXPECT_TRUE(appendItemFrame(frames, ITEM_START, 9, SRC_RF_TELEMETRY, data, 0x01020304));
    // A frame adds 8 bytes to its body: four in front, with the whole frame's length at offset 2
    // and the source at offset 3, and a 4-byte timestamp behind.
    EXPECT_EQ(frames.size(), data.size() + 8);
    EXPECT_EQ(frames[2], frames.size());
    EXPECT_EQ(le32(frames.data() + frames.size() - 4), 0x01020304u);
    // The length is one byte and counts the whole frame, so 248 + 8 = 256 no longer fits and the
    // append has to be refused. 247 would be the longest body.
    EXPECT_FALSE(appendItemFrame(frames, ITEM_START, 0, SRC_RF_DISPLAY, std::vector<uint8_t>(248), 0));
    // The low nibble of the first byte is the channel count less two, 2 for the four channels
    // here. Each value follows as 16 bits, low byte first: 12000 is 0x2EE0.
    EXPECT_EQ(ppmBody({12000, 8000, 16000, 12000}),
              std::vector<uint8_t>({0x22, 0xE0, 0x2E, 0x40, 0x1F, 0x80, 0x3E, 0xE0, 0x2E}));
}

// ---- the demo card, read back as the tool reads it ----

struct Area {
    uint32_t fatSect1, fatSect2, fatSectCnt, dataSect, dataSectCnt;
    uint8_t active;
};

// Sector table 1 is a 4-byte version followed by 20 bytes per area, five 32-bit values in the
// order of the first five fields of Area. Which FAT copy is active comes from sector table 2, one
// byte per area.
Area areaOf(const CardImage& img, int a) {
    const uint8_t* d = img.secTab1.data() + 4 + 20 * a;
    return {le32(d), le32(d + 4), le32(d + 8), le32(d + 12), le32(d + 16), img.secTab2[a]};
}

// Comparing the two conditions picks the active copy when current is true and the other one when
// it is false. With active 2, current gives false == true, hence the second copy; stale gives
// false == false, hence the first. The pointer leads into the image and is good only as long as
// the image is.
const uint8_t* fatCopy(const CardImage& img, const Area& ar, bool current) {
    bool first = (ar.active == 1) == current;
    return img.sector(first ? ar.fatSect1 : ar.fatSect2);
}

struct Entry {
    uint16_t flags;
    uint32_t start, length;
    std::string name;
    uint32_t dateTime;
};

// An entry is 32 bytes, so a 512-byte sector holds 16. The list ends at the first entry whose top
// flag bit is clear, and whatever lies behind it is not looked at.
std::vector<Entry> catalogue(const CardImage& img, const Area& ar, bool current) {
    const uint8_t* fat = fatCopy(img, ar, current);
    std::vector<Entry> out;
    for (uint32_t i = 0; i < ar.fatSectCnt * 16; ++i) {
        const uint8_t* e = fat + 32 * i;
        if (!(e[1] & 0x80)) break;
        // A name may fill all 12 bytes and then has no terminator, hence strnlen with a bound
        // instead of a plain C string.
        out.push_back({static_cast<uint16_t>(le16(e)), le32(e + 4), le32(e + 8),
                       std::string(reinterpret_cast<const char*>(e + 12), strnlen(reinterpret_cast<const char*>(e + 12), 12)),
                       le32(e + 24)});
    }
    return out;
}

// Checks the layout itself: each area is its first FAT copy, its second copy and its data, back to
// back. Table 1 has 104 bytes, 4 for the version and 5 times 20 for the areas.
TEST(DemoCard, SectorTablesAndAreas) {
    const DemoCard& card = demoCard();
    const CardImage& img = card.image;
    ASSERT_GT(img.sectorCount(), 0u);
    EXPECT_EQ(img.secTab1.size(), 104u);
    EXPECT_GE(img.secTab2.size(), 5u);
    EXPECT_EQ(le32(img.secTab1.data()), card.content.secTabVersion);
    std::set<uint8_t> actives;
    // The first sector after the previous area, or 0 before the first one. Gaps between areas are
    // allowed, overlaps are not.
    uint32_t end = 0;
    for (int a = 0; a < AREA_COUNT; ++a) {
        SCOPED_TRACE(a);
        Area ar = areaOf(img, a);
        actives.insert(ar.active);
        ASSERT_TRUE(ar.active == 1 || ar.active == 2);
        EXPECT_GE(ar.fatSect1, end);  // areas in order, without overlap
        EXPECT_EQ(ar.fatSect2, ar.fatSect1 + ar.fatSectCnt);
        EXPECT_EQ(ar.dataSect, ar.fatSect2 + ar.fatSectCnt);
        end = ar.dataSect + ar.dataSectCnt;
        EXPECT_LE(end, img.sectorCount());
        // The stale copy differs from the current one.
        EXPECT_NE(std::vector<uint8_t>(fatCopy(img, ar, true), fatCopy(img, ar, true) + ar.fatSectCnt * 512),
                  std::vector<uint8_t>(fatCopy(img, ar, false), fatCopy(img, ar, false) + ar.fatSectCnt * 512));
    }
    // Both values have to occur among the areas. With a single value, a reader that ignores table
    // 2 and takes a fixed copy could pass on this card.
    EXPECT_EQ(actives, (std::set<uint8_t>{1, 2}));
}

TEST(DemoCard, CataloguesMatchTheirContent) {
    const DemoCard& card = demoCard();
    const CardImage& img = card.image;
    for (int a = AREA_PROFILE; a <= AREA_TELEMETRY; ++a) {
        SCOPED_TRACE(a);
        Area ar = areaOf(img, a);
        // The stale copy is checked as strictly as the current one, including the data its entries
        // point to, so laying out the card must not let the current items overwrite the stale
        // ones.
        for (bool current : {true, false}) {
            const auto& want = current ? card.content.areas[a].current : card.content.areas[a].stale;
            std::vector<Entry> got = catalogue(img, ar, current);
            ASSERT_EQ(got.size(), want.size());
            ASSERT_GE(got.size(), 2u);
            for (size_t i = 0; i < got.size(); ++i) {
                EXPECT_EQ(got[i].name, want[i].name);
                EXPECT_LE(want[i].name.size(), 12u);
                EXPECT_EQ(got[i].length, want[i].length());
                EXPECT_EQ(got[i].dateTime, want[i].dateTime);
                // The date is packed with the year since 1980 in the top 7 bits and the month in
                // the 4 bits below: 37 there is 2017.
                uint32_t year = (got[i].dateTime >> 25) + 1980, month = (got[i].dateTime >> 21) & 15;
                EXPECT_TRUE(year >= 2016 && year <= 2019 && month >= 1 && month <= 12);
                // An entry's start counts from the area's data sector, not from the start of the
                // card. The length is rounded up to whole sectors, so 700 bytes take (700 + 511) /
                // 512 = 2. This has to be an ASSERT because the lines after it read that range.
                ASSERT_LE(got[i].start + (got[i].length + 511) / 512, ar.dataSectCnt);
                const uint8_t* item = img.sector(ar.dataSect + got[i].start);
                EXPECT_EQ(std::vector<uint8_t>(item, item + got[i].length), want[i].bytes) << got[i].name;
            }
        }
    }
    // Sounds: 8-bit PCM at 16 kHz, one name of all 12 characters.
    bool twelve = false;
    for (const auto& e : card.content.areas[AREA_SOUND].current) {
        // At one byte per sample, 1600 bytes are a tenth of a second.
        EXPECT_GE(e.length(), 1600u) << e.name;
        twelve |= e.name.size() == 12;
    }
    EXPECT_TRUE(twelve);
    // Telemetry: one recording of at least 1 MiB.
    size_t largest = 0;
    for (const auto& e : card.content.areas[AREA_TELEMETRY].current) largest = std::max<size_t>(largest, e.length());
    EXPECT_GE(largest, 1u << 20);
}

// The MX area has no 32-byte catalogue. Its FAT is a list of 4-byte entries, id2 before id1, and
// entry k belongs to data sector k, one sector per device.
TEST(DemoCard, MxAreaAndBlock) {
    const DemoCard& card = demoCard();
    const CardImage& img = card.image;
    Area ar = areaOf(img, AREA_MX);
    const auto& devices = card.content.areas[AREA_MX].devices;
    ASSERT_GE(devices.size(), 3u);
    const uint8_t* fat = fatCopy(img, ar, true);
    for (size_t k = 0; k < devices.size(); ++k) {
        EXPECT_EQ(le16(fat + 4 * k), devices[k].id2);
        EXPECT_EQ(le16(fat + 4 * k + 2), devices[k].id1);
        const uint8_t* sec = img.sector(ar.dataSect + static_cast<uint32_t>(k));
        size_t records = 0;
        // The device's sector is read as 25 records of 20 bytes, 500 of its 512 bytes.
        for (int r = 0; r < 25; ++r) {
            const uint8_t* rec = sec + 20 * r;
            // 0 and 255 both mark an unused record. Such records are skipped without advancing the
            // count, so params is matched against the filled records in their order, not by slot.
            if (rec[0] == 0 || rec[0] == 255) continue;
            const MxParameter& p = devices[k].params[records++];
            // The number is stored plus one, which lets parameter 0 be told from an empty record.
            EXPECT_EQ(rec[0], p.number + 1);
            // Label length in the upper 5 bits, unit length in the lower 3, the same packing as in
            // a telemetry descriptor. Both texts share the 18 bytes left in the record.
            size_t ll = rec[1] >> 3, ul = rec[1] & 7;
            ASSERT_LE(ll + ul, 18u);
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(rec + 2), ll), p.label);
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(rec + 2 + ll), ul), p.unit);
        }
        EXPECT_EQ(records, devices[k].params.size());
        EXPECT_EQ(devices[k].params[0].number, 0);  // the heading
    }
    // The unit's end mark after the last device: FF FF 00 00.
    EXPECT_EQ(le32(fat + 4 * devices.size()), 0x0000FFFFu);
    EXPECT_EQ(le32(fat + 4 * devices.size() + 4), 0u);
}

// Walks the item frames of a recording and the telemetry messages in them,
// collecting what kinds of frames and values it holds.
struct RecordingFacts {
    std::set<uint8_t> sources, types;
    // A negative 2-byte value with one decimal becomes 211. The test takes the parts out again by
    // division and remainder, so the three digits must not change places.
    std::set<int> numberForms;  // bytes * 100 + decimals * 10 + negative
    std::set<int> hemispheres;  // "NESW" index
    bool date = false, time = false, indexByte = false, descriptors = false;
    size_t frames = 0;
    uint32_t lastTimestamp = 0;
};

// The ASSERTs leave only this function. The walk over the recording goes on with the next frame,
// so one bad message is reported without hiding the rest.
void walkMessage(const uint8_t* m, size_t n, RecordingFacts& f) {
    ASSERT_GE(n, 7u);
    ASSERT_EQ((m[0] & 0x3F) + 1u, n) << "header length";
    // Running the CRC over the message with its own CRC byte included gives 0 when it is intact.
    ASSERT_EQ(crc8(m, n), 0) << "CRC-8";
    if ((m[0] >> 6) == 0) {
        f.descriptors = true;
        // Eight bytes up to and including the length byte, the two texts and the CRC: 0x39 gives 8
        // + 7 + 1 + 1 = 17.
        ASSERT_EQ(8 + (m[7] >> 3) + (m[7] & 7) + 1u, n);
        return;
    }
    size_t p = 6;
    // A single byte left over is the CRC and ends the walk. The check on p + w below keeps p at n
    // - 1 or less, so the unsigned n - p cannot wrap.
    while (n - p >= 2) {
        uint8_t b = m[p++];
        if ((b >> 4) == 0) {
            f.indexByte = true;
            ++p;
        }
        uint8_t t = b & 15;
        f.types.insert(t);
        size_t w = static_cast<size_t>(valueBytes(t));
        ASSERT_LE(p + w, n - 1) << "field runs into the CRC";
        const uint8_t* v = m + p;
        uint8_t top = v[w - 1];
        // The last byte of a number carries the sign in bit 7 and the decimals in bits 5 and 6.
        // The bytes 0x7D 0x20 are recorded as 210, the single byte 0x9D as 101.
        if (t == 0 || t == 1 || t == 4 || t == 8) f.numberForms.insert(static_cast<int>(w * 100 + ((top >> 5) & 3) * 10 + (top >> 7)));
        // Date and time share type 5 and are told apart by bit 0x20 of the third byte. The year
        // always has it set (0x31 for 17), while an hour up to 23 never reaches it.
        if (t == 5) ((v[2] & 0x20) ? f.date : f.time) = true;
        // Bit 5 is set for longitude and bit 6 for south or west, so the two bits read N 0, E 1, S
        // 2, W 3. The 0x60 of the encoder test gives 3.
        if (t == 9) f.hemispheres.insert((v[3] >> 5) & 3);
        p += w;
    }
}

// This returns a value, so gtest's ASSERT macros cannot be used in it; failures are recorded with
// EXPECT and ADD_FAILURE instead.
RecordingFacts walkRecording(const std::vector<uint8_t>& r) {
    RecordingFacts f;
    size_t p = 0;
    while (p < r.size()) {
        EXPECT_TRUE(r[p] == ITEM_START || r[p] == ITEM_START_ALT) << p;
        size_t n = r[p + 2];
        EXPECT_GE(n, 8u);
        // The walk has to stop here: a length of 0 would never move p forward, and a length past
        // the end would make the reads below leave the recording.
        if (p + n > r.size() || n < 8) {
            ADD_FAILURE() << "frame runs past the end at " << p;
            break;
        }
        uint8_t src = r[p + 3];
        f.sources.insert(src);
        uint32_t ts = le32(r.data() + p + n - 4);
        // Equal timestamps are fine, going backwards is not.
        EXPECT_GE(ts, f.lastTimestamp);
        f.lastTimestamp = ts;
        // Only these sources carry a telemetry message as their body. Display frames are counted,
        // and their source noted, but their contents are not looked into.
        if (src == SRC_RF_TELEMETRY || src == SRC_EXT_TELEMETRY || src == SRC_RF_STATUS || src == SRC_RF_TEST ||
            src == SRC_VT_STATUS)
            walkMessage(r.data() + p + 4, n - 8, f);
        if (src == SRC_PPM) {
            // The body is one head byte and two bytes per channel: a low nibble of 2 means 4
            // channels, 9 bytes.
            EXPECT_EQ(((r[p + 4] & 15) + 2) * 2 + 1, n - 8);
        }
        ++f.frames;
        p += n;
    }
    return f;
}

// The frame sources, both descriptor and index forms, date and time must turn up in every single
// recording. Number forms, hemispheres and types only have to be complete over all recordings
// together.
TEST(DemoCard, RecordingsHoldEveryKindOfFrameAndValue) {
    const auto& tel = demoCard().content.areas[AREA_TELEMETRY].current;
    ASSERT_GE(tel.size(), 3u);
    RecordingFacts all;
    for (const auto& e : tel) {
        SCOPED_TRACE(e.name);
        RecordingFacts f = walkRecording(e.bytes);
        EXPECT_GT(f.frames, 100u);
        // The sets must be equal, so a new kind of frame in the demo recordings fails here until
        // it is added.
        EXPECT_EQ(f.sources, (std::set<uint8_t>{SRC_RF_TELEMETRY, SRC_RF_DISPLAY, SRC_EXT_TELEMETRY, SRC_EXT_DISPLAY,
                                                 SRC_PPM, SRC_RF_STATUS, SRC_RF_TEST, SRC_VT_STATUS}));
        EXPECT_TRUE(f.descriptors && f.date && f.time && f.indexByte);
        all.numberForms.insert(f.numberForms.begin(), f.numberForms.end());
        all.hemispheres.insert(f.hemispheres.begin(), f.hemispheres.end());
        all.types.insert(f.types.begin(), f.types.end());
    }
    EXPECT_EQ(all.hemispheres, (std::set<int>{0, 1, 2, 3}));
    for (int bytes = 1; bytes <= 4; ++bytes) {
        bool pos = false, neg = false;
        for (int form : all.numberForms) {
            if (form / 100 != bytes) continue;
            (form % 10 ? neg : pos) = true;
        }
        EXPECT_TRUE(pos && neg) << bytes << "-byte numbers of both signs";
    }
    std::set<int> decimals;
    // The middle digit of a form is the decimals: 211 / 10 % 10 is 1.
    for (int form : all.numberForms) decimals.insert(form / 10 % 10);
    EXPECT_EQ(decimals, (std::set<int>{0, 1, 2, 3}));
    int skipped = 0;
    // Counts the types whose values walkMessage steps over by their size alone, so that the
    // recordings also exercise skipping a field.
    for (uint8_t t : all.types) skipped += !(t == 0 || t == 1 || t == 4 || t == 5 || t == 8 || t == 9);
    EXPECT_GE(skipped, 3);
}

// ---- the card file ----

TEST(CardFile, RoundTripAndDamagedFiles) {
    CardContent content;
    content.infoBlock = encodeInfoBlock("Small card", {{'V', 1}});
    content.firstSector = 2;
    // The 700-byte sound needs two sectors, so four per area leave room and some empty sectors.
    for (auto& a : content.areas) a.dataSectCnt = 4;
    content.areas[AREA_SOUND].current.push_back({ENTRY_IN_USE, 0, "A", 0, std::vector<uint8_t>(700, 0x42), -1});
    CardImage img;
    std::string why;
    ASSERT_TRUE(layOutCard(content, img, why)) << why;

    // The round trip runs on in-memory files, taken out again before the checks below, which work
    // on byte vectors alone.
    platform::MemoryFiles fs;
    platform::setFiles(&fs);
    ASSERT_TRUE(writeCardFile(img, "/cards/small.card", why)) << why;
    CardImage back;
    ASSERT_TRUE(readCardFile("/cards/small.card", back, why)) << why;
    EXPECT_EQ(back.sectors, img.sectors);
    EXPECT_EQ(back.infoBlock, img.infoBlock);
    EXPECT_EQ(back.secTab1, img.secTab1);
    EXPECT_EQ(back.secTab2, img.secTab2);
    EXPECT_FALSE(readCardFile("/cards/none.card", back, why));
    platform::setFiles(nullptr);

    std::vector<uint8_t> file = serializeCard(img);
    // Every truncation and a set of damaged fields are refused whole.
    for (size_t n = 0; n < file.size(); ++n) {
        CardImage out;
        // A marker value: if parseCard refuses the file, out must be just as it was before the
        // call, not half filled.
        out.infoBlock = {9};
        ASSERT_FALSE(parseCard(file.data(), n, out, why)) << n;
        ASSERT_EQ(out.infoBlock, std::vector<uint8_t>{9}) << n;
    }
    struct Damage {
        const char* what;
        size_t at;
        uint8_t value;
    };
    // Offset of the extent part: a 16-byte head, then the information block and the two sector
    // tables, each with 2 more bytes for its length. If the file gains a block, this sum has to
    // follow or the damage below hits the wrong bytes.
    const size_t extents = 16 + 2 + img.infoBlock.size() + 2 + img.secTab1.size() + 2 + img.secTab2.size();
    const Damage damages[] = {
        {"magic", 0, 'X'},
        {"version", 8, 2},
        {"huge card", 15, 0xFF},
        {"extent beyond the card", extents + 4, 0xF0},
        {"more extents than there are", extents, 0x7F},
    };
    for (const auto& d : damages) {
        // A fresh copy each time, so every refusal is due to one changed byte.
        std::vector<uint8_t> bad = file;
        bad[d.at] = d.value;
        CardImage out;
        EXPECT_FALSE(parseCard(bad.data(), bad.size(), out, why)) << d.what;
    }
    std::vector<uint8_t> longer = file;
    // Bytes after the last extent count as damage too.
    longer.push_back(0);
    EXPECT_FALSE(parseCard(longer.data(), longer.size(), back, why));
}

TEST(CardFile, DemoCardRoundTrip) {
    std::vector<uint8_t> file = serializeCard(demoCard().image);
    CardImage back;
    std::string why;
    ASSERT_TRUE(parseCard(file.data(), file.size(), back, why)) << why;
    EXPECT_EQ(back.sectors, demoCard().image.sectors);
    EXPECT_LT(file.size(), demoCard().image.sectors.size());  // empty sectors are left out
}

// ---- the unit ----

std::vector<uint8_t> request(uint8_t seq, uint8_t cmd, const std::vector<uint8_t>& data) {
    std::vector<uint8_t> f = {0x3E, 2, static_cast<uint8_t>(data.size() + 8), 0, seq, cmd};
    for (uint8_t b : data) f.push_back(b);
    uint16_t crc = crc16(f.data(), f.size());
    f.push_back(static_cast<uint8_t>(crc));
    f.push_back(static_cast<uint8_t>(crc >> 8));
    return f;
}

// One unit takes all cases in order, so the stream kinds and the bad frame count checked after the
// loop are the sum of the whole table. A new case with a broken frame changes that count.
TEST(Unit, AnswersWhatItIsAskedAndIgnoresTheRest) {
    CardImage card = demoCard().image;
    Unit unit(card);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        size_t replies;
        std::vector<uint8_t> payloadStart;
    };
    std::vector<uint8_t> badCrc = request(3, 2, {});
    badCrc.back() ^= 1;
    // The first of the card's last two sectors. Asking for five from here must yield two, and the
    // answer repeats the start and the 5 before giving the 2. The case sends only the two low
    // bytes of this number, so it holds for cards whose last sectors lie below 65536.
    const uint32_t last = card.sectorCount() - 2;
    const Case cases[] = {
        {"information block", request(1, 2, {}), 1, {2, card.infoBlock[0]}},
        {"sector table 2", request(2, 22, {2, 0, 0}), 1, {22, 2, static_cast<uint8_t>(card.secTab2.size()), 0}},
        {"bad CRC", badCrc, 0, {}},
        {"noise, then a request", [] {
             // The 0x3E in the noise looks like the start of a frame. The unit has to give it up
             // and still find the real request behind it in the same call.
             std::vector<uint8_t> v = {0x00, 0x3E, 0x07, 0xFF};
             auto r = request(4, 22, {1, 0, 0});
             v.insert(v.end(), r.begin(), r.end());
             return v;
         }(), 1, {22, 1, 104, 0}},
        {"unknown command", request(5, 9, {}), 0, {}},
        {"live telemetry on", request(15, 22, {'A', 1, 0, 1, 'B', 1, 0, 1, 'G', 1, 0, 1}), 0, {}},
        {"two sectors at the end, five asked",
         request(6, 22, {16, 6, 0, static_cast<uint8_t>(last), static_cast<uint8_t>(last >> 8), 0, 0, 5, 0}), 1,
         {22, 16, static_cast<uint8_t>(last), static_cast<uint8_t>(last >> 8), 0, 0, 5, 0, 2, 0}},
    };
    for (const auto& c : cases) {
        std::vector<Transmission> out;
        unit.receive(c.bytes.data(), c.bytes.size(), out);
        // An ASSERT, because out[0][0] is read next.
        ASSERT_EQ(out.size(), c.replies) << c.what;
        if (!c.replies) continue;
        const std::vector<uint8_t>& f = out[0][0].bytes;
        EXPECT_EQ(f[0], 0x3C) << c.what;
        EXPECT_EQ(le16(f.data() + 2), f.size()) << c.what;
        EXPECT_EQ(crc16(f.data(), f.size()), 0) << c.what;
        // The payload starts at offset 5 with the command repeated, after the sequence number at
        // offset 4.
        EXPECT_EQ(std::vector<uint8_t>(f.begin() + 5, f.begin() + 5 + static_cast<long>(c.payloadStart.size())),
                  c.payloadStart)
            << c.what;
        EXPECT_EQ(out[0][0].delayUs, DEFAULT_ANSWER_DELAY_US);
    }
    // The three kinds switched on by one request, A, B and G, each set a bit: 1 + 2 + 4.
    EXPECT_EQ(unit.streamKinds(), 7);
    EXPECT_EQ(unit.stats().badFrames, 1u + 1u);  // the bad CRC, and the noise's false start
}

TEST(Unit, ReplySequenceFollowsTheRequest) {
    Unit unit(demoCard().image);
    // The same unit answers all three, so a counter of its own would be noticed at the jump from 1
    // to 7.
    for (uint8_t seq : {1, 7, 15}) {
        auto r = request(seq, 2, {});
        std::vector<Transmission> out;
        unit.receive(r.data(), r.size(), out);
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0][0].bytes[4], seq);
    }
}

TEST(LineSchedule, BytesAtLineRateAfterTheAnswerDelay) {
    LineSchedule line;
    uint64_t arrived = line.requestArrives(1000, 17);
    // The request has arrived when its last byte is in: 1000 + 17 * 40 = 1680.
    EXPECT_EQ(arrived, 1000u + 17 * 40);
    line.add(arrived, {Segment{{1, 2, 3}, 1000, BYTE_TIME_US}});
    line.add(arrived, {Segment{{4}, 1000, BYTE_TIME_US}});  // waits for the line
    std::vector<TimedByte> all = line.takeAll();
    ASSERT_EQ(all.size(), 4u);
    const uint64_t start = arrived + 1000;
    // The answer may start at 2680, and a byte is due when it has fully passed: 2720, 2760, 2800.
    // The second answer has the same delay behind it but finds the line busy until 2800, so its
    // byte follows at 2840.
    for (int k = 0; k < 4; ++k) EXPECT_EQ(all[k].dueUs, start + 40 * (k + 1)) << k;

    // A trickle keeps its own pace.
    line.add(10'000'000, {Segment{{1, 2}, 0, 150'000}});
    all = line.takeAll();
    EXPECT_EQ(all[1].dueUs - all[0].dueUs, 150'000u);
}

}  // namespace
