// SPDX-License-Identifier: GPL-3.0-or-later
// Cases where bad input or a fault once got the better of the tool, each kept
// so that it stays mended: the card as a damaged unit reports it, and the
// files and peers of the fault-injection runs.
#include "link_test_support.h"
#include "resident_memory.h"

#include "store/sdc_fat.h"
#include "ui/sound_upload.h"
#include "telemetry/diag_log.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

void put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

using HostileCard = LinkFixture;

// A sector table that gives an area's FAT copy 0x7FFFFF sectors (4 GiB less
// one sector) on a card of 8 sectors: the read fails at the card's end, and
// what it costs is the sectors that came, not a zero-filled 4 GiB.
TEST_F(HostileCard, HugeFatCopyCostsOnlyTheSectorsThatArrive) {
    vantrel::CardImage card;
    card.sectors.assign(8 * 512, 0x5A);
    card.secTab1.assign(104, 0);
    put32(card.secTab1.data() + 4 + DESC_FAT_SECT1, 1);
    put32(card.secTab1.data() + 4 + DESC_FAT_SECT_CNT, 0x7FFFFF);
    card.secTab2 = {1, 0, 0, 0, 0, 0, 0, 0};
    useCard(card);
    open();
    ASSERT_EQ(zor::toInt(testStore().readSecTab(testLink())), 0);
    const long before = residentKiB();
    EXPECT_EQ(zor::toInt(testStore().readFatArea(testLink(), CAT_MX)), LINK_READ_GAVE_UP);
    const long grown = residentKiB() - before;
    const FatArea& a = testCard().fatArea[CAT_MX];
    EXPECT_EQ(a.bufSize, 0x7FFFFFu * 512u);
    EXPECT_EQ(a.dataLen, 0u);
    ASSERT_NE(a.pData, nullptr);
    EXPECT_EQ(a.pData[a.bufSize - 1], 0);
    EXPECT_EQ(a.pData[a.bufSize / 2], 0);
    if (before > 0) {
        EXPECT_LT(grown, 64 * 1024) << "KiB grown by one failed area read";
    }
}

// A sector count of 0x80000000 or more reads as negative, which the area's
// buffer turns into one sector: reading count sectors into it would run far
// past it. Such an area is refused like any other size that cannot be held,
// without a request, and keeps what it held.
TEST_F(HostileCard, FatCopyCountThatReadsAsNegativeIsRefused) {
    open();
    for (uint32_t count : {0x80000000u, 0xFFFFFFFDu}) {
        testCard().secTabValid = 1;
        testCard().secTab2[CAT_SOUND] = 1;
        put32(testCard().secTab1 + 4 + 20 * CAT_SOUND + DESC_FAT_SECT1, 70);
        put32(testCard().secTab1 + 4 + 20 * CAT_SOUND + DESC_FAT_SECT_CNT, count);
        ASSERT_TRUE(allocFatArea(testCard().fatArea[CAT_SOUND], 1, 9));
        testCard().fatArea[CAT_SOUND].dataLen = SECTOR_SIZE;
        const size_t requests = writes().size();
        EXPECT_EQ(zor::toInt(testStore().readFatArea(testLink(), CAT_SOUND)), 3) << count;
        EXPECT_EQ(writes().size(), requests);
        EXPECT_EQ(testCard().fatArea[CAT_SOUND].firstSect, 9u);
        EXPECT_EQ(testCard().fatArea[CAT_SOUND].dataLen, SECTOR_SIZE);
    }
}

// A late reply to a sector read that was given up, arriving while another
// sector is read: it must not pass for that sector's data.
class LateReply : public LinkFixture {
protected:
    // A read-sectors reply carrying sector `sector` of the card, naming
    // echoFirst/echoCount in bytes 2 to 7, with sequence number seq.
    std::vector<uint8_t> sectorReply(uint8_t seq, uint32_t sector, uint32_t echoFirst, uint32_t echoCount) {
        std::vector<uint8_t> p = {22, 16};
        for (int i = 0; i < 4; ++i) p.push_back(static_cast<uint8_t>(echoFirst >> (8 * i)));
        p.push_back(static_cast<uint8_t>(echoCount));
        p.push_back(static_cast<uint8_t>(echoCount >> 8));
        p.push_back(1);
        p.push_back(0);
        const uint8_t* sec = unit().card().sector(sector);
        p.insert(p.end(), sec, sec + SECTOR_SIZE);
        return vantrel::Unit::replyFrame(seq, p);
    }
    std::vector<uint8_t> sectorOfCard(uint32_t s) {
        return std::vector<uint8_t>(unit().card().sector(s), unit().card().sector(s) + SECTOR_SIZE);
    }
};

// Without an echo to go by: the request after the unanswered one carries the
// next sequence number, so the late reply (with the old one) is refused.
TEST_F(LateReply, ANewRequestAfterAnUnansweredOneTakesTheNextNumber) {
    open();
    unit().dropNextReplies(1);
    EXPECT_EQ(zor::toInt(testLink().readSectorChunk(ctx, 10, 1)), LINK_REPLY_IDLE);
    const uint8_t oldSeq = writes().back()[4];
    link->peer().deliverAfter(1, sectorReply(oldSeq, 10, 0, 0));  // a unit that names nothing
    std::vector<uint8_t> dest(SECTOR_SIZE);
    EXPECT_EQ(zor::toInt(testLink().readSectorsTest(ctx, 20, 1, dest.data())), LINK_OK);
    EXPECT_EQ(dest, sectorOfCard(20));
    EXPECT_NE(writes().back()[4], oldSeq);
    // The same request repeated keeps its number (the unit may answer either).
    unit().dropNextReplies(1);
    EXPECT_EQ(zor::toInt(testLink().readSectorChunk(ctx, 30, 1)), LINK_REPLY_IDLE);
    const uint8_t seq = writes().back()[4];
    EXPECT_EQ(zor::toInt(testLink().readSectorChunk(ctx, 30, 1)), LINK_OK);
    EXPECT_EQ(writes().back()[4], seq);
}

// A unit that names the sector asked in its replies: a reply naming another
// sector, even with the right sequence number, is a failed attempt.
TEST_F(LateReply, AReplyNamingAnotherSectorIsRefused) {
    open();
    std::vector<uint8_t> dest(SECTOR_SIZE);
    ASSERT_EQ(zor::toInt(testLink().readSectorsTest(ctx, 10, 1, dest.data())), LINK_OK);  // the unit names what was asked
    unit().dropNextReplies(1);
    link->peer().deliverAfter(1, sectorReply(static_cast<uint8_t>(testLink().sequence().number()), 10, 10, 1));
    EXPECT_EQ(zor::toInt(testLink().readSectorsTest(ctx, 20, 1, dest.data())), LINK_OK);
    EXPECT_EQ(dest, sectorOfCard(20));
    const auto& lines = debugLines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "readSectorsTest reply for sector=10"), lines.end());
}

// A disk that fills up part-way through an append: FileCopy.bin keeps the
// sounds appended before whole and gains nothing of the one that did not
// fit, and a log entry is written whole or not at all.
class FullDisk : public ProcessFixture {};

TEST_F(FullDisk, AnAppendThatDoesNotFitIsTakenBack) {
    const std::string copy = platform::nativePath("/opt/zor/FileCopy.bin");
    fs.put("/home/pilot/beep.raw", std::string(1000, 'b'));
    fs.put("/home/pilot/alarm.raw", std::string(3000, 'a'));
    prompter.openAnswer("/home/pilot/beep.raw");
    saveSoundFile(testSettings());
    ASSERT_EQ(fs.get(copy), std::string(1000, 'b'));

    fs.setWriteBudget(1500);  // room for half of the next sound
    prompter.openAnswer("/home/pilot/alarm.raw");
    saveSoundFile(testSettings());
    EXPECT_EQ(fs.get(copy), std::string(1000, 'b'));
    ASSERT_EQ(prompter.boxesSeen().size(), 1u);
    EXPECT_EQ(prompter.boxesSeen()[0].text, "Unable to write " + copy + ": No space left on device");

    testFlags().setLogFolder(testSettings().dataFolder());
    const char entry[] = "a debug entry of some length";
    fs.setWriteBudget(10);
    writeDebugLine(testFlags().debugLogPath, entry);  // "\r\n" fits, the text does not
    EXPECT_EQ(fs.get(testFlags().debugLogPath), "\r\n");
    fs.setWriteBudget(-1);
    writeDebugLine(testFlags().debugLogPath, entry);
    EXPECT_EQ(fs.get(testFlags().debugLogPath), std::string("\r\n\r\n") + entry);
}

}  // namespace
