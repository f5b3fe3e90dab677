// SPDX-License-Identifier: GPL-3.0-or-later
// The real-time stream: while the pilot flies, the unit forwards the
// telemetry it receives as stream frames. The receiver cuts the bytes into
// frames, splits data frames into typed blocks and hands each telemetry
// block, stamped with a millisecond time, to the decoder, which reports it to
// a telemetry sink.
//
// Stream frame (unit to tool):
//     '<', 2, length n (9..255), 2 bytes not examined, kind, data, CRC-16 of
//     bytes 0..n-3 (low byte first)
// Kind 48 carries typed blocks: kind (1 byte), length L (2 bytes), L bytes;
// 'A', 'B' and 'G' blocks hold one telemetry message behind its line byte.
// Kinds 16 and 21 are taken as good frames and not looked into.
#pragma once
#include <cstdint>

namespace zor {
class TelemetrySink;
}

constexpr uint32_t STREAM_BUF_SIZE = 260;
constexpr uint32_t RT_FRAME_COUNT_MAX = 9999;
constexpr uint8_t STREAM_KIND_16 = 16;
constexpr uint8_t STREAM_KIND_21 = 21;
constexpr uint8_t STREAM_KIND_BLOCKS = 48;

// The stream receiver, separate from the request/response receiver.
struct StreamReceiver {
    uint8_t streamBuf[STREAM_BUF_SIZE];
    uint32_t streamCount;
};

namespace zor {

struct DecodeEnv;

// What the stream receiver did with a byte. The numbers show in the real-time
// job's debug line ("rv=4").
enum class StreamResult : int32_t {
    ByteTaken = 0,    // frame not complete, or a byte skipped before a frame
    FrameOk = 1,      // a good frame was handled
    ShortLength = 2,  // length byte 8 or less: frame dropped
    CrcError = 4,     // frame dropped
    OtherKind = 5,    // a good frame of a kind not handled, dropped
};
constexpr int32_t toInt(StreamResult r) { return static_cast<int32_t>(r); }

// The stream's state for the program run, across RealTime jobs: the receiver,
// the progress count of good frames (1..9999, cycling) and the tick from which
// time stamps count (taken one millisecond before the first block of the run).
// The application context owns one; a test builds its own.
class RealTimeStream {
public:
    // Takes one byte of the stream (results above); the blocks of a good frame
    // are decoded with env and go to sink.
    StreamResult takeByte(uint8_t b, const DecodeEnv& env, TelemetrySink& sink);
    // Walks the typed blocks of a kind-48 frame of n bytes.
    void procDataBlocks(const uint8_t* frame, uint32_t n, const DecodeEnv& env, TelemetrySink& sink);
    // Stamps one block and decodes it.
    void passToDecoder(const uint8_t* data, uint32_t len, const DecodeEnv& env, TelemetrySink& sink);

    // Counts one more good frame; the count after it.
    uint32_t countFrame();
    uint32_t frameCount() const { return frameCount_; }
    // Bytes of the frame being received.
    uint32_t pendingBytes() const { return rx_.streamCount; }

private:
    StreamReceiver rx_{};
    uint32_t frameCount_ = 0;
    uint32_t firstTick_ = 0;
    bool firstTickTaken_ = false;
};

}  // namespace zor
