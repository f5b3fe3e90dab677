// SPDX-License-Identifier: GPL-3.0-or-later
#include "pty_server.h"

#include <algorithm>
#include <cstdio>

namespace vantrel {

namespace {
constexpr uint64_t BATCH_US = 1000;
}  // namespace

bool PtyServer::open(std::string& why) {
    pty_ = platform::openPseudoTerminal(why);
    return pty_ != nullptr;
}

std::string PtyServer::path() const { return pty_ ? pty_->slavePath() : std::string(); }

int PtyServer::run(const std::atomic<bool>& stop, const std::function<void(const std::string&)>& log) {
    if (!pty_) return 1;
    std::vector<uint8_t> pending;  // due bytes the terminal did not take yet
    uint8_t buf[4096];
    uint64_t liveAskAt = UINT64_MAX;  // when the live source wants to be asked next
    chip_.setLatency(ftdiLatencyMs_, platform::monotonicMicros());
    while (!stop.load()) {
        uint64_t now = platform::monotonicMicros();
        if (now >= liveAskAt) {
            std::vector<Transmission> live;
            liveAskAt = unit_.liveOutput(now, live);
            for (const Transmission& t : live) line_.add(now, t);
            chip_.add(line_.takeAll());
        }
        std::vector<uint8_t> due = chip_.takeDue(now);
        pending.insert(pending.end(), due.begin(), due.end());
        if (!pending.empty()) {
            long n = pty_->write(pending.data(), pending.size());
            if (n < 0) return 1;
            pending.erase(pending.begin(), pending.begin() + n);
            written_ += static_cast<uint64_t>(n);
            if (observer_ && n > 0) observer_(written_, platform::monotonicMicros());
        }
        // Bytes are never written before they are due. Those due within the
        // next millisecond go out together, which spares both ends a wake-up
        // per byte; the last byte queued is written right when it is due, so
        // a reply ends on time. Through the FTDI chip the packets are the
        // batches: each is written when it leaves the chip.
        uint64_t limit = 100000;
        if (!pending.empty()) limit = 1000;  // the terminal is full: try again soon
        uint64_t next = chip_.nextDueUs();
        if (next != UINT64_MAX) {
            uint64_t wake = ftdiLatencyMs_ ? next : std::max(next, std::min(next + BATCH_US, chip_.lastArrivalUs()));
            limit = wake > now ? std::min<uint64_t>(wake - now, limit) : 0;
        }
        if (liveAskAt != UINT64_MAX) limit = liveAskAt > now ? std::min(limit, liveAskAt - now) : 0;
        if (limit > 0 && !pty_->waitReadable(limit)) continue;
        long n = pty_->read(buf, sizeof buf);
        if (n < 0) return 1;
        if (n == 0) continue;
        uint64_t arrived = line_.requestArrives(platform::monotonicMicros(), static_cast<size_t>(n));
        std::vector<Transmission> replies;
        uint32_t before = unit_.stats().requests;
        unit_.receive(buf, static_cast<size_t>(n), replies);
        for (const Transmission& t : replies) line_.add(arrived, t);
        chip_.add(line_.takeAll());
        liveAskAt = 0;  // a request may have switched the live stream on or off
        if (log && unit_.stats().requests != before) {
            char line[96];
            snprintf(line, sizeof line, "request %u: %zu repl%s", unit_.stats().requests, replies.size(),
                     replies.size() == 1 ? "y" : "ies");
            log(line);
        }
    }
    return 0;
}

}  // namespace vantrel
