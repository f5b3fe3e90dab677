// SPDX-License-Identifier: GPL-3.0-or-later
#include "orvane/orvane.h"

#include "link/link_frame.h"
#include "platform/clock.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace orvane {
namespace {

int hexValue(uint8_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool hex4(const uint8_t* p, uint16_t& out) {
    unsigned v = 0;
    for (int i = 0; i < 4; ++i) {
        int h = hexValue(p[i]);
        if (h < 0) return false;
        v = v * 16 + static_cast<unsigned>(h);
    }
    out = static_cast<uint16_t>(v);
    return true;
}

bool parseNumber(const std::string& text, uint32_t maxValue, uint32_t& out) {
    // Ten digits are enough for any 32-bit value, and the largest such number, 9999999999, cannot
    // overflow the 64-bit sum. Leading zeros count towards the ten.
    if (text.empty() || text.size() > 10) return false;
    uint64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + static_cast<uint64_t>(c - '0');
    }
    if (v > maxValue) return false;
    out = static_cast<uint32_t>(v);
    return true;
}

// Keeps empty fields, so positions stay fixed: "a;;b;" gives "a", "", "b" and "". Even an empty
// line gives one field.
std::vector<std::string> splitFields(const std::string& line) {
    std::vector<std::string> f;
    size_t start = 0;
    for (;;) {
        size_t semi = line.find(';', start);
        f.push_back(line.substr(start, semi == std::string::npos ? std::string::npos : semi - start));
        if (semi == std::string::npos) return f;
        start = semi + 1;
    }
}

// The whole text must be used up, so "12x" is refused, but strtoll lets leading blanks and a sign
// through. A number beyond the range of long long comes out as the nearest limit.
bool isInteger(const std::string& s, long long& v) {
    if (s.empty()) return false;
    char* end = nullptr;
    v = strtoll(s.c_str(), &end, 10);
    return end && *end == '\0';
}

// A value of the typed form (index, type, decimals, raw) as a person reads it.
std::string typedValue(long long type, long long decimals, long long raw) {
    if (type == 0 || type == 1 || type == 4 || type == 8) {
        // The width follows from the type: 0 gives 8 bits, 1 gives 16, 4 gives 24 and 8 gives 32.
        int bits = 8 * (type == 0 ? 1 : static_cast<int>(type) / 4 + 2);
        long long v = raw & ((1LL << bits) - 1);
        // Restores the sign of a raw value that was sent unsigned. With type 1, one decimal and
        // raw 65531, bit 15 is set, so 65531 - 65536 = -5, shown as "-0.5".
        if (v & (1LL << (bits - 1))) v -= 1LL << bits;
        double x = static_cast<double>(v);
        for (long long i = 0; i < decimals; ++i) x /= 10;
        char buf[64];
        snprintf(buf, sizeof buf, "%.*f", static_cast<int>(decimals), x);
        return buf;
    }
    return "raw " + std::to_string(raw);
}

}  // namespace

std::string usageText() {
    return "usage: orvane-sim [-J] [--QAlive=HOST:PORT] [--port N] [--out FILE] [--quiet]\n"
           "                  [--wait-every N] [--ignore-every N] [--silent] [--seed N]\n"
           "\n"
           "Stands in for the viewer Orvane: takes the tool's envelopes on UDP port N\n"
           "(default 8080, 0 lets the system pick), acknowledges good ones and tells the\n"
           "QAlive address every second that it is alive.\n"
           "\n"
           "  --QAlive=HOST:PORT  where the alive datagrams go (the tool passes its port)\n"
           "  --port N            the UDP port to listen on (loopback)\n"
           "  --out FILE          append every recorded line, ended by CR LF (a .log file)\n"
           "  --quiet             do not show the latest values\n"
           "  --wait-every N      answer WAIT to every N-th new envelope\n"
           "  --ignore-every N    leave every N-th new envelope unanswered\n"
           "  --silent            send nothing at all (never alive, no answers)\n"
           "  --answer-lines N    answer the first N new envelopes, then none (alive still)\n"
           "  --seed N            pick the envelopes of the two options above at random,\n"
           "                      each with chance 1/N, reproducibly for the seed\n"
           "\n"
           "When the port is taken, the QAlive address is handed to the instance that\n"
           "holds it, and the program ends with 0. On SIGINT or SIGTERM it prints its\n"
           "counts: envelopes good (repeats included), bad, repeated; lines recorded.\n";
}

// Works from left to right and stops at the first help switch or error, leaving in o what was set
// up to then. An option given twice keeps its later value.
int parseOptions(const std::vector<std::string>& args, Options& o, std::string& error) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&](std::string& v) {
            if (i + 1 >= args.size()) {
                error = a + " needs a value";
                return false;
            }
            // Moves the loop's own index on, so that the value is not read as an option next. The
            // argument is taken as it is, even when it begins with a dash.
            v = args[++i];
            return true;
        };
        std::string v;
        uint32_t n = 0;
        if (a == "--help" || a == "-h") {
            return 1;
        } else if (a == "-J") {
            // The viewer's own switch; nothing to do for the stand-in.
        } else if (a.rfind("--QAlive=", 0) == 0) {
            if (!parseHostPort(a.substr(9), o.qalive)) {
                error = "bad --QAlive address: " + a.substr(9);
                return 2;
            }
            o.hasQAlive = o.qalive.port != 0;  // port 0: the tool has no socket
        } else if (a == "--port") {
            if (!value(v)) return 2;
            if (!parseNumber(v, 65535, n)) {
                error = "bad port: " + v;
                return 2;
            }
            o.port = static_cast<uint16_t>(n);
        } else if (a == "--out") {
            if (!value(o.outPath)) return 2;
        } else if (a == "--quiet") {
            o.quiet = true;
        } else if (a == "--silent") {
            o.silent = true;
        } else if (a == "--answer-lines") {
            if (!value(v)) return 2;
            // Zero is refused because answerLines == 0 means no limit in Options.
            if (!parseNumber(v, 0xFFFFFFFFu, n) || n == 0) {
                error = "bad number for " + a + ": " + v;
                return 2;
            }
            o.answerLines = n;
        } else if (a == "--wait-every" || a == "--ignore-every" || a == "--seed") {
            if (!value(v)) return 2;
            // For the two "every" options zero stands for switched off, so it cannot be asked for
            // here; as a seed it is an ordinary value.
            if (!parseNumber(v, 0xFFFFFFFFu, n) || (n == 0 && a != "--seed")) {
                error = "bad number for " + a + ": " + v;
                return 2;
            }
            if (a == "--wait-every")
                o.waitEvery = n;
            else if (a == "--ignore-every")
                o.ignoreEvery = n;
            else {
                o.seeded = true;
                o.seed = n;
            }
        } else {
            error = "unknown option " + a;
            return 2;
        }
    }
    return 0;
}

std::string countsText(const Counts& c) {
    char buf[200];
    snprintf(buf, sizeof buf, "envelopes good=%llu bad=%llu repeated=%llu, lines recorded=%llu",
             static_cast<unsigned long long>(c.good), static_cast<unsigned long long>(c.bad),
             static_cast<unsigned long long>(c.repeated), static_cast<unsigned long long>(c.lines));
    return buf;
}

// Writes out only when both halves are good. Port 0 passes, so callers that need a real target
// have to test for it, as parseOptions and handle do.
bool parseHostPort(const std::string& text, platform::UdpAddress& out) {
    size_t colon = text.rfind(':');
    if (colon == std::string::npos) return false;
    uint32_t ip = 0, port = 0;
    if (!platform::parseIpv4(text.substr(0, colon), ip) || !parseNumber(text.substr(colon + 1), 65535, port))
        return false;
    out = {ip, static_cast<uint16_t>(port)};
    return true;
}

bool checkEnvelope(const uint8_t* data, size_t n, uint16_t& number, std::string& line) {
    // ">1SF" 4 hex ",T;" line ";$" 4 hex: 17 bytes without the line.
    if (n < 17 || memcmp(data, ">1SF", 4) != 0 || memcmp(data + 8, ",T;", 3) != 0 ||
        memcmp(data + n - 6, ";$", 2) != 0)
        return false;
    uint16_t crc = 0;
    if (!hex4(data + 4, number) || !hex4(data + n - 4, crc)) return false;
    // The CRC covers the first n - 6 bytes, which leaves out the closing ";$" as well as the CRC
    // digits.
    if (crc16(data, n - 6) != crc) return false;
    // The line starts after the 11 bytes of head and ends before the 6 of tail; a datagram of
    // exactly 17 bytes gives an empty line. Unlike number, line is left alone when a check fails.
    line.assign(reinterpret_cast<const char*>(data) + 11, n - 17);
    return true;
}

// "<1SF" number ",T;OK;" then "$" and the CRC-16 of what comes before it: the
// tool reads replies of 15 bytes or more. Built in place: one for every line.
void writeAck(uint16_t number, char (&out)[ACK_DATAGRAM_LEN]) {
    memcpy(out, "<1SF", 4);
    putHex4(out + 4, number);
    memcpy(out + 8, ",T;OK;", 6);
    out[14] = '$';
    // The 14 bytes covered are 4 of "<1SF", 4 of number and 6 of ",T;OK;". The four digits fill
    // bytes 15 to 18, which leaves no room for a terminating zero: send out by its size, not as a
    // C string.
    putHex4(out + 15, crc16(reinterpret_cast<const uint8_t*>(out), 14));
}

std::string ackDatagram(uint16_t number) {
    char out[ACK_DATAGRAM_LEN];
    writeAck(number, out);
    return std::string(out, sizeof out);
}

// Unlike an acknowledgement this carries no CRC: number 31 gives "<1SF001F,C;WAIT;".
std::string waitDatagram(uint16_t number) {
    char out[32];
    snprintf(out, sizeof out, "<1SF%04X,C;WAIT;", number);
    return out;
}

std::string aliveDatagram() { return "<1SF0000,S;ALIVE;"; }

std::string handOverDatagram(const platform::UdpAddress& target) {
    return std::string(HAND_OVER_PREFIX) + platform::formatIpv4(target.ip) + ":" + std::to_string(target.port);
}

// ---- ValueBoard ----

void ValueBoard::take(const std::string& line) {
    std::vector<std::string> f = splitFields(line);
    if (f.size() < 3) return;
    const std::string& id = f[1];
    long long v = 0;
    // Five fields with a first field of 0 carry a label and a unit: "0;A;2;Temp;C" names parameter
    // 2 of A. The value already held for that parameter stays as it is.
    if (f.size() == 5 && isInteger(f[0], v) && v == 0) {  // a descriptor line
        long long idx = 0;
        if (!isInteger(f[2], idx) || idx < 0) return;
        Entry& e = entries_[{id, static_cast<unsigned>(idx)}];
        e.label = f[3];
        e.unit = f[4];
        changed = true;
        return;
    }
    // What follows the first two fields is read as groups of four (index, type, decimals, raw) if
    // every group is valid, otherwise as pairs of index and text. "5;A;0;1;1;215" is one group and
    // shows 21.5.
    size_t rest = f.size() - 2;
    bool typed = rest % 4 == 0;
    // The groups are all checked before one is stored. A single bad group therefore sends the
    // whole line to the reading in pairs, with nothing half taken.
    for (size_t i = 2; typed && i < f.size(); i += 4) {
        long long idx, type, dec, raw;
        typed = isInteger(f[i], idx) && isInteger(f[i + 1], type) && type >= 0 && type <= 15 &&
                isInteger(f[i + 2], dec) && dec >= 0 && dec <= 3 && isInteger(f[i + 3], raw);
    }
    if (typed) {
        for (size_t i = 2; i < f.size(); i += 4) {
            long long idx = 0, type = 0, dec = 0, raw = 0;
            isInteger(f[i], idx);
            isInteger(f[i + 1], type);
            isInteger(f[i + 2], dec);
            isInteger(f[i + 3], raw);
            entries_[{id, static_cast<unsigned>(idx)}].value = typedValue(type, dec, raw);
        }
    } else if (rest % 2 == 0) {
        for (size_t i = 2; i < f.size(); i += 2) {
            long long idx = 0;
            // A pair with a bad index is skipped by itself; the other pairs of the line still
            // count.
            if (!isInteger(f[i], idx) || idx < 0) continue;
            entries_[{id, static_cast<unsigned>(idx)}].value = f[i + 1];
        }
    } else {
        // An odd number of remaining fields fits neither form, so the board and its changed flag
        // are left as they were.
        return;
    }
    changed = true;
}

// The map's order makes the output steady: by id, then by index. Parameters known only from a
// descriptor are left out until a value comes.
std::string ValueBoard::render() const {
    std::string out;
    for (const auto& [key, e] : entries_) {
        if (e.value.empty()) continue;
        std::string label = e.label.empty() ? "Par" + std::to_string(key.second) : e.label;
        out += "  " + key.first + " " + label + ": " + e.value;
        if (!e.unit.empty()) out += " " + e.unit;
        out += "\n";
    }
    return out;
}

// ---- Viewer ----

Viewer::Viewer(Options o, platform::UdpNetwork& net) : o_(std::move(o)), net_(net), rng_(o_.seed) {}

Viewer::Start Viewer::start() {
    net_.startup();
    switch (net_.open({o_.bindIp, o_.port}, sock_)) {
    case platform::UdpOpenResult::Ok:
        break;
    case platform::UdpOpenResult::BindFailed: {
        // With port 0 the system chooses, so a failed bind cannot mean that another instance holds
        // the port.
        if (o_.port == 0) {
            error_ = "no port to listen on";
            return Start::Failed;
        }
        // Another instance holds the port: it takes over our alive target.
        if (o_.hasQAlive) {
            std::unique_ptr<platform::UdpSocket> s;
            // A short-lived socket on loopback sends the message, because handle accepts a new
            // target only from a loopback sender. No answer is awaited.
            if (net_.open({platform::IPV4_LOOPBACK, 0}, s) == platform::UdpOpenResult::Ok) {
                std::string msg = handOverDatagram(o_.qalive);
                s->sendTo(msg.data(), msg.size(), {platform::IPV4_LOOPBACK, o_.port});
            }
        }
        return Start::HandedOver;
    }
    default:
        error_ = "cannot open a UDP socket";
        return Start::Failed;
    }
    // Asked of the socket, since o_.port may be 0 and then does not tell which port was picked.
    port_ = sock_->localPort();
    if (!o_.outPath.empty()) {
        out_ = platform::files().openAppend(o_.outPath);
        if (!out_) {
            error_ = "cannot open " + o_.outPath;
            // Gives the port back and leaves the viewer in the state in which serve and serveFor
            // do nothing.
            sock_.reset();
            return Start::Failed;
        }
    }
    // Comes last, so that the tool hears of the viewer only once the port and the output file are
    // ready.
    sendAlive();
    return Start::Listening;
}

void Viewer::sendAlive() {
    // Stamped even when nothing is sent. Otherwise a silent viewer, or one without a target, would
    // look overdue for ever and serveFor would spin with a wait of 0.
    lastAlive_ = platform::clock().tickMs();
    if (!o_.hasQAlive || o_.silent || !sock_) return;
    std::string msg = aliveDatagram();
    sock_->sendTo(msg.data(), msg.size(), o_.qalive);
}

void Viewer::serve() { serveUpTo(256, 0); }

void Viewer::serveUpTo(int count, uint32_t waitMs) {
    if (!sock_) return;
    uint8_t buf[DATAGRAM_MAX];
    // A bounded batch, so that a flood cannot hold up the alive datagrams.
    for (int i = 0; i < count; ++i) {
        platform::UdpAddress from;
        int err = 0;
        // Only the first receive may wait. A result of 0 or less ends the batch, be it an empty
        // queue or an error.
        long n = sock_->receiveWithin(buf, sizeof buf, from, err, i == 0 ? waitMs : 0);
        if (n <= 0) break;
        handle(buf, static_cast<size_t>(n), from);
    }
    // Looked at once per batch, after the datagrams. The unsigned difference stays right when the
    // tick counter wraps.
    if (platform::clock().tickMs() - lastAlive_ >= o_.aliveIntervalMs) sendAlive();
}

void Viewer::serveFor(uint32_t limitMs) {
    if (!sock_) return;
    uint32_t sinceAlive = platform::clock().tickMs() - lastAlive_;
    // The wait is cut so that the alive datagram is not late: with an interval of 1000, 950 ms
    // gone and a limit of 100, it is 50 ms.
    uint32_t untilAlive = sinceAlive >= o_.aliveIntervalMs ? 0 : o_.aliveIntervalMs - sinceAlive;
    // One datagram per wait, taken by the receive that waits for it: a tool
    // that sends a line and waits for its answer has nothing more to send
    // until it is answered, so a look for a second datagram would only find
    // the queue empty. Datagrams that do wait (a flood) are taken by the next
    // calls, whose wait then ends at once.
    serveUpTo(1, limitMs < untilAlive ? limitMs : untilAlive);
}

// Without a seed the choice goes by fresh_, which handle has already raised: every == 3 takes the
// 3rd, 6th and 9th new envelope. With a seed each call with a non-zero every uses up one random
// number, so changing the number or order of calls changes which envelopes a given seed picks.
bool Viewer::pick(uint32_t every) {
    if (every == 0) return false;
    if (o_.seeded) return rng_() % every == 0;
    return fresh_ % every == 0;
}

void Viewer::reply(const char* bytes, size_t n, const platform::UdpAddress& to) {
    // The one gate for silence on answers; recording and counting go on as usual, so WAIT answers
    // are counted even when none leaves.
    if (!o_.silent) sock_->sendTo(bytes, n, to);
}

void Viewer::record(const std::string& line) {
    // The observer and the file come before the lock is taken. An observer may thus call counts()
    // or lines() without a deadlock, but it does not find the current line in them yet.
    if (lineObserver_) lineObserver_(line);
    if (out_) {
        std::string entry = line + "\r\n";
        out_->write(entry.data(), entry.size());
    }
    std::lock_guard<std::mutex> lk(mu_);
    ++counts_.lines;
    if (o_.keepLines) lines_.push_back(line);
    // With quiet set the board stays empty and boardChanged() stays false.
    if (!o_.quiet) board_.take(line);
}

void Viewer::handle(const uint8_t* data, size_t n, const platform::UdpAddress& from) {
    size_t prefixLen = strlen(HAND_OVER_PREFIX);
    // The bare prefix without an address is not a hand-over; it goes on to the envelope check and
    // is counted as bad.
    if (n > prefixLen && memcmp(data, HAND_OVER_PREFIX, prefixLen) == 0) {
        // Only a program on this machine may redirect the alive datagrams.
        platform::UdpAddress target;
        if (platform::isLoopback(from.ip) &&
            parseHostPort(std::string(reinterpret_cast<const char*>(data) + prefixLen, n - prefixLen), target) &&
            target.port != 0) {
            {
                // The lock is for aliveTarget() on other threads. sendAlive reads the target
                // without it, as it runs on the thread that makes this change.
                std::lock_guard<std::mutex> lk(mu_);
                o_.qalive = target;
                o_.hasQAlive = true;
            }
            current_.clear();  // a new run of the tool starts its numbers anew
            currentRecorded_ = false;
            // The new target hears at once, instead of waiting out the rest of the interval.
            sendAlive();
        }
        // A refused hand-over ends here too, without an answer and without counting as bad.
        return;
    }
    uint16_t number = 0;
    if (!checkEnvelope(data, n, number, line_)) {
        std::lock_guard<std::mutex> lk(mu_);
        ++counts_.bad;
        return;
    }
    {
        std::lock_guard<std::mutex> lk(mu_);
        ++counts_.good;
    }
    // The same envelope again (its answer was lost) is compared in place.
    const bool fresh = current_.size() != n || memcmp(current_.data(), data, n) != 0;
    // Neither current_ nor fresh_ moves here, so once the limit is reached each further new
    // envelope is ignored, and counted again whenever it is resent. A repeat of the last envelope
    // that was let through is still acknowledged.
    if (o_.answerLines && fresh_ >= o_.answerLines && fresh) {
        // The viewer stops answering part-way (it hangs, say) but stays alive.
        std::lock_guard<std::mutex> lk(mu_);
        ++counts_.ignored;
        return;
    }
    if (fresh) {
        // Remembered before the failure modes are tried. When the tool sends the same bytes again
        // after a WAIT or no answer, the envelope is no longer fresh, skips both picks and is
        // recorded and acknowledged.
        current_.assign(reinterpret_cast<const char*>(data), n);
        currentRecorded_ = false;
        ++fresh_;
        // WAIT goes first: with N of 2 and 3 and no seed, envelope 6 matches both and gets WAIT.
        if (pick(o_.waitEvery)) {
            {
                std::lock_guard<std::mutex> lk(mu_);
                ++counts_.waits;
            }
            const std::string wait = waitDatagram(number);
            reply(wait.data(), wait.size(), from);
            return;
        }
        if (pick(o_.ignoreEvery)) {
            std::lock_guard<std::mutex> lk(mu_);
            ++counts_.ignored;
            return;
        }
    }
    // A resent envelope counts as repeated only if its line was recorded before. It is then
    // acknowledged again but not recorded twice, since the first answer may have been lost.
    if (currentRecorded_) {
        std::lock_guard<std::mutex> lk(mu_);
        ++counts_.repeated;
    } else {
        // Recorded before the answer goes out, so a tool that has its acknowledgement can count on
        // the line having been passed on.
        record(line_);
        currentRecorded_ = true;
    }
    char ack[ACK_DATAGRAM_LEN];
    writeAck(number, ack);
    reply(ack, sizeof ack, from);
}

Counts Viewer::counts() const {
    std::lock_guard<std::mutex> lk(mu_);
    return counts_;
}

std::vector<std::string> Viewer::lines() const {
    std::lock_guard<std::mutex> lk(mu_);
    return lines_;
}

std::string Viewer::board() const {
    std::lock_guard<std::mutex> lk(mu_);
    return board_.render();
}

bool Viewer::boardChanged() {
    std::lock_guard<std::mutex> lk(mu_);
    // Reading and clearing happen under one lock, so a line recorded in between cannot lose its
    // mark.
    bool c = board_.changed;
    board_.changed = false;
    return c;
}

platform::UdpAddress Viewer::aliveTarget() const {
    std::lock_guard<std::mutex> lk(mu_);
    return o_.qalive;
}

}  // namespace orvane
