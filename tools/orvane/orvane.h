// SPDX-License-Identifier: GPL-3.0-or-later
// orvane-sim: a stand-in for the viewer Orvane. It listens on a UDP port,
// checks each envelope that the tool sends (">1SF" number ",T;" line ";$" CRC),
// records the lines of good ones (optionally to a .log file that the tool can
// replay) and acknowledges them; it tells the tool it is alive by a datagram
// of its own right after start and then every second. Failure modes (WAIT
// answers, ignored envelopes, silence) can be switched on for tests.
#pragma once
#include "platform/files.h"
#include "platform/udp.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

namespace orvane {

constexpr uint16_t DEFAULT_PORT = 8080;
constexpr uint32_t ALIVE_INTERVAL_MS = 1000;
constexpr size_t DATAGRAM_MAX = 2048;
// The control datagram by which a second instance hands its alive target to
// the one that holds the port.
constexpr const char* HAND_OVER_PREFIX = "#orvane-sim QAlive=";

struct Options {
    uint16_t port = DEFAULT_PORT;  // 0: the system picks one
    uint32_t bindIp = platform::IPV4_LOOPBACK;
    std::string outPath;           // append each recorded line and CR LF
    bool quiet = false;            // no value display
    bool hasQAlive = false;
    platform::UdpAddress qalive;   // where the alive datagrams go
    uint32_t waitEvery = 0;        // answer WAIT to every N-th new envelope
    uint32_t ignoreEvery = 0;      // let every N-th new envelope go unanswered
    bool silent = false;           // send nothing at all
    uint32_t answerLines = 0;      // answer only the first N new envelopes, then none (0: no limit)
    bool seeded = false;           // with a seed, each new envelope is picked with chance 1/N
    uint32_t seed = 0;
    uint32_t aliveIntervalMs = ALIVE_INTERVAL_MS;
    bool keepLines = false;        // keep the recorded lines in memory (tests)
};

// 0 parsed; 1 help asked for; 2 a bad command line (error says why).
int parseOptions(const std::vector<std::string>& args, Options& o, std::string& error);
std::string usageText();

struct Counts {
    uint64_t good = 0;      // envelopes that passed the check (repeats included)
    uint64_t bad = 0;       // datagrams that failed it
    uint64_t repeated = 0;  // good envelopes whose line was already recorded
    uint64_t lines = 0;     // lines recorded
    uint64_t waits = 0;     // WAIT answers given
    uint64_t ignored = 0;   // envelopes left unanswered on purpose
};
std::string countsText(const Counts& c);

// Checks one envelope; on success gives its number and line.
bool checkEnvelope(const uint8_t* data, size_t n, uint16_t& number, std::string& line);
std::string ackDatagram(uint16_t number);
// The acknowledgement of envelope number written to out (ACK_DATAGRAM_LEN bytes).
constexpr size_t ACK_DATAGRAM_LEN = 19;
void writeAck(uint16_t number, char (&out)[ACK_DATAGRAM_LEN]);
std::string waitDatagram(uint16_t number);
std::string aliveDatagram();
std::string handOverDatagram(const platform::UdpAddress& target);
// Reads "HOST:PORT" (dotted IPv4, port 1..65535).
bool parseHostPort(const std::string& text, platform::UdpAddress& out);

// The latest value of each parameter, with the label and unit from the
// descriptor lines.
class ValueBoard {
public:
    void take(const std::string& line);
    std::string render() const;
    bool changed = false;

private:
    struct Entry {
        std::string label, unit, value;
    };
    std::map<std::pair<std::string, unsigned>, Entry> entries_;
};

class Viewer {
public:
    explicit Viewer(Options o, platform::UdpNetwork& net = platform::network());
    enum class Start { Listening, HandedOver, Failed };
    // Binds the port. When it is taken, hands the alive target to the
    // instance that holds it (HandedOver). Failed: error() says why.
    Start start();
    // Handles every waiting datagram and sends the alive datagram when it is
    // due. Never waits.
    void serve();
    // Waits up to limitMs for a datagram and handles it (one: more that wait
    // are taken by the next calls, which then do not wait), and sends the
    // alive datagram when it is due.
    void serveFor(uint32_t limitMs);

    uint16_t port() const { return port_; }
    std::string error() const { return error_; }
    Counts counts() const;
    std::vector<std::string> lines() const;
    std::string board() const;
    bool boardChanged();
    platform::UdpAddress aliveTarget() const;
    // Told of each line as it is recorded, on the thread that serves.
    void setLineObserver(std::function<void(const std::string&)> observer) { lineObserver_ = std::move(observer); }

private:
    // Handles up to count datagrams, the first waited for up to waitMs (the
    // others never), and sends the alive datagram when it is due.
    void serveUpTo(int count, uint32_t waitMs);
    void handle(const uint8_t* data, size_t n, const platform::UdpAddress& from);
    void reply(const char* bytes, size_t n, const platform::UdpAddress& to);
    void record(const std::string& line);
    void sendAlive();
    bool pick(uint32_t every);

    Options o_;
    platform::UdpNetwork& net_;
    std::unique_ptr<platform::UdpSocket> sock_;
    std::unique_ptr<platform::File> out_;
    uint16_t port_ = 0;
    std::string error_;
    uint32_t lastAlive_ = 0;
    std::string current_;    // the last good envelope, as it came
    std::string line_;       // its line (kept, so that its room is reused)
    bool currentRecorded_ = false;
    uint64_t fresh_ = 0;     // new envelopes seen
    std::mt19937 rng_;
    std::function<void(const std::string&)> lineObserver_;

    mutable std::mutex mu_;  // what other threads may read
    Counts counts_;
    std::vector<std::string> lines_;
    ValueBoard board_;
};

}  // namespace orvane
