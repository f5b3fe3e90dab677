// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/link_frame.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Appends the CRC low byte first. In that order, crc16 over the whole frame, CRC included, comes
// to 0, which InformationBlockRequest checks on a built request.
Bytes withCrc(Bytes f) {
    uint16_t crc = crc16(f.data(), f.size());
    f.push_back(static_cast<uint8_t>(crc & 0xFF));
    f.push_back(static_cast<uint8_t>(crc >> 8));
    return f;
}

// A type-2 reply frame from the unit with the given sequence and payload.
Bytes reply(uint8_t seq, const Bytes& payload) {
    // The announced length covers the whole frame: five bytes of header (start, type, two length
    // bytes, sequence), the payload and two CRC bytes. A payload of 3 gives 10, sent as 0x0A 0x00.
    uint32_t n = static_cast<uint32_t>(payload.size()) + 7;
    Bytes f = {FRAME_START_RX, 2, static_cast<uint8_t>(n & 0xFF), static_cast<uint8_t>(n >> 8), seq};
    f.insert(f.end(), payload.begin(), payload.end());
    return withCrc(f);
}

class LinkFrame : public ::testing::Test {
protected:
    void SetUp() override {
        ctx = std::make_unique<LinkExchange>();
        initLinkCtx(*ctx);
    }
    // Feeds bytes and returns the states that were not RxState::Collecting.
    std::vector<RxState> feed(const Bytes& bytes) {
        std::vector<RxState> ends;
        for (uint8_t b : bytes) {
            RxState s = rxAddByte(seq, *ctx, b);
            // Checked after each byte, so every test that feeds a stream also proves that the
            // receiver never holds more than the longest frame.
            EXPECT_LE(ctx->rxCount, LINK_FRAME_MAX);
            if (s != RxState::Collecting) ends.push_back(s);
        }
        return ends;
    }
    std::unique_ptr<LinkExchange> ctx;
    zor::LinkSequence seq;  // fresh for each test: number 1, no request built
};

TEST(Crc16, CheckValues) {
    struct Case {
        const char* text;
        uint16_t crc;
    };
    const Case cases[] = {{"123456789", 0x2189}, {"abc", 0x58E9}, {"", 0x0000}};
    for (const auto& c : cases)
        EXPECT_EQ(crc16(reinterpret_cast<const uint8_t*>(c.text), strlen(c.text)), c.crc) << c.text;
    // The whole-run form agrees with the byte-at-a-time update for every byte
    // value after every CRC so far.
    std::vector<uint8_t> run;
    // Since 7 is odd, i * 7 runs through all 256 byte values in each block of 256, and i >> 8
    // shifts the pattern by one from block to block.
    for (int i = 0; i < 4096; ++i) run.push_back(static_cast<uint8_t>(i * 7 + (i >> 8)));
    uint16_t crc = 0;
    for (size_t n = 0; n < run.size(); ++n) {
        // At this point crc covers the first n bytes only; run[n] is added afterwards. The first
        // pass therefore checks that an empty run gives 0.
        EXPECT_EQ(crc16(run.data(), n), crc) << n;
        crc = crc16Update(crc, run[n]);
    }
}

TEST_F(LinkFrame, InformationBlockRequest) {
    buildRequest(seq, *ctx, 2, nullptr, 0);
    // The length 0x0008 and the CRC 0x37E8 both go out low byte first. The fifth byte is the
    // sequence number 1 of a fresh LinkSequence.
    EXPECT_EQ(Bytes(ctx->txFrame, ctx->txFrame + ctx->txLen), (Bytes{0x3E, 0x02, 0x08, 0x00, 0x01, 0x02, 0xE8, 0x37}));
    EXPECT_EQ(crc16(ctx->txFrame, ctx->txLen), 0);
}

TEST_F(LinkFrame, FrameAfterGarbageIsFound) {
    // Holds two false starts, 0x3C followed by 0x07 and by 0x03, neither of them a frame type.
    // They must be dropped without an error state, as FrameOk is the only state expected from the
    // whole stream.
    Bytes stream = {0x00, 0x3C, 0x07, 0x3E, 0x05, 0xFF, 0x3C, 0x03, 0x11, 0x22};
    Bytes f = reply(1, {2, 0xAA, 0xBB});
    stream.insert(stream.end(), f.begin(), f.end());
    EXPECT_EQ(feed(stream), std::vector<RxState>{RxState::FrameOk});
    ASSERT_EQ(rxPayloadLen(*ctx), 3);
    EXPECT_EQ(Bytes(rxPayload(*ctx), rxPayload(*ctx) + 3), (Bytes{2, 0xAA, 0xBB}));
    EXPECT_EQ(seq.number(), 2u);
}

TEST_F(LinkFrame, AnnouncedLengths) {
    struct Case {
        uint32_t announced;
        bool collected;  // the receiver keeps collecting to the end
    };
    // Both edges of the accepted range, 6 to 10260, each with its nearest refused neighbour.
    const Case cases[] = {{5, false}, {6, true}, {10260, true}, {10261, false}};
    for (const auto& c : cases) {
        initLinkCtx(*ctx);
        Bytes head = {FRAME_START_RX, 2, static_cast<uint8_t>(c.announced & 0xFF), static_cast<uint8_t>(c.announced >> 8), 1, 22};
        // The returned states are not checked here, because with 6 announced these six bytes are
        // already the whole frame. The counters below tell whether the length was accepted.
        feed(head);
        if (c.collected) {
            EXPECT_EQ(ctx->rxCount, 6u) << c.announced;
            EXPECT_EQ(ctx->rxExpected, c.announced);
        } else {
            EXPECT_EQ(ctx->rxCount, 0u) << c.announced;  // all six held bytes are dropped
        }
    }
}

TEST_F(LinkFrame, LongestFrameIsCollectedWhole) {
    // The 7 bytes of header and CRC bring the frame to exactly LINK_FRAME_MAX, so a limit that is
    // one too small would fail here.
    Bytes payload(LINK_FRAME_MAX - 7, 0x5A);
    payload[0] = 22;
    Bytes f = reply(1, payload);
    ASSERT_EQ(f.size(), LINK_FRAME_MAX);
    EXPECT_EQ(feed(f), std::vector<RxState>{RxState::FrameOk});
    EXPECT_EQ(rxPayloadLen(*ctx), static_cast<int32_t>(LINK_FRAME_MAX - 7));
}

TEST_F(LinkFrame, SequenceAndCrcErrorsLeaveTheSequenceAlone) {
    seq.setNumber(2);
    EXPECT_EQ(feed(reply(3, {2})), std::vector<RxState>{RxState::SeqError});
    EXPECT_EQ(seq.number(), 2u);
    EXPECT_EQ(rxPayload(*ctx), nullptr);
    Bytes bad = reply(2, {2, 1});
    // Index 6 is the second payload byte, after the five header bytes and the command. The
    // sequence number still matches, so only the CRC can fail.
    bad[6] ^= 0x40;
    EXPECT_EQ(feed(bad), std::vector<RxState>{RxState::CrcError});
    EXPECT_EQ(seq.number(), 2u);
    // The receiver needs no reset after an error: the next good frame with the expected number is
    // accepted, and only then does the sequence move on.
    EXPECT_EQ(feed(reply(2, {2})), std::vector<RxState>{RxState::FrameOk});
    EXPECT_EQ(seq.number(), 3u);
}

TEST_F(LinkFrame, SequenceWrapsFrom15To1) {
    // Number 15 is still valid in a frame; the one after it is 1, so 0 is skipped.
    seq.setNumber(15);
    feed(reply(15, {2}));
    EXPECT_EQ(seq.number(), 1u);
    buildRequest(seq, *ctx, 2, nullptr, 0);
    EXPECT_EQ(ctx->txFrame[4], 1);
    seq.setNumber(0);  // outside 1..14: the next is 1 as well
    seq.advance();
    EXPECT_EQ(seq.number(), 1u);
}

TEST_F(LinkFrame, TypeOneFramesAreAcceptedWhateverTheirFourthByte) {
    struct Case {
        Bytes body;  // without CRC
        int32_t payloadLen;
    };
    // Type-1 frames have a single length byte, again counting the whole frame, and no sequence
    // byte. The payload starts at index 3, so its length is the announced one less 5: 6 gives 1
    // and 9 gives 4.
    const Case cases[] = {
        {{FRAME_START_RX, 1, 6, 0x77}, 1},
        {{FRAME_START_RX, 1, 9, 0xEE, 1, 2, 3}, 4},
    };
    for (const auto& c : cases) {
        uint32_t before = seq.number();
        EXPECT_EQ(feed(withCrc(c.body)), std::vector<RxState>{RxState::FrameOk});
        EXPECT_EQ(rxPayloadLen(*ctx), c.payloadLen);
        EXPECT_EQ(rxPayload(*ctx)[0], c.body[3]);
        // Although the frame carries no number to compare, accepting it still advances the
        // sequence.
        EXPECT_EQ(seq.number(), before + 1);
    }
}

TEST_F(LinkFrame, PayloadIsValidUntilTheNextByte) {
    feed(reply(1, {2}));  // the smallest type-2 frame: payload is the command alone
    EXPECT_EQ(rxPayloadLen(*ctx), 1);
    ASSERT_NE(rxPayload(*ctx), nullptr);
    // The new byte starts the next frame in the same context, so a caller must be done with the
    // payload, or have copied it, before feeding more.
    rxAddByte(seq, *ctx, 0x3C);
    EXPECT_EQ(rxPayload(*ctx), nullptr);
    EXPECT_EQ(rxPayloadLen(*ctx), 0);
    EXPECT_EQ(ctx->rxCount, 1u);
}

TEST_F(LinkFrame, StaysInsideItsFrameOnAnyStream) {
    // A pseudo-random stream rich in start and type bytes.
    uint32_t x = 12345;
    Bytes stream;
    for (int i = 0; i < 200000; ++i) {
        // Unsigned arithmetic wraps modulo 2^32, and the seed is fixed, so a failure repeats with
        // the same bytes.
        x = x * 1103515245u + 12345u;
        uint8_t b = static_cast<uint8_t>(x >> 16);
        // The two low bits choose: 0 gives a start byte, 1 gives type 1 or 2 by the top bit, and
        // the rest pass unchanged. About a quarter of the stream is start bytes, so many false
        // frames get past the first checks.
        stream.push_back((b & 3) == 0 ? 0x3C : (b & 3) == 1 ? static_cast<uint8_t>(1 + (b >> 7)) : b);
    }
    feed(stream);  // feed() checks the bound after every byte
    SUCCEED();
}

}  // namespace
