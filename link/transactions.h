// SPDX-License-Identifier: GPL-3.0-or-later
// What the tool asks of the unit and how long it waits for an answer. A
// request goes out as a link frame; the reply is read byte by byte from the
// session's receive chunk into an exchange record (LinkExchange) until a frame
// passes the transaction's own test. Sectors are read five to a request, and
// a request that fails is sent again up to six times before the read gives up.
// The operations themselves belong to the link session (link/link_session.h).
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

namespace zor {

// The results of a transaction. The numbers are those the store and the jobs
// pass on in their own results and texts.
enum class LinkResult : int32_t {
    Ok = 0,
    ReadGaveUp = 4,  // six failed attempts on one sector request
    ReplyLate = 5,   // no acceptable reply within 2000 ms
    ReplyIdle = 6,   // 100 ms without a received byte
    Stopped = 7,     // the caller's observer asked to stop between requests
};
const char* toString(LinkResult r);
constexpr int32_t toInt(LinkResult r) { return static_cast<int32_t>(r); }

}  // namespace zor

// A transaction's test of a complete frame held in the record: true accepts it.
using ReplyTest = bool (*)(LinkExchange& ctx, void* arg);
