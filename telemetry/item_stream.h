// SPDX-License-Identifier: GPL-3.0-or-later
// A recorded telemetry item cut into its frames and exported to the viewer.
//
// Item frame (little-endian):
//     start mark 0xF0 or 0xDF, one byte not interpreted, frame length (all
//     bytes, these eight of framing included), ItemSource, body, time stamp
//     (4 bytes, the last of the frame)
// Telemetry and status frames go to the decoder and so to a telemetry sink;
// display, PPM and status frames give text for DBG.LOG while "save debug file"
// is ticked.
#pragma once
#include <cstdint>
#include <cstddef>
#include <functional>
#include <memory>

struct MxMessage;
namespace zor {
class TelemetrySink;
struct DecodeEnv;
}

constexpr int32_t ITEM_FRAME_BUF_SIZE = 520;
constexpr int32_t ITEM_FRAMING = 8;         // start, counter, length, source, time stamp
constexpr int32_t ITEM_TEXT_SIZE = 5000;    // the LCD, PPM and hex texts
constexpr int32_t ITEM_HEX_LIMIT = 5000;    // itemHexText's limit for status frames
constexpr int32_t ITEM_PPM_HEX_LIMIT = 4998; // and for PPM frames
constexpr int32_t PPM_TEXT_LIMIT = 4990;    // values are appended while the text is shorter
constexpr uint8_t ITEM_START = 0xF0;
constexpr uint8_t ITEM_START_ALT = 0xDF;

// What the frame assembler did with a byte.
enum class ItemByte : int32_t {
    Taken = 0,       // frame not complete
    FrameDone = 1,   // frame complete
    Dropped = 3,     // the byte cannot start a frame
    BufferFull = 4,  // byte dropped, assembler emptied
};

// ItemSource values.
constexpr uint8_t SRC_RF_TELEMETRY = 0xA0;
constexpr uint8_t SRC_RF_LCD = 0xA1;
constexpr uint8_t SRC_EXT_TELEMETRY = 0xB0;
constexpr uint8_t SRC_EXT_LCD = 0xB1;
constexpr uint8_t SRC_PPM = 0xC0;
constexpr uint8_t SRC_RF_STATUS = 0xD0;
constexpr uint8_t SRC_RF_TEST = 0xD1;
constexpr uint8_t SRC_VT_STATUS = 0xE0;

// The frame assembler: one for the whole export.
struct ItemFrame {
    uint8_t buf[ITEM_FRAME_BUF_SIZE];
    int32_t count;
};

ItemByte putItemByte(ItemFrame& f, uint8_t byte);
// count - 8, or 0 for a frame shorter than 8 bytes.
int32_t itemBodyLength(const ItemFrame& f);
// The frame's source, body and time stamp; a frame shorter than 8 bytes has
// source 0, an empty body and time stamp 0.
uint8_t itemSource(const ItemFrame& f);
const uint8_t* itemBody(const ItemFrame& f);
uint32_t itemTimestamp(const ItemFrame& f);

// " %02X" for each byte of the frame, a piece appended only while the text is
// shorter than limit - 16. out holds at least limit characters. The length.
int32_t itemHexText(char* out, const ItemFrame& f, int32_t limit);
// The body as characters, bytes below 0x20 as blanks, at most 4999. out holds
// ITEM_TEXT_SIZE. The length.
int32_t lcdText(char* out, const ItemFrame& f);
// The channels of a PPM body: " CntError1" when byte 0 is not 0x2N,
// " CntError2" when N + 2 is not the count of 16-bit values that follow, then
// " %.4f" of each value / 8000. out holds ITEM_TEXT_SIZE. The length.
int32_t ppmText(const ItemFrame& f, char* out);

// What is done with a frame of one source: which text is made, what goes to
// DBG.LOG before it, and whether the body is decoded. Sources not in the
// table (and frames shorter than 8 bytes) get "ItemSource=0x%02X".
enum class ItemText { None, Lcd, Ppm, Hex };
struct ItemHandling {
    uint8_t source;
    ItemText text;
    const char* head;  // written to DBG.LOG before the text
    bool decode;
};
// The entry for source, or nullptr for a source without one.
const ItemHandling* itemHandling(uint8_t source);

// Handles one complete frame by its source (the texts, DBG.LOG while "save
// debug file" is ticked, and the decoder with state and env, reporting to sink).
void handleItemFrame(const ItemFrame& f, MxMessage& state, const zor::DecodeEnv& env, zor::TelemetrySink& sink);

// How a walk over an item ended.
enum class WalkResult : int32_t {
    Walked = 0,   // walked to its end (or empty)
    Stopped = 1,  // keepGoing said no
};

// Walks an item byte by byte and handles each frame, reporting to sink and
// posting the percentage done after each frame or dropped byte. keepGoing is
// asked before each frame is handled or byte dropped, and at the end when the
// item ends inside a frame; the walk stops at the first no.
WalkResult walkItem(const uint8_t* bytes, uint32_t len, const zor::DecodeEnv& env, zor::TelemetrySink& sink,
                    const std::function<bool()>& keepGoing);

// The same walk over an item handed over in pieces as they arrive (a frame
// may straddle two pieces): the pieces fed one after the other give the
// sink what walkItem gives it for the whole item. No percent is posted.
class ItemWalker {
public:
    ItemWalker(const zor::DecodeEnv& env, zor::TelemetrySink& sink);
    ~ItemWalker();
    ItemWalker(const ItemWalker&) = delete;
    ItemWalker& operator=(const ItemWalker&) = delete;
    void feed(const uint8_t* bytes, size_t len);

private:
    std::unique_ptr<zor::DecodeEnv> env_;  // a copy: the caller's may be a temporary
    zor::TelemetrySink& sink_;
    ItemFrame frame_;
    std::unique_ptr<MxMessage> state_;
};
