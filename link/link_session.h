// SPDX-License-Identifier: GPL-3.0-or-later
// A link session: the open port to the unit and everything that belongs to
// talking over it. It owns the port, the 260-byte receive chunk the byte
// reader serves from, the sequence number and the last request, and what it
// has learned of the unit since the port was opened. The transactions
// (information block, sector tables, runs of sectors) are its operations.
//
// One job at a time uses the session, on the worker thread. The only thing
// another thread reads is the report of the last open (openHelp), which the
// front end shows while the job waits in its error box; it has a lock.
#pragma once
#include "link/adapter.h"
#include "link/link_frame.h"
#include "link/transactions.h"
#include "platform/serial.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace zor {

class LinkSession {
public:
    LinkSession() = default;
    ~LinkSession();
    LinkSession(const LinkSession&) = delete;
    LinkSession& operator=(const LinkSession&) = delete;

    // ---- the port ----
    // Opens the adapter at 38400 baud, 8N1, no flow control (closing one that
    // is open first). portChoice names the port; "" finds the adapter by its
    // USB description.
    AdapterResult openAdapter(const std::string& portChoice);
    // The working line: 250000 baud and a 5 ms latency timer (a debug line
    // tells how the latency took effect, when the driver says).
    void startLine();
    bool isOpen() const { return port_ != nullptr; }
    // Closes the port if open.
    void closeAdapter();
    // The open port (tests look at it); null when closed.
    platform::SerialPort* port() { return port_.get(); }
    // One line for the user after a failed open: which device was tried (or
    // that none was found) and what usually helps.
    std::string openHelp() const;

    // ---- bytes ----
    // The next received byte (0..255), or -1 when none waits or no port is open.
    int readLinkByte();
    // What the chunk still holds when not 0, else the driver's receive-queue
    // count; 0 when closed.
    uint32_t linkInputCount();
    // Takes up to 260 waiting bytes into the chunk: the count read, 0 when
    // none waited or the read failed, -1 when no port is open.
    int32_t fillRxChunk();
    uint32_t rxChunkLeft() const { return rxChunkLeft_; }
    // Discards every byte received so far.
    void drainInput();
    // Hands bytes to the port when one is open.
    void writeLink(const uint8_t* bytes, uint32_t count);
    // Waits until a received byte can be read, at most limitMs. True when one
    // can. With no port open it simply lets the time pass.
    bool waitLinkInput(uint32_t limitMs);
    // The next received byte (0..255), waiting for one at most limitMs; -1
    // when none came. When the driver reports bytes that its read does not
    // give (a failing adapter), the call takes the whole limit, so a caller
    // that asks again at once does not spin.
    int nextLinkByte(uint32_t limitMs);

    // ---- frames and transactions (link/transactions.cpp) ----
    LinkSequence& sequence() { return seq_; }
    // Builds a request on this session's sequence into ctx.txFrame.
    void buildRequest(LinkExchange& ctx, uint8_t command, const uint8_t* data, uint32_t dataLen) {
        ::buildRequest(seq_, ctx, command, data, dataLen);
    }
    // Drains stale input and writes the request held in ctx.txFrame.
    void sendRequest(LinkExchange& ctx);
    // Feeds received bytes to the record's receiver until test accepts a
    // frame (Ok), 100 ms pass without a byte (ReplyIdle) or 2000 ms pass in
    // all (ReplyLate), counted from the moment of the call (right after the
    // request was written).
    LinkResult awaitReply(LinkExchange& ctx, ReplyTest test, void* arg);
    // buf: REPLY_BUF_SIZE bytes. On Ok it holds the block, zero behind it,
    // and lenOut its length; otherwise lenOut is 0.
    LinkResult getInfoBlock(LinkExchange& ctx, uint8_t* buf, int32_t& lenOut);
    // Sector table t (1 or 2) into buf (REPLY_BUF_SIZE bytes, zero behind the table).
    LinkResult getSecTab(LinkExchange& ctx, int32_t t, uint8_t* buf);
    // One read-sectors request; on Ok the reply is held in ctx.
    LinkResult readSectorChunk(LinkExchange& ctx, uint32_t firstSector, uint32_t count);
    // Reads count sectors from firstSector into dest (count * SECTOR_SIZE
    // bytes), five per request with percent progress: Ok, or ReadGaveUp after
    // six failed attempts on one request. Once the unit has been seen to echo
    // the first sector and count asked, a reply echoing others is a failed
    // attempt: it answers an earlier request. afterChunk (when given) is told
    // the sectors in dest so far after each good reply; false from it ends
    // the read there with Stopped.
    LinkResult readSectorsTest(LinkExchange& ctx, uint32_t firstSector, uint32_t count, uint8_t* dest,
                               const std::function<bool(uint32_t sectorsDone)>& afterChunk = {});

private:
    bool echoesAnother(const uint8_t* payload, uint32_t first, uint32_t count);
    uint32_t queuedBytes();
    void noteOpen(AdapterResult rv, const std::string& choice, const std::string& problem, bool accessDenied = false,
                  const std::string& search = {});

    std::unique_ptr<platform::SerialPort> port_;
    uint8_t rxChunk_[RX_CHUNK_SIZE] = {};
    uint32_t rxChunkLeft_ = 0;
    uint32_t rxChunkPos_ = 0;
    LinkSequence seq_;
    bool unitEchoesSectors_ = false;  // a sector read was answered naming the sectors asked (reply bytes 2 to 7)

    // What the last open tried and what went wrong, for openHelp.
    mutable std::mutex reportMu_;
    AdapterResult reportRv_ = AdapterResult::Ok;
    bool reportAccessDenied_ = false;  // the port is there; the user may not open it
    std::string reportChoice_;   // the path tried, "" when looked up by description
    std::string reportProblem_;  // the driver's words, "" when nothing was found
    std::string reportSearch_;   // where the driver looked, when it says (searchReport)
};

}  // namespace zor
