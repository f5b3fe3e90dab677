// SPDX-License-Identifier: GPL-3.0-or-later
// The real-time stream on any bytes: the stream receiver (takeByte) fed a
// byte stream in which the input's frames travel with a good CRC-16 (so the
// typed blocks behind it are reached) or as they are, and the block walker
// (procDataBlocks) and the decoder behind it on the input as one frame.
//
// What must hold: the receiver stays inside its 260 bytes and gives only its
// five results; the walker never reads past the frame.
//
// Input: chunks of control byte, length, bytes. Control bit 0: wrap the bytes
// in a stream frame of a good CRC (bits 1-2 choose kind 48, 16, 21 or the
// first byte); otherwise the bytes go as they are.
#include "fuzz_support.h"

#include "telemetry/realtime_stream.h"
#include "telemetry/diag_log.h"
#include "vantrel/live_stream.h"

namespace {

std::vector<uint8_t> streamOf(fuzzing::Input& in) {
    std::vector<uint8_t> out;
    while (!in.empty()) {
        uint8_t ctrl = in.u8();
        std::vector<uint8_t> b = in.bytes(in.u8());
        if (!(ctrl & 1)) {
            out.insert(out.end(), b.begin(), b.end());
            continue;
        }
        static const uint8_t kinds[] = {STREAM_KIND_BLOCKS, STREAM_KIND_16, STREAM_KIND_21, 0};
        uint8_t kind = kinds[(ctrl >> 1) & 3];
        if (kind == 0) kind = b.empty() ? 99 : b[0];
        if (b.size() > 255 - 8) b.resize(255 - 8);
        std::vector<uint8_t> f = vantrel::streamFrame(kind, b, ctrl);
        out.insert(out.end(), f.begin(), f.end());
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzing::Process& proc = fuzzing::process();
    proc.begin();
    testFlags().setLogFolder(testSettings().dataFolder());
    testFlags().saveDebugFile.store(size > 0 && (data[0] & 0x80) ? 1 : 0);
    zor::RealTimeStream& rt = testRealTime();  // fresh with the input's context
    const zor::DecodeEnv env = testDecodeEnv();
    fuzzing::Input in(data, size);
    std::vector<uint8_t> stream = streamOf(in);
    for (uint8_t b : stream) {
        using zor::StreamResult;
        const StreamResult r = rt.takeByte(b, env, fuzzing::viewerWriter());
        HOLDS(r == StreamResult::ByteTaken || r == StreamResult::FrameOk || r == StreamResult::ShortLength ||
              r == StreamResult::CrcError || r == StreamResult::OtherKind);
        HOLDS(rt.pendingBytes() <= STREAM_BUF_SIZE);
    }
    // The input as one frame for the walker; the fuzzer's buffer (and the
    // replayer's) is exactly the input's size, so a read past it is caught.
    rt.procDataBlocks(data, static_cast<uint32_t>(size), env, fuzzing::viewerWriter());
    proc.settle();
    return 0;
}
