// SPDX-License-Identifier: GPL-3.0-or-later
#include "telemetry/item_stream.h"

#include "platform/status_channel.h"
#include "telemetry/decoder.h"
#include "telemetry/diag_log.h"
#include "telemetry/runtime_flags.h"
#include "telemetry/text_append.h"

#include <cstdio>
#include <cstring>

namespace {

const ItemHandling ITEM_HANDLING[] = {
    {SRC_RF_TELEMETRY, ItemText::None, nullptr, true},
    {SRC_RF_LCD, ItemText::Lcd, "\r\nRF LCD:", false},
    {SRC_EXT_TELEMETRY, ItemText::None, nullptr, true},
    {SRC_EXT_LCD, ItemText::Lcd, "\r\nExt LCD:", false},
    {SRC_PPM, ItemText::Ppm, "\r\nPPM:", false},
    {SRC_RF_STATUS, ItemText::Hex, "\r\nRF status:", true},
    {SRC_RF_TEST, ItemText::Hex, "\r\nRF test:", true},
    {SRC_VT_STATUS, ItemText::Hex, "\r\nVT status:", true},
};

// Body byte i, or 0 past the body's end (a PPM body whose values run past it).
uint8_t bodyByte(const ItemFrame& f, int32_t i) { return i < itemBodyLength(f) ? itemBody(f)[i] : 0; }

}  // namespace

ItemByte putItemByte(ItemFrame& f, uint8_t byte) {
    if (f.count >= ITEM_FRAME_BUF_SIZE) {
        f.count = 0;
        return ItemByte::BufferFull;
    }
    f.buf[f.count++] = byte;
    if (f.count == 1) {
        if (byte == ITEM_START || byte == ITEM_START_ALT) return ItemByte::Taken;
        f.count = 0;
        return ItemByte::Dropped;
    }
    if (f.count == 2) return ItemByte::Taken;
    return f.count == f.buf[2] ? ItemByte::FrameDone : ItemByte::Taken;
}

int32_t itemBodyLength(const ItemFrame& f) { return f.count < ITEM_FRAMING ? 0 : f.count - ITEM_FRAMING; }

uint8_t itemSource(const ItemFrame& f) { return f.count < ITEM_FRAMING ? 0 : f.buf[3]; }

const uint8_t* itemBody(const ItemFrame& f) { return f.buf + 4; }

uint32_t itemTimestamp(const ItemFrame& f) {
    if (f.count < ITEM_FRAMING) return 0;
    const uint8_t* t = f.buf + f.count - 4;
    return t[0] | static_cast<uint32_t>(t[1]) << 8 | static_cast<uint32_t>(t[2]) << 16 |
           static_cast<uint32_t>(t[3]) << 24;
}

// A whole frame fits hexDump's count.
static_assert(ITEM_FRAME_BUF_SIZE <= static_cast<int32_t>(HEX_DUMP_MAX_BYTES));

int32_t itemHexText(char* out, const ItemFrame& f, int32_t limit) {
    // Three characters a byte while the text is shorter than limit - 16: at
    // most ceil((limit - 16) / 3) bytes.
    const int32_t room = limit > 16 ? (limit - 16 + 2) / 3 : 0;
    int32_t count = f.count < room ? f.count : room;
    if (count < 0) count = 0;
    hexDump(out, static_cast<size_t>(count), f.buf);
    return 3 * count;
}

int32_t lcdText(char* out, const ItemFrame& f) {
    const int32_t n = itemBodyLength(f) < ITEM_TEXT_SIZE - 1 ? itemBodyLength(f) : ITEM_TEXT_SIZE - 1;
    const uint8_t* body = itemBody(f);
    for (int32_t i = 0; i < n; ++i) out[i] = body[i] < 0x20 ? ' ' : static_cast<char>(body[i]);
    out[n] = '\0';
    return n;
}

int32_t ppmText(const ItemFrame& f, char* out) {
    const int32_t bodyLen = itemBodyLength(f);
    const uint8_t head = bodyByte(f, 0);
    size_t len = 0;
    out[0] = '\0';
    if ((head >> 4) != 2) len = appendFormatted(out, len, ITEM_TEXT_SIZE, " CntError1");
    if ((head & 0x0F) + 2 != (bodyLen - 1) / 2) len = appendFormatted(out, len, ITEM_TEXT_SIZE, " CntError2");
    for (int32_t c = 1; c < bodyLen; c += 2) {
        if (len >= static_cast<size_t>(PPM_TEXT_LIMIT)) break;
        uint32_t v = bodyByte(f, c) | static_cast<uint32_t>(bodyByte(f, c + 1)) << 8;
        len = appendFormatted(out, len, ITEM_TEXT_SIZE, " %.4f", v / 8000.0);
    }
    return static_cast<int32_t>(len);
}

const ItemHandling* itemHandling(uint8_t source) {
    for (const ItemHandling& h : ITEM_HANDLING)
        if (h.source == source) return &h;
    return nullptr;
}

namespace {

// The frame's text to DBG.LOG: "ItemSource=0x%02X" for a source without an
// entry, else the entry's head and its text (a PPM frame's hex first).
void writeItemDebug(const ItemFrame& f, const ItemHandling* h, uint8_t source, const std::string& path) {
    auto appendDebug = [&path](const char* piece) { appendTextToFile(piece, path); };
    char text[ITEM_TEXT_SIZE];
    if (!h) {
        snprintf(text, sizeof text, "ItemSource=0x%02X", source);
        appendDebug("\r\n");
        appendDebug(text);
        return;
    }
    switch (h->text) {
    case ItemText::None:
        return;
    case ItemText::Lcd:
        lcdText(text, f);
        break;
    case ItemText::Ppm: {
        char hex[ITEM_TEXT_SIZE];
        ppmText(f, text);
        itemHexText(hex, f, ITEM_PPM_HEX_LIMIT);
        appendDebug("\r\n");
        appendDebug(hex);
        break;
    }
    case ItemText::Hex:
        itemHexText(text, f, ITEM_HEX_LIMIT);
        break;
    }
    appendDebug(h->head);
    appendDebug(text);
}

}  // namespace

void handleItemFrame(const ItemFrame& f, MxMessage& state, const zor::DecodeEnv& env, zor::TelemetrySink& sink) {
    const bool debugOn = env.debugOn();
    const uint8_t source = itemSource(f);
    const ItemHandling* h = f.count < ITEM_FRAMING ? nullptr : itemHandling(source);
    // The texts are made only for DBG.LOG.
    if (debugOn) writeItemDebug(f, h, source, env.flags->debugLogPath);
    if (h && h->decode) decodeTelemetryMessage(itemBody(f), itemBodyLength(f), itemTimestamp(f), false, state, env, sink);
}

ItemWalker::ItemWalker(const zor::DecodeEnv& env, zor::TelemetrySink& sink)
    : env_(std::make_unique<zor::DecodeEnv>(env)), sink_(sink), state_(std::make_unique<MxMessage>()) {
    frame_.count = 0;
    std::memset(state_.get(), 0, sizeof *state_);
}

ItemWalker::~ItemWalker() = default;

void ItemWalker::feed(const uint8_t* bytes, size_t len) {
    for (size_t j = 0; j < len; ++j) {
        const ItemByte r = putItemByte(frame_, bytes[j]);
        if (r == ItemByte::Taken) continue;
        if (r == ItemByte::FrameDone) handleItemFrame(frame_, *state_, *env_, sink_);
        frame_.count = 0;
    }
}

WalkResult walkItem(const uint8_t* bytes, uint32_t len, const zor::DecodeEnv& env, zor::TelemetrySink& sink,
                    const std::function<bool()>& keepGoing) {
    ItemFrame frame;
    frame.count = 0;
    MxMessage state;
    std::memset(&state, 0, sizeof state);
    PercentProgress percent;
    // A byte only taken into the frame has no effect beyond it, so keepGoing
    // is asked where something happens (before a frame is handled or a byte
    // dropped) and once at an end inside a frame, not once a byte.
    for (uint32_t j = 0; j < len; ++j) {
        const ItemByte r = putItemByte(frame, bytes[j]);
        if (r == ItemByte::Taken) continue;
        if (!keepGoing()) return WalkResult::Stopped;
        percent.post(static_cast<int32_t>(100 * (static_cast<uint64_t>(j) + 1) / len));
        if (r == ItemByte::FrameDone) handleItemFrame(frame, state, env, sink);
        frame.count = 0;
    }
    // Bytes left in the frame were taken since keepGoing was last asked.
    return frame.count == 0 || keepGoing() ? WalkResult::Walked : WalkResult::Stopped;
}
