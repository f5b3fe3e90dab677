// SPDX-License-Identifier: GPL-3.0-or-later
#include "link_test_support.h"

#include <cstring>

namespace {

using vantrel::Failure;
using vantrel::Unit;

// Sends the link's requests to a simulated unit on a virtual clock and checks the frames that go
// out, the replies that are taken or refused, and the time each wait takes. The helpers give both
// sides of a check: the card's own sectors as the expected data, a hand-built reply that carries
// the current sequence number, and the fields read back out of a written request. Tests that
// supply their own replies first make the unit drop its own, so that only the hand-built frame or
// noise reaches the receiver.
class Transactions : public LinkFixture {
protected:
    // The sectors of the served card.
    std::vector<uint8_t> cardSectors(uint32_t first, uint32_t count) {
        const auto& img = unit().card();
        // The sectors must lie one after another in the image, since the end is reached by adding
        // count * SECTOR_SIZE to the first one's address. The range has to be within the card;
        // nothing here checks it.
        return std::vector<uint8_t>(img.sector(first), img.sector(first) + count * SECTOR_SIZE);
    }
    // A reply frame as the unit would send it now.
    static std::vector<uint8_t> reply(const std::vector<uint8_t>& payload) {
        // The number is read when this is called, and it moves on with accepted frames, so the
        // reply has to be built just before the request it answers.
        return Unit::replyFrame(static_cast<uint8_t>(testLink().sequence().number()), payload);
    }
    // Low byte first, at offsets 13 and 14: the request for five sectors ends in 05 00 before its
    // two check bytes, which gives 5. Only a sector request is long enough for this.
    uint32_t requestedCount(const std::vector<uint8_t>& w) { return w[13] | w[14] << 8; }
    uint32_t requestedFirst(const std::vector<uint8_t>& w) {
        // The top byte is widened before the shift, because as a promoted int a value of 0x80 or
        // more would be shifted into the sign bit.
        return w[9] | w[10] << 8 | w[11] << 16 | static_cast<uint32_t>(w[12]) << 24;
    }
};

TEST_F(Transactions, RequestBytesWithSequenceOne) {
    struct Case {
        const char* what;
        // A plain function pointer, so the lambdas in the table must not capture; they reach the
        // link through testLink() and the buffer through its static storage.
        int32_t (*run)(LinkExchange&);
        std::vector<uint8_t> bytes;
    };
    static uint8_t buf[REPLY_BUF_SIZE];
    const Case cases[] = {
        {"information block",
         [](LinkExchange& c) {
             int32_t len;
             return zor::toInt(testLink().getInfoBlock(c, buf, len));
         },
         bytesOf({0x3E, 0x02, 0x08, 0x00, 0x01, 0x02, 0xE8, 0x37})},
        {"sector table 1", [](LinkExchange& c) { return zor::toInt(testLink().getSecTab(c, 1, buf)); },
         bytesOf({0x3E, 0x02, 0x0B, 0x00, 0x01, 0x16, 0x01, 0x00, 0x00, 0x36, 0x77})},
        {"five sectors from 0", [](LinkExchange& c) { return zor::toInt(testLink().readSectorChunk(c, 0, 5)); },
         bytesOf({0x3E, 0x02, 0x11, 0x00, 0x01, 0x16, 0x10, 0x06, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05, 0x00, 0x87,
                  0x57})},
    };
    open();
    // More than the three requests below, so each of them stays unanswered.
    unit().dropNextReplies(100);  // no reply
    for (const auto& c : cases) {
        app.link->sequence() = zor::LinkSequence{};  // (a different request after an unanswered one takes the next number)
        size_t before = writes().size();
        EXPECT_EQ(c.run(ctx), LINK_REPLY_IDLE) << c.what;
        // One write per call: these single transactions do not repeat themselves. The repeats are
        // made by readSectorsTest.
        ASSERT_EQ(writes().size(), before + 1) << c.what;
        EXPECT_EQ(writes().back(), c.bytes) << c.what;
        // The sum runs over the whole frame with its own two check bytes at the end, and comes to
        // 0 when they match.
        EXPECT_EQ(crc16(c.bytes.data(), c.bytes.size()), 0) << c.what;
    }
}

// Two limits end a wait: more than 100 ms without a byte, and more than 2000 ms in all. Each byte
// restarts the first but not the second, so one byte at 50 ms ends the wait at 50 + 101 = 151,
// while steady noise runs into 2001. A gap of exactly 100 ms is still within the limit.
TEST_F(Transactions, ReplyWaitLimitsAreExactOnTheVirtualClock) {
    struct Case {
        const char* what;
        std::vector<uint32_t> byteTimes;  // ms after the request, one noise byte each
        int32_t result;
        uint32_t endsAfterMs;
    };
    std::vector<uint32_t> every50, every100;
    // The noise goes on to 3000 ms, past the overall limit, so that it cannot fall idle before
    // that limit is reached.
    for (uint32_t t = 50; t <= 3000; t += 50) every50.push_back(t);
    for (uint32_t t = 100; t <= 3000; t += 100) every100.push_back(t);
    const Case cases[] = {
        {"silence", {}, LINK_REPLY_IDLE, 101},
        {"one byte, then silence", {50}, LINK_REPLY_IDLE, 151},
        {"a byte every 50 ms", every50, LINK_REPLY_LATE, 2001},
        {"a byte every 100 ms is not idle", every100, LINK_REPLY_LATE, 2001},
    };
    open();
    unit().dropNextReplies(100);
    for (const auto& c : cases) {
        for (uint32_t t : c.byteTimes) link->peer().deliverAfter(t, {0x00});
        uint8_t buf[REPLY_BUF_SIZE];
        // Starts at -1 so that the 0 expected below shows that the failed call set it.
        int32_t len = -1;
        uint32_t t0 = clock.tickMs();
        EXPECT_EQ(zor::toInt(testLink().getInfoBlock(ctx, buf, len)), c.result) << c.what;
        EXPECT_EQ(clock.tickMs() - t0, c.endsAfterMs) << c.what;
        EXPECT_EQ(len, 0) << c.what;
        clock.advance(3100);  // let the rest of the noise pass
    }
}

TEST_F(Transactions, InformationBlockFromTheUnit) {
    open();
    const auto& info = unit().card().infoBlock;
    // The filler makes the zeros expected behind the block a result of the read and not of what
    // was there before.
    std::memset(testCard().InfoBlock, 0xEE, sizeof testCard().InfoBlock);
    // The two frames are 59 bytes, 2.36 ms at 40 us each; with the 1 ms answer delay that is 3.36
    // ms, within the 5 allowed below.
    uint64_t t0 = clock.elapsed();
    EXPECT_EQ(zor::toInt(testStore().readInfoBlock(testLink())), LINK_OK);
    ASSERT_EQ(testCard().InfoBlockLen, static_cast<int32_t>(info.size()));
    EXPECT_EQ(std::vector<uint8_t>(testCard().InfoBlock, testCard().InfoBlock + info.size()), info);
    for (size_t i = info.size(); i < sizeof testCard().InfoBlock; ++i) ASSERT_EQ(testCard().InfoBlock[i], 0) << i;
    // Request 8 bytes, 1 ms answer delay, reply 51 bytes, at 40 us a byte.
    EXPECT_LE(clock.elapsed() - t0, 5u);
    // The accepted reply moved the number on from 1.
    EXPECT_EQ(testLink().sequence().number(), 2u);

    // A failed fetch leaves the length 0 and the block as it was.
    unit().dropNextReplies(1);
    EXPECT_EQ(zor::toInt(testStore().readInfoBlock(testLink())), LINK_REPLY_IDLE);
    // Only the length tells that the fetch failed, as the old bytes stay in place; a user of the
    // block has to look at the length first.
    EXPECT_EQ(testCard().InfoBlockLen, 0);
    EXPECT_EQ(std::vector<uint8_t>(testCard().InfoBlock, testCard().InfoBlock + info.size()), info);
}

// A payload must pass its checks before anything is copied. Data of 5 to 560 bytes is taken for a
// table, 1 to 560 for an information block, and a table's stated length must match the bytes that
// came. A refusal returns the same result as silence, so the debug line is what tells some of the
// causes apart; a wrong table number and an empty information block leave none.
TEST_F(Transactions, ReplyChecksAndTheirDebugLines) {
    struct Case {
        const char* what;
        int32_t table;                  // 0: information block request
        std::vector<uint8_t> payload;   // the reply's payload
        const char* line;               // expected debug line, "" for none
        int32_t result;
    };
    // The stated length n and the real number of data bytes are given apart so that they can
    // disagree: n = 100 with 99 bytes makes a payload of 103, and 103 - (100 + 4) is the -1 in the
    // expected line.
    auto secTab = [](int t, uint32_t n, size_t bytes) {
        std::vector<uint8_t> p = {22, static_cast<uint8_t>(t), static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8)};
        p.resize(4 + bytes, 0x5A);
        return p;
    };
    std::vector<uint8_t> bigInfo = {2};
    // One type byte and 561 bytes of data, one more than is taken.
    bigInfo.resize(562, 0x41);
    const Case cases[] = {
        {"table 1 of length 4", 1, secTab(1, 4, 4), "copySecTab min/data_len=4", LINK_REPLY_IDLE},
        {"table 1 of length 561", 1, secTab(1, 561, 561), "copySecTab max/data_len=561", LINK_REPLY_IDLE},
        {"length 100 in 103 bytes", 1, secTab(1, 100, 99), "copySecTab len-(data_len+4)=-1", LINK_REPLY_IDLE},
        {"table 2 while 1 was asked", 1, secTab(2, 104, 104), "", LINK_REPLY_IDLE},
        {"table 2 as asked", 2, secTab(2, 5, 5), "", LINK_OK},
        {"table 1 of 560 bytes", 1, secTab(1, 560, 560), "", LINK_OK},
        {"information block of 561 bytes", 0, bigInfo, "copyInfoBlock max/data_len=561", LINK_REPLY_IDLE},
        {"information block without data", 0, {2}, "", LINK_REPLY_IDLE},
        {"information block of 560 bytes", 0, std::vector<uint8_t>(561, 2), "", LINK_OK},
    };
    open();
    unit().dropNextReplies(100);
    for (const auto& c : cases) {
        size_t before = debugLines().size();
        link->peer().deliverAfter(1, reply(c.payload));
        uint8_t buf[REPLY_BUF_SIZE];
        // Filler that shows both outcomes: a refused reply leaves it, an accepted one overwrites
        // it to the end of the buffer.
        std::memset(buf, 0xEE, sizeof buf);
        int32_t len = -1;
        int32_t rv = c.table ? zor::toInt(testLink().getSecTab(ctx, c.table, buf)) : zor::toInt(testLink().getInfoBlock(ctx, buf, len));
        EXPECT_EQ(rv, c.result) << c.what;
        const auto& lines = debugLines();
        if (*c.line) {
            ASSERT_EQ(lines.size(), before + 1) << c.what;
            EXPECT_EQ(lines.back(), c.line) << c.what;
        } else {
            EXPECT_EQ(lines.size(), before) << c.what;
        }
        if (rv == LINK_OK) {
            // The data follows four bytes in a table reply (type, table, two of length) and one
            // byte in an information block reply.
            size_t n = c.payload.size() - (c.table ? 4 : 1);
            EXPECT_EQ(std::vector<uint8_t>(buf, buf + n),
                      std::vector<uint8_t>(c.payload.end() - static_cast<long>(n), c.payload.end()))
                << c.what;
            for (size_t i = n; i < REPLY_BUF_SIZE; ++i) ASSERT_EQ(buf[i], 0) << c.what;
            if (!c.table) {
                EXPECT_EQ(len, static_cast<int32_t>(n));
            }
        } else {
            EXPECT_EQ(buf[0], 0xEE) << c.what;  // a refused reply writes nothing
        }
    }
}

// The first line gives the length, capped at 520. Above 16 bytes a line with the first 16 as text
// follows, then one line for each complete group of three. Length 18 leaves two bytes over and
// stays at 2 lines, 19 completes a group and makes 3, and 560 counts as 520: 1 + 1 + (520 - 16) /
// 3 = 170.
TEST_F(Transactions, ShowInfoBlockLines) {
    struct Case {
        int32_t len;
        size_t lines;
    };
    const Case cases[] = {{0, 1}, {1, 1}, {16, 1}, {17, 2}, {18, 2}, {19, 3}, {22, 4}, {560, 170}};
    for (const auto& c : cases) {
        window.lines.clear();
        for (int i = 0; i < 560; ++i) testCard().InfoBlock[i] = static_cast<uint8_t>('A' + i % 26);
        testCard().InfoBlockLen = c.len;
        testStore().showInfoBlock();
        const auto& lines = debugLines();
        ASSERT_EQ(lines.size(), c.lines) << c.len;
        EXPECT_EQ(lines[0], "InfoBlockLen=" + std::to_string(c.len > 520 ? 520 : c.len));
        if (c.lines > 1) {
            EXPECT_EQ(lines[1], "ABCDEFGHIJKLMNOP");
        }
        if (c.lines > 2) {
            EXPECT_EQ(lines[2], "Q=0x5352");  // 'Q', then 'R' 'S' as 0x5352
        }
    }

    // Text cut at its first zero byte; a group's value in upper-case hex.
    window.lines.clear();
    // Sixteen bytes of text, with the x's behind the zero that must not show, then two groups of
    // three whose values have the low byte first: 0x34, 0x12 reads as 0x1234.
    const uint8_t block[] = {'V', 'T', '-', '2', 0, 'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x',
                             'V', 0x34, 0x12, 'b', 0xCD, 0xAB};
    std::memcpy(testCard().InfoBlock, block, sizeof block);
    testCard().InfoBlockLen = sizeof block;
    testStore().showInfoBlock();
    EXPECT_EQ(debugLines(), (std::vector<std::string>{"InfoBlockLen=22", "VT-2", "V=0x1234", "b=0xABCD"}));
}

TEST_F(Transactions, SectorReadInRequestsOfFiveWithProgress) {
    open();
    pumpWindow();
    std::vector<uint8_t> dest(12 * SECTOR_SIZE);
    EXPECT_EQ(zor::toInt(testLink().readSectorsTest(ctx, 100, 12, dest.data())), LINK_OK);
    // Progress reaches the window through the loop, so what is pending has to run before the list
    // is compared.
    loop.processPending();
    ASSERT_EQ(writes().size(), 3u);
    const uint32_t firsts[] = {100, 105, 110}, counts[] = {5, 5, 2};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(requestedFirst(writes()[i]), firsts[i]);
        EXPECT_EQ(requestedCount(writes()[i]), counts[i]);
    }
    // Percentages are rounded up: 5 of 12 is 41.7 and 10 of 12 is 83.3, shown as 42 and 84.
    EXPECT_EQ(progress, (std::vector<std::string>{"42 %", "84 %", "100 %"}));
    EXPECT_EQ(dest, cardSectors(100, 12));

    // Nothing to read: no request, no progress.
    progress.clear();
    // With a count of 0 the destination is not needed and may be null.
    EXPECT_EQ(zor::toInt(testLink().readSectorsTest(ctx, 0, 0, nullptr)), LINK_OK);
    loop.processPending();
    EXPECT_EQ(writes().size(), 3u);
    EXPECT_TRUE(progress.empty());
}

TEST_F(Transactions, SixAttemptsPerRequest) {
    open();
    // Five lost replies then an answer, twice: each request gets its own six attempts.
    std::vector<bool> plan;
    for (int r = 0; r < 2; ++r) {
        // In the plan true loses a reply and false lets it through, so each request succeeds on
        // its sixth and last attempt: 2 * 6 = 12 writes.
        plan.insert(plan.end(), 5, true);
        plan.push_back(false);
    }
    unit().planReplies(plan);
    std::vector<uint8_t> dest(10 * SECTOR_SIZE);
    EXPECT_EQ(zor::toInt(testLink().readSectorsTest(ctx, 40, 10, dest.data())), LINK_OK);
    EXPECT_EQ(writes().size(), 12u);
    EXPECT_EQ(dest, cardSectors(40, 10));

    // One good request, then six lost replies: 4, with the first sectors kept
    // and nothing written behind them.
    serial().writes.clear();
    plan.assign(1, false);
    plan.insert(plan.end(), 6, true);
    unit().planReplies(plan);
    std::fill(dest.begin(), dest.end(), 0xEE);
    uint32_t t0 = clock.tickMs();
    EXPECT_EQ(zor::toInt(testLink().readSectorsTest(ctx, 40, 10, dest.data())), LINK_READ_GAVE_UP);
    // One write for the request that was answered and six for the one that was not.
    EXPECT_EQ(serial().writes.size(), 7u);
    // Sectors are stored request by request, so a read that gives up leaves the finished requests
    // in the destination.
    EXPECT_EQ(std::vector<uint8_t>(dest.begin(), dest.begin() + 5 * SECTOR_SIZE), cardSectors(40, 5));
    for (size_t i = 5 * SECTOR_SIZE; i < dest.size(); ++i) ASSERT_EQ(dest[i], 0xEE) << i;
    EXPECT_GE(clock.tickMs() - t0, 6u * 101u);  // six idle limits
}

TEST_F(Transactions, ShortSectorRepliesAreFailedAttempts) {
    // A card of 4 sectors answers a request for 5 with 4: the same request is
    // repeated until the attempts run out.
    vantrel::CardImage small;
    small.sectors.assign(4 * SECTOR_SIZE, 0x77);
    useCard(small);
    open();
    std::vector<uint8_t> dest(5 * SECTOR_SIZE, 0xEE);
    EXPECT_EQ(zor::toInt(testLink().readSectorsTest(ctx, 0, 5, dest.data())), LINK_READ_GAVE_UP);
    ASSERT_EQ(writes().size(), 6u);
    // The same sectors are asked for each time; the sequence byte moves on
    // with every frame the receiver accepted.
    for (const auto& w : writes()) {
        EXPECT_EQ(requestedFirst(w), 0u);
        EXPECT_EQ(requestedCount(w), 5u);
    }
    // Not even the four sectors that did arrive are copied; a reply counts in full or not at all.
    EXPECT_EQ(dest[0], 0xEE);
    EXPECT_TRUE(debugLines().empty());

    // A reply whose length does not fit its sector count is reported.
    useCard(vantrel::demoCard().image);
    open();
    // Only the hand-built reply below arrives, and only for the first attempt; the other five meet
    // silence. That is why a single debug line is expected.
    unit().dropNextReplies(100);
    std::vector<uint8_t> payload = {22, 16, 0, 0, 0, 0, 1, 0, 1, 0};
    // Ten bytes of header and one byte less than the single sector they announce, which gives the
    // -1 in the debug line.
    payload.resize(payload.size() + SECTOR_SIZE - 1, 0x11);
    link->peer().deliverAfter(1, reply(payload));
    EXPECT_EQ(zor::toInt(testLink().readSectorsTest(ctx, 0, 1, dest.data())), LINK_READ_GAVE_UP);
    EXPECT_EQ(debugLines(), std::vector<std::string>{"readSectorsTest len-(scnt*SECTOR_SIZE+10)=-1"});
}

// Each failure mode of the simulated unit against the transaction that must
// survive it or report it.
TEST_F(Transactions, FailureModes) {
    enum Op { Info, SecTab, Sectors };
    struct Case {
        Failure mode;
        double rate;
        Op op;
        int32_t result;
    };
    const Case cases[] = {
        {Failure::DropReply, 1.0, Info, LINK_REPLY_IDLE},
        {Failure::DropReply, 1.0, Sectors, LINK_READ_GAVE_UP},
        {Failure::DropReply, 0.3, Sectors, LINK_OK},
        {Failure::DropFirstReply, 1.0, SecTab, LINK_REPLY_IDLE},
        {Failure::DropFirstReply, 1.0, Sectors, LINK_OK},
        {Failure::FlipByte, 1.0, Info, LINK_REPLY_IDLE},
        {Failure::FlipByte, 0.3, Sectors, LINK_OK},
        {Failure::WrongSequence, 1.0, SecTab, LINK_REPLY_IDLE},
        {Failure::WrongSequence, 0.3, Sectors, LINK_OK},
        {Failure::CutShort, 1.0, Info, LINK_REPLY_IDLE},
        {Failure::CutShort, 0.2, Sectors, LINK_OK},
        {Failure::GarbageBefore, 1.0, Info, LINK_OK},
        {Failure::GarbageBefore, 1.0, SecTab, LINK_OK},
        {Failure::GarbageBefore, 1.0, Sectors, LINK_OK},
        {Failure::FallSilent, 1.0, Info, LINK_REPLY_IDLE},
        {Failure::FallSilent, 1.0, Sectors, LINK_READ_GAVE_UP},
        {Failure::TrickleSlow, 1.0, Info, LINK_REPLY_IDLE},
        {Failure::TrickleSlow, 1.0, SecTab, LINK_REPLY_IDLE},
        {Failure::TrickleLong, 1.0, Info, LINK_REPLY_LATE},
        {Failure::TrickleLong, 1.0, Sectors, LINK_READ_GAVE_UP},
    };
    const auto& card = vantrel::demoCard().image;
    // Forty sectors make eight requests of five, each with its own six attempts, which gives the
    // modes with a rate below 1 several chances to strike.
    const uint32_t first = 64, count = 40;
    for (const auto& c : cases) {
        const char* name = "?";
        // The name is only for the trace of a failed check; a mode that is not in the table shows
        // as "?".
        for (int k = 0; k < vantrel::FAILURE_COUNT; ++k)
            if (vantrel::FAILURES[k].mode == c.mode) name = vantrel::FAILURES[k].name;
        SCOPED_TRACE(std::string(name) + " at " + std::to_string(c.rate));
        useCard(card, {vantrel::DEFAULT_ANSWER_DELAY_US, {c.mode, c.rate, 7}});
        open();
        initLinkCtx(ctx);
        uint8_t buf[REPLY_BUF_SIZE];
        int32_t len = 0;
        std::vector<uint8_t> dest(count * SECTOR_SIZE);
        switch (c.op) {
        case Info:
            EXPECT_EQ(zor::toInt(testLink().getInfoBlock(ctx, buf, len)), c.result);
            if (c.result == LINK_OK) {
                EXPECT_EQ(std::vector<uint8_t>(buf, buf + len), card.infoBlock);
            }
            break;
        case SecTab:
            EXPECT_EQ(zor::toInt(testLink().getSecTab(ctx, 1, buf)), c.result);
            if (c.result == LINK_OK) {
                EXPECT_EQ(std::vector<uint8_t>(buf, buf + card.secTab1.size()), card.secTab1);
            }
            if (c.mode == Failure::WrongSequence) {
                // A reply with the wrong number is not accepted, so it must not move the sequence
                // on.
                EXPECT_EQ(testLink().sequence().number(), 1u);
            }
            break;
        case Sectors:
            EXPECT_EQ(zor::toInt(testLink().readSectorsTest(ctx, first, count, dest.data())), c.result);
            if (c.result == LINK_OK) {
                EXPECT_EQ(dest, cardSectors(first, count));
            }
            if (c.result == LINK_OK && c.rate < 1.0) {
                // Makes sure the failure struck at least once; otherwise a read that met no
                // trouble would pass as one that survived it.
                EXPECT_GT(unit().stats().failures, 0u);
            }
            break;
        }
        clock.advance(5000);  // what a spoiled reply still sends passes before the next case
    }
}

}  // namespace
