// Requests to the unit and the wait for their replies: the information block,
// the two sector tables, and runs of sectors read five at a time with retries
// and percent progress. Each works on an exchange record supplied by its
// caller and runs on the worker thread after openLink.
#pragma once
#include "link/link_frame.h"

#include <cstdint>

constexpr uint8_t CMD_INFO_BLOCK = 2;
constexpr uint8_t CMD_BLOCKS = 22;
constexpr uint8_t BLK_SEC_TAB_1 = 1;
constexpr uint8_t BLK_SEC_TAB_2 = 2;
constexpr uint8_t BLK_READ_SECTORS = 16;

constexpr uint32_t REPLY_IDLE_MS = 100;
constexpr uint32_t REPLY_TOTAL_MS = 2000;
constexpr uint32_t REPLY_POLL_MS = 2;
constexpr uint32_t REPLY_BUF_SIZE = 560;
constexpr uint32_t SECTOR_SIZE = 512;
constexpr uint32_t SECTORS_PER_REQUEST = 5;
constexpr int32_t READ_ATTEMPTS = 6;

// Results.
constexpr int32_t LINK_OK = 0;
constexpr int32_t LINK_READ_GAVE_UP = 4;  // six failed attempts on one sector request
constexpr int32_t LINK_REPLY_LATE = 5;    // no acceptable reply within 2000 ms
constexpr int32_t LINK_REPLY_IDLE = 6;    // 100 ms without a received byte

// A transaction's test of a complete frame held in the record: true accepts it.
using ReplyTest = bool (*)(sLinkCtx& ctx, void* arg);

// Drains stale input and writes the request held in ctx.txFrame.
void sendRequest(sLinkCtx& ctx);
// Feeds received bytes to the record's receiver until test accepts a frame
// (0), 100 ms pass without a byte (6) or 2000 ms pass in all (5), counted
// from the moment of the call (right after the request was written).
int32_t awaitReply(sLinkCtx& ctx, ReplyTest test, void* arg);

// buf: REPLY_BUF_SIZE bytes. On 0 it holds the block, zero behind it, and
// lenOut its length; otherwise lenOut is 0.
int32_t getInfoBlock(sLinkCtx& ctx, uint8_t* buf, int32_t& lenOut);
// Fetches the information block into sdcFat.InfoBlock / InfoBlockLen.
int32_t readInfoBlock();
// Posts the information block held in sdcFat as debug lines.
void showInfoBlock();
// Sector table t (1 or 2) into buf (REPLY_BUF_SIZE bytes, zero behind the table).
int32_t getSecTab(sLinkCtx& ctx, int32_t t, uint8_t* buf);
// One read-sectors request; on 0 the reply is held in ctx.
int32_t readSectorChunk(sLinkCtx& ctx, uint32_t firstSector, uint32_t count);
// Reads count sectors from firstSector into dest (count * SECTOR_SIZE bytes):
// 0, or 4 after six failed attempts on one request.
int32_t readSectorsTest(sLinkCtx& ctx, uint32_t firstSector, uint32_t count, uint8_t* dest);
