// SPDX-License-Identifier: GPL-3.0-or-later
// What the parts of the fault-injection soak share: the tally of a part (runs,
// outcomes by result code, problems found, the longest wait seen, memory), a
// serial driver that notes when each request went out, the independent
// checks of what the tool took from a card, and small process helpers.
#pragma once
#include "../resident_memory.h"
#include "../context_access.h"
#include "store/sdc_fat.h"
#include "platform/serial.h"
#include "vantrel/card.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace soak {

struct Options {
    bool shortForm = false;
    uint64_t seed = 1;
    int linkRunsPerConfig = 6;  // runs per failure mode and rate over the pseudo-terminal
    int cardRuns = 200;         // damaged cards on the virtual clock
    int vanishRuns = 4;
    int viewerLines = 60;       // lines per viewer mode
    bool mounts = true;         // try a tmpfs for the file faults
};

// The tally of one part of the soak.
struct Tally {
    std::string name;
    std::string fed;
    int runs = 0;
    std::map<std::string, int> outcomes;  // "update 0", "readItem 4", ...
    std::vector<std::string> problems;    // each a broken promise; the soak fails with any
    double longestWaitMs = 0;             // the longest time between requests (or a request and the end)
    std::string memory;                   // how memory went over the runs
    std::string notes;

    void outcome(const std::string& what, int32_t code) { ++outcomes[what + " " + std::to_string(code)]; }
    void problem(const std::string& what);
    std::string outcomeText() const;
};

// Heap bytes in use, in KiB (resident memory: residentKiB).
long heapInUseKiB();
// Memory over runs: sampled after each run; flat when the heap in use after
// the warm-up runs ends within the allowance of where it started.
class MemoryTrend {
public:
    void sample();
    // Empty when flat, else why not.
    std::string verdict(int warmup, long allowanceKiB) const;
    std::string text(int warmup) const;

private:
    std::vector<long> heap_, rss_;
};

// A serial driver with the moment (platform::clock(), so virtual time on the
// virtual clock) at which each request is written.
class TimedSerial : public platform::SerialSystem {
public:
    explicit TimedSerial(platform::SerialSystem& inner) : inner_(inner) {}
    int32_t createDeviceList(uint32_t& count) override { return inner_.createDeviceList(count); }
    std::vector<platform::SerialDeviceInfo> deviceList() override { return inner_.deviceList(); }
    int32_t openByDescription(const std::string& d, std::unique_ptr<platform::SerialPort>& port) override;
    int32_t openByPath(const std::string& path, std::unique_ptr<platform::SerialPort>& port) override;
    std::string lastProblem() override { return inner_.lastProblem(); }

    // Writes so far, and a call that runs on each (the vanish part pulls the plug there).
    size_t writes();
    void onWrite(std::function<void(size_t)> hook);
    // Runs op and returns the longest stretch in ms without a request: from
    // the start to the first request, between two, and from the last to the end.
    double longestQuietMs(const std::function<void()>& op);

private:
    friend class TimedPort;
    void noteWrite();
    platform::SerialSystem& inner_;
    std::mutex mu_;
    std::vector<uint32_t> times_;
    std::function<void(size_t)> hook_;
};

// The steps of the update job with each one's result (-1: not reached), and
// the longest stretch in ms without a request while they ran.
struct UpdateSteps {
    int32_t open = -1, info = -1, fat = -1;
    double quietMs = 0;
};
UpdateSteps runUpdateSteps(TimedSerial& timed);

// The limit a link operation keeps to between two requests: one reply wait
// of 2000 ms, and slack for a loaded machine.
constexpr double QUIET_LIMIT_MS = 2000 + 600;

// What the tool took from the card, checked against the card itself.
// codeInfo: readInfoBlock's result; codeFat: readCard's. Adds problems to t.
void checkUpdate(const vantrel::CardImage& card, int32_t codeInfo, int32_t codeFat, Tally& t, const std::string& run);
// The card's bytes at sector first (false when the card ends before).
bool cardHolds(const vantrel::CardImage& card, uint64_t first, const uint8_t* bytes, uint64_t len);

// Whole files.
std::string readWhole(const std::string& path);
bool fileExists(const std::string& path);

// The parts.
Tally linkSoak(const Options& o);
Tally vanishSoak(const Options& o);
Tally cardSoak(const Options& o);
Tally viewerSoak(const Options& o);
Tally filesSoak(const Options& o);
// The second process of the viewer part: sprays datagrams at target. rate:
// datagrams per second, 0 as fast as the system takes them, below 0 bursts
// of 60 every 20 ms (about 3000 a second).
int sprayMain(const std::string& target, const std::string& forgeFrom, double seconds, double rate = -1);

std::string buildPath(const std::string& rel);

}  // namespace soak
