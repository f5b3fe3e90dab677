// SPDX-License-Identifier: GPL-3.0-or-later
// The device table: the MxBlock read from a small card of our own, the table's
// rules, what an audience is told of it, and the record lines of the views.
#include "link_test_support.h"
#include "viewer_support.h"

#include "ui/list_views.h"
#include "recording_sink.h"
#include "store/mx_par.h"
#include "store/sdc_fat.h"
#include "telemetry/announcing_sink.h"

#include <cstring>

namespace {

// First sector of the MxBlock data. load() both writes the records here and enters this number in
// the sector table, so the reader finds them.
constexpr uint32_t MX_DATA_SECT = 40;

// One 20-byte record as it lies on the card. The first byte is the parameter number plus one, the
// second packs the label length in its upper five bits and the unit length in its lower three, and
// 18 bytes of text hold the label with the unit directly behind it.
struct Rec {
    uint8_t numberPlusOne;
    uint8_t lengths;
    std::string text;
};

class MxBlock : public LinkFixture {
protected:
    // Serves a card whose MxBlock sector k holds records[k], and puts the Mx
    // area's entries (32-bit values id1 << 16 | id2) in memory as read.
    void load(const std::vector<uint32_t>& entries, const std::vector<std::vector<Rec>>& records) {
        // Zero-filled, so the places without a record in a sector read as zero bytes.
        vantrel::CardImage card;
        card.sectors.assign((MX_DATA_SECT + 16) * 512, 0);
        for (size_t k = 0; k < records.size(); ++k) {
            for (size_t j = 0; j < records[k].size(); ++j) {
                uint8_t* r = card.sectors.data() + (MX_DATA_SECT + k) * 512 + j * 20;
                r[0] = records[k][j].numberPlusOne;
                r[1] = records[k][j].lengths;
                // Text past 18 bytes would run into the next record, so it is cut.
                std::memcpy(r + 2, records[k][j].text.data(), std::min<size_t>(18, records[k][j].text.size()));
            }
        }
        useCard(card);
        open();
        // The sector table and the Mx area are filled in by hand instead of being read from the
        // card; only the record sectors go over the link.
        testCard().secTabValid = 1;
        testCard().secTab1[4 + 12] = MX_DATA_SECT;
        // An ASSERT in a helper leaves only the helper, so the test that called load() would still
        // go on after a failure here.
        ASSERT_TRUE(allocFatArea(testCard().fatArea[CAT_MX], 1, 10));
        // Entries are stored low byte first: 0x00010002 becomes 02 00 01 00, which puts id2 in
        // front of id1.
        for (size_t k = 0; k < entries.size(); ++k)
            for (int b = 0; b < 4; ++b) testCard().fatArea[CAT_MX].pData[4 * k + b] = static_cast<uint8_t>(entries[k] >> (8 * b));
        // A whole sector, far more than the entries fill, so the reader has to find the end of the
        // list itself.
        testCard().fatArea[CAT_MX].dataLen = 512;
    }
    // Searches all debug lines since the test began, so a message repeated by a second read would
    // show up twice.
    std::vector<std::string> lines(const std::string& prefix) {
        std::vector<std::string> out;
        for (const auto& l : debugLines())
            if (l.rfind(prefix, 0) == 0) out.push_back(l);
        return out;
    }
};

TEST_F(MxBlock, TrailingEmptyEntriesGoAndAllOnesStay) {
    // Three devices, then FF FF FF FF (kept), then FF FF 00 00 and 0 (dropped).
    load({0x00010002, 0x00030004, 0x00050006, 0xFFFFFFFF, 0x0000FFFF, 0},
         {{{1, 0x2B, "VarioVspm"}}, {{1, 0x10, "GPS"}}, {{2, 0x08, "T"}}, {{1, 0x08, "F"}}});
    // Sector k belongs to entry k, so the records of the two dropped entries are not needed. The
    // GPS record has lengths 0x10, a label of two bytes, and would decode as "GP".
    ASSERT_EQ(zor::toInt(testStore().readMxBlock(testLink())), 0);
    EXPECT_EQ(lines("MxBlock len="), std::vector<std::string>{"MxBlock len=1"});  // 16 bytes / 16
    EXPECT_EQ(lines("ID="), (std::vector<std::string>{"ID=00001:00002", "ID=00003:00004", "ID=00005:00006",
                                                      "ID=65535:65535"}));
    EXPECT_EQ(lines("mxBlockCnt="), std::vector<std::string>{"mxBlockCnt=4"});
    // Checked with ASSERT because the lines below index the table up to record 3.
    ASSERT_EQ(testCard().mxParCnt, 4u);
    // Lengths byte 0x2B: a label of 5 bytes and a unit of 3 right after it.
    EXPECT_STREQ(testCard().devices[0].par[0].label, "Vario");
    // The "m" left in the text belongs to neither length and is ignored.
    EXPECT_STREQ(testCard().devices[0].par[0].unit, "Vsp");
    // Number byte 2 means parameter 1, so the record lands in slot 1 and not in the first slot.
    EXPECT_EQ(testCard().devices[2].par[1].flags, PAR_PRESENT);
    EXPECT_EQ(testCard().devices[3].id1, 65535u);
    EXPECT_EQ(lines("00001:00002  0 "), std::vector<std::string>{"00001:00002  0 \"Vario\" \"Vsp\""});
}

TEST_F(MxBlock, DuplicatesShareARecordAndZeroPairsMix) {
    // The last entry is non-zero, which keeps the 0:0 entry in the middle from being trimmed as
    // part of the tail.
    load({0x00070008, 0x00070008, 0x00000000, 0x00090001},
         {{{1, 0x08, "A"}, {2, 0x08, "B"}}, {{2, 0x08, "C"}, {3, 0x08, "D"}}, {{4, 0x08, "Z"}}, {{5, 0x08, "Y"}}});
    ASSERT_EQ(zor::toInt(testStore().readMxBlock(testLink())), 0);
    // The count follows the entries, not the distinct devices: only two records end up with ids,
    // and the others stay free.
    ASSERT_EQ(testCard().mxParCnt, 4u);
    const DeviceRecord* t = testCard().devices.get();
    EXPECT_EQ(t[0].id1, 7u);
    EXPECT_STREQ(t[0].par[1].label, "C");  // the later sector overwrites slot 1
    EXPECT_STREQ(t[0].par[2].label, "D");
    // 0:0 writes into the first free record, which stays free; 9:1 takes it too.
    EXPECT_EQ(t[1].id1, 9u);
    EXPECT_STREQ(t[1].par[3].label, "Z");
    EXPECT_STREQ(t[1].par[4].label, "Y");
    // Free records have both ids zero. The list view still shows them, which is why its last line
    // is a bare 0:0 header.
    EXPECT_EQ(t[3].id1 | t[3].id2, 0u);
    VectorRecordList list;
    listMxTable(list, testStore());
    EXPECT_EQ(list.lines[list.lines.size() - 1], "                             (00000:00000)");
}

TEST_F(MxBlock, FailuresKeepTheOldTable) {
    load({0x00010002}, {{{1, 0x08, "A"}}});
    ASSERT_EQ(zor::toInt(testStore().readMxBlock(testLink())), 0);
    // A length that is not a multiple of 4 after trimming.
    testCard().fatArea[CAT_MX].dataLen = 10;
    // A non-zero byte at 8 keeps the tail from being trimmed, so the length stays 10, which is no
    // whole number of 4-byte entries.
    testCard().fatArea[CAT_MX].pData[8] = 1;
    EXPECT_EQ(zor::toInt(testStore().readMxBlock(testLink())), 1);
    EXPECT_EQ(lines("Error: MxBlock bLen="), std::vector<std::string>{"Error: MxBlock bLen=10"});
    // A sector read that gives up.
    testCard().fatArea[CAT_MX].dataLen = 512;
    unit().setFailure({vantrel::Failure::DropReply, 1.0, 3});
    EXPECT_EQ(zor::toInt(testStore().readMxBlock(testLink())), 1);
    // The debug line carries the read's own code, 4, while readMxBlock returns 1 for this failure
    // and the one before.
    EXPECT_EQ(lines("Error readMxBlock rv="), std::vector<std::string>{"Error readMxBlock rv=4"});
    // Neither failed read touched the table: it still holds the one device from the first read. A
    // caller can therefore go on using it after an error.
    ASSERT_EQ(testCard().mxParCnt, 1u);
    EXPECT_STREQ(testCard().devices[0].par[0].label, "A");
}

TEST(MxRecords, LengthsAreKeptInsideTheRecord) {
    struct Case {
        uint8_t lengths;
        const char* label;
        const char* unit;
    };
    // The label length is the byte shifted right by 3, the unit length its low 3 bits. 0x97 is
    // 10010 111, so 18 + 7: the label takes all the text and the unit is empty. 0xFF asks for 31
    // and is held to 18. 0x7F asks for 15 + 7, and only 3 bytes are left for the unit.
    const Case cases[] = {
        {0x2B, "abcde", "fgh"},                 // 5 + 3
        {0x97, "abcdefghijklmnopqr", ""},        // 18 + 7: the unit has no room left
        {0xFF, "abcdefghijklmnopqr", ""},        // 31 + 7
        {0x7F, "abcdefghijklmno", "pqr"},        // 15 + 7: the unit is cut at the record's end
        {0x00, "", ""},
    };
    uint8_t rec[20];
    rec[0] = 1;
    // The text has no terminator, so the decoder has to add its own for the string comparisons
    // below to hold.
    std::memcpy(rec + 2, "abcdefghijklmnopqr", 18);
    for (const auto& c : cases) {
        rec[1] = c.lengths;
        MxRecord r = decodeMxRecord(rec);
        EXPECT_FALSE(r.empty);
        EXPECT_STREQ(r.label, c.label) << int(c.lengths);
        EXPECT_STREQ(r.unit, c.unit) << int(c.lengths);
    }
    // The lengths byte is still 0x00 from the last case, which was not empty, so it is the number
    // byte 255 alone that makes this record empty.
    rec[0] = 255;
    EXPECT_TRUE(decodeMxRecord(rec).empty);
}

TEST(MxTable, SetMxParResults) {
    FreshContext fresh;
    // Result 3 means that no record can take the device, here because there is no table yet.
    EXPECT_EQ(testStore().setMxPar(1, 0, 2, "x", "y"), 3);  // no table
    testStore().allocMxPar(1);
    const std::string label31(31, 'L'), label32(32, 'L');
    struct Case {
        uint32_t id1, parNo;
        const char *label, *unit;
        int32_t result;
    };
    // The order matters: the table has one record, and device 1 takes it, so device 5 at the end
    // finds none free. Result 1 is a parameter number above 31. Result 2 is a text that is too
    // long: 31 characters fit for a label and 7 for a unit, one more of either is refused.
    const Case cases[] = {
        {1, 32, "x", "y", 1}, {1, 0, label32.c_str(), "y", 2}, {1, 0, "x", "unit8ch!", 2},
        {1, 0, label31.c_str(), "unit7ch", 0}, {1, 31, "x", "y", 0}, {5, 0, "x", "y", 3},
    };
    for (const auto& c : cases) EXPECT_EQ(testStore().setMxPar(c.id1, c.parNo, 2, c.label, c.unit), c.result) << c.parNo;
    // Allocating zero records releases the table, which leaves a null pointer and not an empty
    // array.
    testStore().allocMxPar(0);
    EXPECT_EQ(testCard().mxParCnt, 0u);
    EXPECT_EQ(testCard().devices, nullptr);
}

// What an audience is told of the device table: each descriptor once, its
// parameters again after forgetParameters, everything again for a new table.
class Descriptors : public ProcessFixture {
protected:
    // What told tells a sink of device (id1, id2) now, as "number label [unit]".
    std::vector<std::string> tell(uint32_t id1, uint32_t id2) {
        // A new sink for each call, so the result holds only what this call told, while told
        // remembers what went before.
        RecordingSink sink;
        told.tell(app.store->deviceTable(), static_cast<uint16_t>(id1), static_cast<uint16_t>(id2), sink);
        std::vector<std::string> texts;
        // Cuts the front of the event off after the first space at or past index 10, which leaves
        // the number, label and unit.
        for (const std::string& e : sink.events) texts.push_back(e.substr(e.find(' ', 10) + 1));
        return texts;
    }
    zor::AnnouncedDescriptors told;
};

TEST_F(Descriptors, ToldOnceUntilForgottenOrTheTableChanges) {
    using Texts = std::vector<std::string>;
    // A device that is not in the table tells nothing and is not marked as told, so it is
    // announced in full once it appears.
    EXPECT_EQ(tell(17, 42), Texts{});  // empty table
    app.store->allocMxPar(2);
    app.store->setMxPar(17, 0, 42, "Vario", "");
    app.store->setMxPar(17, 1, 42, "Climb", "m/s");
    app.store->setMxPar(17, 5, 42, "Alt", "m");
    const Texts all{"0 Vario []", "1 Climb [m/s]", "5 Alt [m]"};
    EXPECT_EQ(tell(17, 42), all);
    EXPECT_EQ(tell(17, 42), Texts{});
    // Lets the parameters be repeated for an unchanged table, for instance to a listener that
    // needs them again.
    told.forgetParameters();
    // Slot 0 (the device's name) stays told.
    EXPECT_EQ(tell(17, 42), (Texts{"1 Climb [m/s]", "5 Alt [m]"}));
    EXPECT_EQ(tell(42, 17), Texts{});  // the pair's order matters
    // A new table (the next update) is told whole, once.
    app.store->setMxPar(17, 6, 42, "Temp", "C");
    // One setMxPar on the existing table is enough to count as a new one, and then slot 0 is told
    // again too.
    EXPECT_EQ(tell(17, 42), (Texts{"0 Vario []", "1 Climb [m/s]", "5 Alt [m]", "6 Temp [C]"}));
    EXPECT_EQ(tell(17, 42), Texts{});
}

TEST_F(Descriptors, ASnapshotStaysAsItWasTaken) {
    app.store->allocMxPar(1);
    app.store->setMxPar(17, 1, 42, "Climb", "m/s");
    // The snapshot has to keep its records alive by itself: the table is first changed and then
    // released below, and the pointer from find() must still be good.
    const zor::DeviceTable before = app.store->deviceTable();
    app.store->setMxPar(17, 1, 42, "Sink", "m/s");
    app.store->allocMxPar(0);
    ASSERT_EQ(before.count, 1u);
    const DeviceRecord* dev = before.find(17, 42);
    ASSERT_NE(dev, nullptr);
    EXPECT_STREQ(dev->par[1].label, "Climb");
    // The lookup takes id1 and id2 in that order; the swapped pair is another device.
    EXPECT_EQ(before.find(42, 17), nullptr);
    EXPECT_EQ(app.store->deviceTable().count, 0u);
    EXPECT_EQ(app.store->deviceTable().find(17, 42), nullptr);
}

// ---- the record lines ----

using RecordLines = ProcessFixture;

TEST_F(RecordLines, BeforeAnyUpdate) {
    VectorRecordList list;
    // A leftover line, so the empty lists below prove that a view clears the list before it fills
    // it.
    list.append("old");
    for (int32_t c : {CAT_SOUND, CAT_TELEMETRY}) {
        showCategoryView(list, testStore(), c);
        EXPECT_TRUE(list.lines.empty());
    }
    showCategoryView(list, testStore(), CAT_MX);
    EXPECT_TRUE(list.lines.empty());
    // One count line for each of the two catalogues; the device table view adds none.
    EXPECT_EQ(debugLines(), (std::vector<std::string>{"sdcFat.getCntFAT=0", "sdcFat.getCntFAT=0"}));
    // The casts give the braced list a single element type, without which the loop could not
    // deduce it. -1 stands for a category that does not exist and gets the same line as those
    // without a view.
    for (int32_t c : {int32_t(CAT_PROFILE), int32_t(CAT_CONFIG), int32_t(-1)}) {
        showCategoryView(list, testStore(), c);
        EXPECT_EQ(list.lines, std::vector<std::string>{"---------------- not available ----------------"});
    }
}

TEST_F(RecordLines, CatalogueColumns) {
    FatArea& a = testCard().fatArea[CAT_SOUND];
    ASSERT_TRUE(allocFatArea(a, 1, 9));
    a.dataLen = 512;
    // Writes one 32-byte catalogue entry: length at 8, name at 12, packed date and time at 24,
    // numbers low byte first. A name of 12 characters fills its field and has no terminator. The
    // time is packed in the FAT manner: the year counts from 1980, so 37 is 2017, and seconds are
    // halved, so 13 shows as 26.
    auto set = [&](int i, uint32_t len, const char* name, uint32_t dt) {
        uint8_t* e = a.pData.get() + 32 * i;
        e[1] = 0x80;
        for (int b = 0; b < 4; ++b) {
            e[8 + b] = static_cast<uint8_t>(len >> (8 * b));
            e[24 + b] = static_cast<uint8_t>(dt >> (8 * b));
        }
        std::memcpy(e + 12, name, strnlen(name, 12));
    };
    set(0, 1000, "BEEP", (37u << 25) | (4u << 21) | (15u << 16) | (13u << 11) | (25u << 5) | 13u);
    set(1, 1234567, "TWELVECHARSX", 0);
    VectorRecordList list;
    listCatalogue(list, testStore(), CAT_SOUND);
    const std::string blanks(25, ' ');
    EXPECT_EQ(list.lines, (std::vector<std::string>{"  1 15.04.2017 13:25:26   1000B \"BEEP\" " + blanks,
                                                    "  2 00.00.1980 00:00:00 1234567B \"TWELVECHARSX\" " + blanks}));
    // The length column is six wide. The seven digits of 1234567 do not get cut but push the name
    // one place to the right, from 32 to 33.
    EXPECT_EQ(list.lines[0].find('"'), 32u);
    EXPECT_EQ(list.lines[1].find('"'), 33u);
    EXPECT_EQ(debugLines().back(), "sdcFat.getCntFAT=2");
}

TEST_F(RecordLines, DeviceTable) {
    // One record more than the two devices need, to show how a free one is listed.
    testStore().allocMxPar(3);
    testStore().setMxPar(100, 0, 7, "Battery", "V");
    testStore().setMxPar(100, 1, 7, "Voltage", "V");
    testStore().setMxPar(100, 2, 7, std::string(31, 'L').c_str(), "mAh");
    testStore().setMxPar(200, 3, 8, "Speed", "km/h");
    // Filling the table may write debug lines of its own, so the count is taken after it.
    size_t debugBefore = debugLines().size();
    VectorRecordList list;
    listMxTable(list, testStore());
    const std::string sep(44, '-');
    // Slot 0 is the device's name and shares the line with the ids; device 200:8 has none, so that
    // part is blank. Labels are right-aligned in 12 places, and the 31-character one overflows and
    // moves its unit along instead of being cut.
    EXPECT_EQ(list.lines, (std::vector<std::string>{
                              sep,
                              "            Battery  V       (00100:00007)",
                              "par  1      Voltage  V      ",
                              "par  2 " + std::string(31, 'L') + "  mAh    ",
                              sep,
                              "                             (00200:00008)",
                              "par  3        Speed  km/h   ",
                              sep,
                              "                             (00000:00000)",
                          }));
    EXPECT_EQ(list.lines[1].find('('), 29u);
    EXPECT_EQ(list.lines[5].find('('), 29u);
    EXPECT_EQ(debugLines().size(), debugBefore);  // this view adds no count line
}

}  // namespace
