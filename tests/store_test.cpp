// SPDX-License-Identifier: GPL-3.0-or-later
// The SD-card store against the simulated unit on the virtual clock: the
// update job over the demo card and over damaged cards, the catalogues, the
// device table, and the record lines.
#include "jobs/job_result.h"
#include "link_test_support.h"

#include "jobs/job_runner.h"
#include "ui/list_views.h"
#include "store/mx_par.h"
#include "jobs/jobs.h"
#include "store/sdc_fat.h"

#include <algorithm>
#include <cstring>

namespace {

using vantrel::CardImage;

uint32_t le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
void put32(std::vector<uint8_t>& v, size_t at, uint32_t x) {
    for (int i = 0; i < 4; ++i) v[at + i] = static_cast<uint8_t>(x >> (8 * i));
}

class Store : public LinkFixture {
protected:
    int32_t update() {
        testJob().request.id = zor::JobId::Update;
        return runJobBody(TaskUpdate);
    }
    // The sector-table requests the tool has written so far.
    int secTabRequests() {
        int n = 0;
        for (const auto& w : writes())
            if (w.size() == 11 && w[5] == 22 && (w[6] == 1 || w[6] == 2)) ++n;
        return n;
    }
    int countLine(const std::string& prefix) {
        int n = 0;
        for (const auto& l : debugLines()) n += l.rfind(prefix, 0) == 0;
        return n;
    }
    VectorRecordList view(int32_t category) {
        VectorRecordList list;
        showCategoryView(list, testStore(), category);
        return list;
    }
};

TEST_F(Store, UpdateReadsEveryCatalogueOfTheDemoCard) {
    ASSERT_EQ(update(), 0);
    const auto& content = vantrel::demoCard().content;
    EXPECT_EQ(testCard().secTabValid, 1);
    for (int a = 1; a < FAT_AREA_COUNT; ++a) {
        const auto& want = content.areas[a].current;
        const FatArea& area = testCard().fatArea[a];
        ASSERT_EQ(getCntFAT(area), want.size()) << "area " << a;
        EXPECT_EQ(area.firstSect, content.areas[a].activeFat == 1 ? content.areas[a].where.fatSect1
                                                                  : content.areas[a].where.fatSect2);
        for (uint32_t i = 0; i < want.size(); ++i) {
            EXPECT_EQ(getNameFAT(area, i), want[i].name.substr(0, 12));
            EXPECT_EQ(getLenFAT(area, i), want[i].length());
            EXPECT_EQ(getSectFAT(area, i), want[i].startSect);
            EXPECT_EQ(getDateTimeFAT(area, i), want[i].dateTime);
        }
    }
    const auto& devices = content.areas[0].devices;
    ASSERT_EQ(testCard().mxParCnt, devices.size());
    for (size_t d = 0; d < devices.size(); ++d) {
        const DeviceRecord& dev = testCard().devices[d];
        EXPECT_EQ(dev.id1, devices[d].id1);
        EXPECT_EQ(dev.id2, devices[d].id2);
        for (const auto& p : devices[d].params) {
            EXPECT_TRUE(dev.par[p.number].flags & PAR_PRESENT);
            EXPECT_EQ(std::string(dev.par[p.number].label), p.label);
            EXPECT_EQ(std::string(dev.par[p.number].unit), p.unit);
        }
    }
    // The item bytes of each sound come back exactly.
    for (uint32_t i = 0; i < content.areas[CAT_SOUND].current.size(); ++i) {
        const auto& e = content.areas[CAT_SOUND].current[i];
        std::vector<uint8_t> buf(e.length());
        ASSERT_EQ(zor::toInt(testStore().readItem(testLink(), CAT_SOUND, i, buf.data(), buf.size())), 0);
        EXPECT_EQ(buf, e.bytes) << e.name;
    }
    EXPECT_EQ(countLine("TaskUpdate"), 1);
    EXPECT_EQ(countLine("SecTabVersion=0x"), 1);
    EXPECT_EQ(countLine("mxBlockCnt="), 1);
    EXPECT_EQ(window.status, "ReadFAT 5/5");
}

TEST_F(Store, SecondUpdateKeepsTheSectorTables) {
    ASSERT_EQ(update(), 0);
    EXPECT_EQ(secTabRequests(), 2);
    ASSERT_EQ(update(), 0);
    EXPECT_EQ(secTabRequests(), 2);
    EXPECT_EQ(countLine("SecTabVersion=0x"), 1);
}

TEST_F(Store, TableTwoNeverArrives) {
    CardImage card = vantrel::demoCard().image;
    card.secTab2.assign(3, 1);  // too short to be taken: every reply is refused
    useCard(card);
    // The unit answered (the information block): the job is done, and what
    // it read says that nothing of the card was.
    EXPECT_EQ(update(), 0);
    EXPECT_FALSE(testStore().lastCardRead().anything());
    EXPECT_EQ(testCard().secTabValid, 0);
    EXPECT_EQ(countLine("SecTabVersion=0x0000"), 1);
    EXPECT_EQ(getCntFAT(testCard().fatArea[CAT_TELEMETRY]), 0u);
    EXPECT_EQ(zor::toInt(testStore().readCard(testLink())), 1);  // and the next run asks again
    EXPECT_EQ(secTabRequests(), 2 * (1 + 6));
}

// The information block has no second attempt; everything else has. A unit
// that spoils the first copy of each request loses the block, yet the card is
// read whole and the job is done: only a unit that answers nothing is silent.
TEST_F(Store, AUnitThatSpoilsTheFirstCopyOfEachRequestIsReadWhole) {
    using vantrel::Failure;
    struct Case {
        Failure mode;
        bool firstCopyOnly;
        zor::JobResult result;
    };
    const Case cases[] = {
        {Failure::DropFirstReply, false, zor::JobResult::Done},
        {Failure::FlipByte, true, zor::JobResult::Done},
        {Failure::WrongSequence, true, zor::JobResult::Done},
        {Failure::DropReply, false, zor::JobResult::UnitSilent},          // nothing ever comes
        {Failure::FlipByte, false, zor::JobResult::UnitSilent},           // every reply spoiled
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        app.store = std::make_unique<zor::CardStore>();  // nothing known of the card
        useCard(vantrel::demoCard().image, {vantrel::DEFAULT_ANSWER_DELAY_US, {c.mode, 1.0, 3, c.firstCopyOnly}});
        EXPECT_EQ(update(), zor::toInt(c.result));
        const zor::CardReadProgress read = testStore().lastCardRead();
        const bool whole = c.result == zor::JobResult::Done;
        EXPECT_EQ(read.areasRead, whole ? FAT_AREA_COUNT : 0);
        EXPECT_EQ(read.deviceTable, whole);
        if (whole) {
            EXPECT_EQ(testCard().InfoBlockLen, 0);  // lost: it has no second attempt
            EXPECT_EQ(getCntFAT(testCard().fatArea[CAT_SOUND]), vantrel::demoCard().content.areas[CAT_SOUND].current.size());
        }
    }
}

// An area that cannot be read ends the update's reads, not the job: the areas
// before it are read and say so, the later ones and the device table do not.
TEST_F(Store, AnUnreadableAreaEndsTheReadsButNotTheJob) {
    for (int32_t bad : {CAT_SOUND, CAT_CONFIG}) {
        SCOPED_TRACE(bad);
        app.store = std::make_unique<zor::CardStore>();  // nothing known of the card
        CardImage card = vantrel::demoCard().image;
        card.secTab2[bad] = 0;  // no current FAT copy
        useCard(card);
        EXPECT_EQ(update(), 0);
        const zor::CardReadProgress read = testStore().lastCardRead();
        EXPECT_EQ(zor::toInt(read.result), 3);
        EXPECT_EQ(read.areasRead, bad);
        for (int32_t a = 0; a < FAT_AREA_COUNT; ++a) EXPECT_EQ(read.areaRead(a), a < bad) << a;
        EXPECT_FALSE(read.deviceTable);
        EXPECT_EQ(getCntFAT(testCard().fatArea[CAT_PROFILE]), vantrel::demoCard().content.areas[CAT_PROFILE].current.size());
    }
}

TEST_F(Store, AreaFailuresKeepOrClearWhatTheAreasHeld) {
    ASSERT_EQ(update(), 0);
    const uint32_t telemetryEntries = getCntFAT(testCard().fatArea[CAT_TELEMETRY]);
    const uint32_t devices = testCard().mxParCnt;
    ASSERT_GT(telemetryEntries, 0u);

    // No current copy for area 2: 3, no debug line; areas 2 to 4 and the table stay.
    testCard().secTab2[2] = 0;
    size_t before = debugLines().size();
    EXPECT_EQ(zor::toInt(testStore().readCard(testLink())), 3);
    EXPECT_EQ(debugLines().size(), before);
    EXPECT_EQ(getCntFAT(testCard().fatArea[CAT_TELEMETRY]), telemetryEntries);
    EXPECT_EQ(testCard().mxParCnt, devices);

    // A table 1 of 24 bytes describes area 0 alone.
    std::memset(testCard().secTab1 + 24, 0, sizeof testCard().secTab1 - 24);
    testCard().secTab2[2] = 1;
    EXPECT_EQ(zor::toInt(testStore().readFatArea(testLink(), 1)), 3);
    EXPECT_EQ(getCntFAT(testCard().fatArea[CAT_PROFILE]), vantrel::demoCard().content.areas[1].current.size());

    // A failed sector read leaves a fresh, zero-filled, empty area.
    unit().setFailure({vantrel::Failure::DropReply, 1.0, 7});
    EXPECT_EQ(zor::toInt(testStore().readFatArea(testLink(), 0)), 4);
    const FatArea& mx = testCard().fatArea[CAT_MX];
    EXPECT_EQ(mx.dataLen, 0u);
    ASSERT_NE(mx.pData, nullptr);
    EXPECT_TRUE(std::all_of(mx.pData.get(), mx.pData.get() + mx.bufSize, [](uint8_t b) { return b == 0; }));
}

TEST_F(Store, MxBlockReadFailureKeepsTheOldTable) {
    ASSERT_EQ(update(), 0);
    uint32_t replies = unit().stats().replies;
    uint32_t devices = testCard().mxParCnt;
    uint32_t mxRequests = (devices + 4) / 5;
    // A second readCard: the five areas answer (the tables are kept), the
    // MxBlock's first request is lost six times.
    std::vector<bool> plan(replies - 3 - mxRequests, false);
    plan.insert(plan.end(), 6, true);
    unit().planReplies(plan);
    EXPECT_EQ(zor::toInt(testStore().readCard(testLink())), 1);
    EXPECT_EQ(countLine("Error readMxBlock rv=4"), 1);
    EXPECT_EQ(testCard().mxParCnt, devices);
}

TEST_F(Store, UpdateEndsWithOneWhenTheAdapterIsNotOpened) {
    serial().attached = false;
    EXPECT_EQ(update(), 1);
    EXPECT_EQ(prompter.boxesSeen().size(), 1u);
}

// The information job (zor-read-cli info): the block in the store and as
// debug lines, or what kept it away, as a named result.
TEST_F(Store, InfoJobResults) {
    using vantrel::Failure;
    using zor::JobResult;
    struct Case {
        const char* what;
        Failure mode;
        bool attached;
        JobResult result;
        const char* shown;  // the debug line of the block's length; nullptr: none
    };
    const Case cases[] = {
        {"the demo unit", Failure::None, true, JobResult::Done, "InfoBlockLen=43"},
        {"a silent unit", Failure::FallSilent, true, JobResult::UnitSilent, "InfoBlockLen=0"},
        {"a reply that takes over 2000 ms", Failure::TrickleLong, true, JobResult::UnitNoValidReply, "InfoBlockLen=0"},
        {"no adapter", Failure::None, false, JobResult::LinkNotOpened, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        useCard(vantrel::demoCard().image, {vantrel::DEFAULT_ANSWER_DELAY_US, {c.mode, 1.0, 7}});
        serial().attached = c.attached;
        window.lines.clear();
        testJob().request.id = zor::JobId::Info;
        EXPECT_EQ(runJobBody(ReadInfo), zor::toInt(c.result));
        EXPECT_EQ(countLine("InfoBlockLen="), c.shown ? 1 : 0);
        if (c.shown) {
            EXPECT_EQ(countLine(c.shown), 1);
        }
        EXPECT_EQ(testStore().infoBlockFields().name, c.result == JobResult::Done ? "Vantrel VT-2 SD" : "");
    }
}

// ---- catalogues, without the card ----

FatArea areaOf(const std::vector<std::vector<uint8_t>>& entries, uint32_t sectors = 1) {
    FatArea a;
    EXPECT_TRUE(allocFatArea(a, sectors, 100));
    for (size_t i = 0; i < entries.size(); ++i) std::memcpy(a.pData.get() + 32 * i, entries[i].data(), 32);
    a.dataLen = a.bufSize;
    return a;
}
std::vector<uint8_t> entry(uint16_t flags, uint32_t start = 0, uint32_t len = 0, const char* name = "",
                           uint32_t dateTime = 0) {
    std::vector<uint8_t> e(32, 0);
    e[0] = static_cast<uint8_t>(flags);
    e[1] = static_cast<uint8_t>(flags >> 8);
    put32(e, 4, start);
    put32(e, 8, len);
    std::memcpy(e.data() + 12, name, strnlen(name, 12));
    put32(e, 24, dateTime);
    return e;
}

TEST(Catalogue, EntryCounts) {
    struct Case {
        std::vector<uint16_t> flags;
        uint32_t count;
    };
    const Case cases[] = {
        {{0x0000, 0x8000, 0x8000}, 0},
        {{0x8000, 0xFFFF, 0x7FFF, 0x8000}, 2},
        {std::vector<uint16_t>(16, 0x8001), 16},
    };
    for (const auto& c : cases) {
        std::vector<std::vector<uint8_t>> entries;
        for (uint16_t f : c.flags) entries.push_back(entry(f));
        EXPECT_EQ(getCntFAT(areaOf(entries)), c.count);
    }
    FatArea none;
    EXPECT_EQ(getCntFAT(none), 0u);
    EXPECT_EQ(getSectFAT(none, 0), 0xFFFFFFFFu);
    EXPECT_EQ(getLenFAT(none, 0), 0u);
}

TEST(Catalogue, NameAndDate) {
    FatArea a = areaOf({entry(0x8000, 0, 0, "ABCDEFGHIJKL", 0x11FFFFFF)});
    a.pData[24] = 'Z';  // the date field's first byte, right after the full name
    EXPECT_EQ(getNameFAT(a, 0), "ABCDEFGHIJKL");
    FatDateTime t = decodeFatDateTime((37u << 25) | (4u << 21) | (15u << 16) | (13u << 11) | (25u << 5) | 13u);
    EXPECT_EQ(t.year, 2017);
    EXPECT_EQ(t.month, 4);
    EXPECT_EQ(t.day, 15);
    EXPECT_EQ(t.hours, 13);
    EXPECT_EQ(t.minutes, 25);
    EXPECT_EQ(t.seconds, 26);
}

TEST_F(Store, ReadItemKeepsToTheDataRegion) {
    // A card whose sound area has its data region at sector 2000.
    CardImage card;
    card.sectors.assign(2100 * 512, 0);
    for (uint32_t s = 2010; s < 2013; ++s) std::memset(card.sectors.data() + s * 512, static_cast<int>(s & 0xFF), 512);
    useCard(card);
    open();
    testCard().secTabValid = 1;
    auto setDesc = [](uint32_t dataSect, uint32_t dataSectCnt) {
        uint8_t* d = testCard().secTab1 + 4 + 20 * CAT_SOUND;
        for (int i = 0; i < 4; ++i) {
            d[12 + i] = static_cast<uint8_t>(dataSect >> (8 * i));
            d[16 + i] = static_cast<uint8_t>(dataSectCnt >> (8 * i));
        }
    };
    testCard().fatArea[CAT_SOUND] = areaOf({entry(0x8000, 10, 1025, "S")});
    std::vector<uint8_t> buf(1025);
    struct Case {
        uint32_t dataSectCnt;
        int32_t result;
        size_t requests;
    };
    const Case cases[] = {{13, 0, 1}, {12, 4, 0}};
    for (const auto& c : cases) {
        setDesc(2000, c.dataSectCnt);
        size_t before = writes().size();
        EXPECT_EQ(zor::toInt(testStore().readItem(testLink(), CAT_SOUND, 0, buf.data(), buf.size())), c.result);
        ASSERT_EQ(writes().size() - before, c.requests);
        if (c.requests) {
            const auto& w = writes().back();
            EXPECT_EQ(le32(w.data() + 9), 2010u);
            EXPECT_EQ(w[13], 3);
            EXPECT_EQ(buf[0], 2010 & 0xFF);
            EXPECT_EQ(buf[1024], 2012 & 0xFF);
        }
    }
    EXPECT_EQ(zor::toInt(testStore().readItem(testLink(), CAT_SOUND, 0, buf.data(), 1024)), 3);
    EXPECT_EQ(zor::toInt(testStore().readItem(testLink(), 7, 0, buf.data(), buf.size())), 2);
    testCard().secTabValid = 0;
    EXPECT_EQ(zor::toInt(testStore().readItem(testLink(), CAT_SOUND, 0, buf.data(), buf.size())), 1);
}

TEST(FatArea, ASizeThatCannotBeHeldIsRefusedAndTheAreaKept) {
    FreshContext fresh;
    testCard().secTabValid = 1;
    testCard().secTab2[1] = 1;
    testCard().fatArea[1] = areaOf({entry(0x8000, 0, 5, "KEEP")});
    uint8_t* d = testCard().secTab1 + 4 + 20 * 1;
    d[0] = 10;                      // fatSect1
    d[8] = 0; d[9] = 0; d[10] = 0x80; d[11] = 0;  // fatSectCnt 0x800000: 4 GiB, beyond 32 bits
    EXPECT_EQ(zor::toInt(testStore().readFatArea(testLink(), 1)), 3);
    EXPECT_EQ(getNameFAT(testCard().fatArea[1], 0), "KEEP");
}

}  // namespace
