// Link frames between the tool and the unit, their CRC-16/KERMIT, the
// process-wide sequence number and the byte-at-a-time frame receiver.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr uint32_t LINK_TX_MAX = 4096;
constexpr uint32_t LINK_FRAME_MAX = 10260;
constexpr uint8_t FRAME_START_TX = 0x3E;  // '>' tool to unit
constexpr uint8_t FRAME_START_RX = 0x3C;  // '<' unit to tool

constexpr int32_t RX_COLLECTING = 0;
constexpr int32_t RX_FRAME_OK = 1;
constexpr int32_t RX_CRC_ERROR = 2;
constexpr int32_t RX_SEQ_ERROR = 3;

struct sLinkCtx {
    uint8_t txFrame[LINK_TX_MAX];
    uint8_t rxFrame[LINK_FRAME_MAX];
    uint32_t txLen;
    uint32_t rxCount;
    int32_t rxState;
    uint32_t rxExpected;
};

// CRC-16/KERMIT: reflected 0x1021, initial 0, no final XOR. "123456789" gives 0x2189.
uint16_t crc16(const uint8_t* bytes, size_t count);
uint16_t crc16Update(uint16_t crc, uint8_t byte);

// The sequence number of the next request (1..15). Advances with each frame
// accepted, and when a request different from the last one is built while
// the last one got no frame accepted (so that a late reply to an abandoned
// request cannot be taken for the reply to the next).
extern uint32_t linkSeq;
void advanceLinkSeq();
void resetLinkSeq();  // back to 1, no request built yet (tests)

// Sets the counters and the state of a fresh exchange record to zero.
void initLinkCtx(sLinkCtx& ctx);

// Builds a type-2 request in ctx.txFrame: start, type, length, linkSeq,
// command, data, CRC. Sets ctx.txLen. dataLen must leave the frame within LINK_TX_MAX.
void buildRequest(sLinkCtx& ctx, uint8_t command, const uint8_t* data, uint32_t dataLen);

// The receiver.
int32_t rxAddByte(sLinkCtx& ctx, uint8_t byte);
int32_t rxCheckLength(sLinkCtx& ctx);  // 0 incomplete, 1 complete, 2 reject
void rxDropFirst(sLinkCtx& ctx);
void rxFinish(sLinkCtx& ctx);
const uint8_t* rxPayload(const sLinkCtx& ctx);  // nullptr unless RX_FRAME_OK
int32_t rxPayloadLen(const sLinkCtx& ctx);       // 0 unless RX_FRAME_OK
