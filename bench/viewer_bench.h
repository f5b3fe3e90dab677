// SPDX-License-Identifier: GPL-3.0-or-later
// What the benchmarks of sending lines to the viewer share: the process as
// the program runs it (a worker thread for the job, this thread as the window
// with its status channel and 100 ms poll of the socket, orvane-sim's library
// on a thread of its own over UDP on loopback), and the yardstick they are
// measured against, a plain blocking UDP ping-pong on loopback.
#pragma once
#include "../tests/context_access.h"
#include "link/link_frame.h"
#include "orvane/orvane.h"
#include "platform/event_loop.h"
#include "platform/prompts.h"
#include "jobs/viewer_launch.h"
#include "telemetry/viewer_link.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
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
    FreshContext fresh;  // the context the job, the viewer link and the window share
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
        if (openViewerLink(testContext()) != 0) abort();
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

// The yardstick: a plain blocking UDP ping-pong on loopback. Two threads, each
// with a blocking socket connected to the other's; one sends a 96-byte
// datagram and waits for it to come back, the other sends back what it gets.
// state.range(0) round trips. Counter lines_per_s (round trips a second): the
// most a stop-and-wait sender can deliver here.
inline void pingPongYardstick(benchmark::State& state) {
    const int trips = static_cast<int>(state.range(0));
    auto bound = [] {
        int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa);
        return fd;
    };
    auto connectTo = [](int fd, int peer) {
        sockaddr_in sa{};
        socklen_t len = sizeof sa;
        ::getsockname(peer, reinterpret_cast<sockaddr*>(&sa), &len);
        ::connect(fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa);
    };
    const int ping = bound(), pong = bound();
    connectTo(ping, pong);
    connectTo(pong, ping);
    int delivered = 0;
    for (auto _ : state) {
        std::thread echo([pong, trips] {
            char buf[96];
            for (int i = 0; i < trips; ++i) {
                ssize_t n = ::recv(pong, buf, sizeof buf, 0);
                if (n <= 0 || ::send(pong, buf, static_cast<size_t>(n), 0) != n) return;
            }
        });
        char out[96], in[96];
        std::memset(out, '7', sizeof out);
        for (int i = 0; i < trips; ++i) {
            if (::send(ping, out, sizeof out, 0) != static_cast<ssize_t>(sizeof out)) break;
            if (::recv(ping, in, sizeof in, 0) != static_cast<ssize_t>(sizeof in)) break;
            ++delivered;
        }
        echo.join();
    }
    ::close(ping);
    ::close(pong);
    state.counters["lines_per_s"] = benchmark::Counter(delivered, benchmark::Counter::kIsRate);
}

// Collects the lines_per_s of the yardstick (a benchmark named "...Yardstick")
// and of the others, round after round, to print their ratio.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    std::vector<double> yardstick, rates;
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& r : runs) {
            auto it = r.counters.find("lines_per_s");
            if (it == r.counters.end()) continue;
            (r.benchmark_name().find("Yardstick") != std::string::npos ? yardstick : rates).push_back(it->second.value);
        }
    }
};

inline double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// The main of a benchmark measured against the yardstick: runs the
// benchmarks with the rig E in place (slot points at it meanwhile) and prints
// both rates and their ratio, "what: R lines/s, ... ratio X" plus note. The
// yardstick and the benchmarks take turns for --rounds=N rounds (default 3),
// and the medians are compared, so that the load of a shared machine weighs
// on both alike.
template <class E>
int runAgainstBaseline(int argc, char** argv, E*& slot, const char* what, const char* note) {
    int rounds = 3;
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--rounds=", 9) == 0) {
            rounds = std::max(1, std::atoi(argv[i] + 9));
            for (int j = i; j + 1 < argc; ++j) argv[j] = argv[j + 1];
            --argc;
            break;
        }
    benchmark::Initialize(&argc, argv);
    E rig;
    slot = &rig;
    RatioReporter reporter;
    for (int r = 0; r < rounds; ++r) benchmark::RunSpecifiedBenchmarks(&reporter);
    const double y = median(reporter.yardstick), rate = median(reporter.rates);
    if (y > 0 && rate > 0)
        printf("%s: %.0f lines/s, UDP ping-pong yardstick: %.0f round trips/s, ratio %.2f (medians of %d rounds)%s\n",
               what, rate, y, rate / y, rounds, note);
    slot = nullptr;
    benchmark::Shutdown();
    return 0;
}

}  // namespace viewerbench
