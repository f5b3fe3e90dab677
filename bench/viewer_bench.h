// SPDX-License-Identifier: GPL-3.0-or-later
// What the benchmarks of sending lines to the viewer share: the process as
// the program runs it (a worker thread for the job, this thread as the window
// with its status channel and 100 ms poll of the socket, orvane-sim's library
// on a thread of its own over UDP on loopback), and the yardstick they are
// measured against, the plain send loop that sleeps 2 ms between polls.
#pragma once
#include "../tests/context_access.h"
#include "link/link_frame.h"
#include "orvane/orvane.h"
#include "platform/event_loop.h"
#include "platform/prompts.h"
#include "app/viewer_launch.h"
#include "telemetry/viewer_link.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace viewerbench {

// Shows a box on stderr and answers Cancel; the open-file dialog gives path.
class BenchPrompter : public platform::Prompter {
public:
    std::string path;
    platform::Answer messageBox(const std::string& text, const std::string&, platform::Icon,
                                platform::Buttons) override {
        fprintf(stderr, "box: %s\n", text.c_str());
        return platform::Answer::Cancel;
    }
    bool openFile(const platform::FileDialog&, std::string& p) override {
        if (path.empty()) return false;
        p = path;
        return true;
    }
    bool saveFile(const platform::FileDialog&, std::string&) override { return false; }
};

// orvane-sim on a free loopback port, quiet, saying it is alive to the
// open viewer link every 20 ms so that the wait for the viewer costs little of
// a measurement.
inline orvane::Options standInOptions() {
    orvane::Options o;
    o.port = 0;
    o.quiet = true;
    o.hasQAlive = true;
    o.qalive = {platform::IPV4_LOOPBACK, testViewer().myPort()};
    o.aliveIntervalMs = 20;
    return o;
}

// The window, the viewer link and orvane-sim answering on loopback.
struct ViewerRig {
    platform::EventLoop loop;
    platform::LoopStatusWindow window{loop};
    BenchPrompter prompter;
    std::unique_ptr<orvane::Viewer> sim;
    std::thread simThread;
    std::atomic<bool> stop{false};

    ViewerRig() {
        platform::setStatusWindow(&window);
        platform::setPrompter(&prompter);
    }
    ~ViewerRig() {
        if (simThread.joinable()) {
            stop = true;
            simThread.join();
            testViewer().close();
        }
        platform::setStatusWindow(nullptr);
        platform::setPrompter(nullptr);
    }

    // Opens the viewer link and starts orvane-sim.
    void startViewer() {
        testFlags().udpEnabled = 1;
        if (openViewerLink(zor::appContext()) != 0) abort();
        sim = std::make_unique<orvane::Viewer>(standInOptions(), platform::realNetwork());
        if (sim->start() != orvane::Viewer::Start::Listening) abort();
        testViewer().setViewerPort(sim->port());
        simThread = std::thread([this] {
            while (!stop.load()) sim->serveFor(10);
        });
    }

    // Runs fn on a worker while this thread plays the window.
    int32_t onWorker(const std::function<int32_t()>& fn) {
        std::atomic<bool> done{false};
        std::atomic<int32_t> result{-1};
        std::thread worker([&] {
            result = fn();
            done = true;
        });
        auto lastTick = std::chrono::steady_clock::now();
        while (!done.load()) {
            loop.waitAndProcess(20);
            auto now = std::chrono::steady_clock::now();
            if (now - lastTick >= std::chrono::milliseconds(100)) {
                testViewer().pollViewer();  // the window's 100 ms timer
                lastTick = now;
            }
        }
        worker.join();
        loop.processPending();
        return result.load();
    }
};

// The plain form of one send with acknowledgement: poll the socket without
// waiting, and sleep 2 ms between polls.
inline bool sendPollAndSleep(platform::UdpSocket& sock, const platform::UdpAddress& to, uint16_t number,
                             const char* line) {
    char head[ENVELOPE_HEAD_SIZE], envelope[ENVELOPE_SIZE];
    int n = snprintf(head, sizeof head, ">1SF%04X,T;%s", number, line);
    n = snprintf(envelope, sizeof envelope, "%s;$%04X", head,
                 crc16(reinterpret_cast<const uint8_t*>(head), static_cast<size_t>(n)));
    sock.sendTo(envelope, static_cast<size_t>(n), to);
    for (int poll = 0; poll < POLLS_PER_ATTEMPT; ++poll) {
        uint8_t buf[VIEWER_DATAGRAM_MAX];
        platform::UdpAddress from;
        int err = 0;
        long got = sock.receiveFrom(buf, sizeof buf, from, err);
        if (got >= REPLY_MIN_LEN && memcmp(buf, "<1SF", 4) == 0 && memcmp(buf + 8, ",T;OK;", 6) == 0) {
            int ack = 0;
            for (int i = 4; i < 8; ++i) ack = ack * 16 + hexDigitValue(static_cast<char>(buf[i]));
            if (ack == number) return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

// The yardstick: state.range(0) lines, lineFormat filled with the line's
// number twice (a time stamp and a value), sent to the rig's viewer with
// sendPollAndSleep. Counter lines_per_s.
inline void pollAndSleepBaseline(benchmark::State& state, ViewerRig& rig, const char* lineFormat) {
    const int lines = static_cast<int>(state.range(0));
    std::unique_ptr<platform::UdpSocket> sock;
    platform::realNetwork().open({platform::IPV4_LOOPBACK, 0}, sock);
    platform::UdpAddress to{platform::IPV4_LOOPBACK, rig.sim->port()};
    int delivered = 0;
    for (auto _ : state) {
        for (int i = 1; i <= lines; ++i) {
            char line[64];
            snprintf(line, sizeof line, lineFormat, i, i);
            delivered += sendPollAndSleep(*sock, to, static_cast<uint16_t>(0x8000 + i), line);
        }
    }
    state.counters["lines_per_s"] = benchmark::Counter(delivered, benchmark::Counter::kIsRate);
}

// Collects the lines_per_s of the baseline (a benchmark named "...Baseline")
// and of the others, to print their ratio.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    double baselineRate = 0, rate = 0;
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& r : runs) {
            auto it = r.counters.find("lines_per_s");
            if (it == r.counters.end()) continue;
            (r.benchmark_name().find("Baseline") != std::string::npos ? baselineRate : rate) = it->second.value;
        }
    }
};

// The main of a benchmark measured against the yardstick: runs the
// benchmarks with the rig E in place (slot points at it meanwhile) and prints
// both rates and their ratio, "what: R lines/s, ... ratio X" plus note.
template <class E>
int runAgainstBaseline(int argc, char** argv, E*& slot, const char* what, const char* note) {
    benchmark::Initialize(&argc, argv);
    E rig;
    slot = &rig;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (reporter.baselineRate > 0 && reporter.rate > 0)
        printf("%s: %.0f lines/s, poll-and-sleep baseline: %.0f lines/s, ratio %.1f%s\n", what, reporter.rate,
               reporter.baselineRate, reporter.rate / reporter.baselineRate, note);
    slot = nullptr;
    benchmark::Shutdown();
    return 0;
}

}  // namespace viewerbench
