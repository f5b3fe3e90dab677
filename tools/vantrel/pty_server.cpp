#include "pty_server.h"

#include <cstdio>

namespace vantrel {

bool PtyServer::open(std::string& why) {
    pty_ = platform::openPseudoTerminal(why);
    return pty_ != nullptr;
}

std::string PtyServer::path() const { return pty_ ? pty_->slavePath() : std::string(); }

int PtyServer::run(const std::atomic<bool>& stop, const std::function<void(const std::string&)>& log) {
    if (!pty_) return 1;
    std::vector<uint8_t> pending;  // due bytes the terminal did not take yet
    uint8_t buf[4096];
    while (!stop.load()) {
        uint64_t now = platform::monotonicMicros();
        std::vector<uint8_t> due = line_.takeDue(now);
        pending.insert(pending.end(), due.begin(), due.end());
        if (!pending.empty()) {
            long n = pty_->write(pending.data(), pending.size());
            if (n < 0) return 1;
            pending.erase(pending.begin(), pending.begin() + n);
        }
        uint64_t next = line_.nextDueUs();
        uint64_t limit = 100000;
        if (!pending.empty()) limit = 1000;  // the terminal is full: try again soon
        if (next != UINT64_MAX) limit = next > now ? std::min<uint64_t>(next - now, limit) : 0;
        if (limit > 0 && !pty_->waitReadable(limit)) continue;
        long n = pty_->read(buf, sizeof buf);
        if (n < 0) return 1;
        if (n == 0) continue;
        uint64_t arrived = line_.requestArrives(platform::monotonicMicros(), static_cast<size_t>(n));
        std::vector<Transmission> replies;
        uint32_t before = unit_.stats().requests;
        unit_.receive(buf, static_cast<size_t>(n), replies);
        for (const Transmission& t : replies) line_.add(arrived, t);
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
