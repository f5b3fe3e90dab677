// SPDX-License-Identifier: GPL-3.0-or-later
// Real-time latency: from the moment the last byte of a stream frame leaves
// vantrel-sim (its write to the pseudo-terminal returns) to the moment the
// frame's log line arrives at orvane-sim (it is recorded), over 10,000 frames.
// Everything runs as in the program, in one process: the unit on a
// pseudo-terminal on its own thread, the RealTime job on a worker thread
// started by the job runner, the window's part on the main thread, and the
// viewer stand-in on loopback UDP on its own thread. Each frame carries one
// 'A' block whose value is the frame's number, so each line names its frame.
//
//   BM_RealTimeLatency        the job as built: it waits on the port for at
//                             most 5 ms when the line is idle
//   BM_PlainSleepLatency      the same loop with a plain 5 ms sleep on an idle
//                             line, as the yardstick (2,000 frames)
//   BM_FtdiLatency/16, /1     the job as built behind the modelled FT232R
//                             (vantrel-sim --ftdi-latency) at its 16 ms timer
//                             and at the 1 ms of the driver's low-latency
//                             flag (2,000 frames each). Measured from the
//                             moment the frame's last byte has crossed the
//                             line, so the time the chip holds it counts.
#include "jobs/job_runner.h"
#include "jobs/settings.h"
#include "platform/status_channel.h"
#include "../tests/context_access.h"
#include "jobs/open_link.h"
#include "link/realtime.h"
#include "telemetry/realtime_stream.h"
#include "telemetry/viewer_line_writer.h"
#include "orvane/orvane.h"
#include "platform/clock.h"
#include "platform/event_loop.h"
#include "platform/prompts.h"
#include "platform/pseudo_terminal.h"
#include "jobs/viewer_launch.h"
#include "telemetry/viewer_link.h"
#include "vantrel/live_stream.h"
#include "vantrel/pty_server.h"
#include "vantrel/telemetry_encoder.h"
#include "viewer_bench.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>

namespace {

constexpr uint64_t FRAME_PERIOD_US = 4000;  // 250 frames a second

class QuietPrompter : public platform::Prompter {
public:
    platform::Answer messageBox(const std::string&, const std::string&, platform::Icon, platform::Buttons) override {
        return platform::Answer::Cancel;
    }
    bool openFile(const platform::FileDialog&, std::string&) override { return false; }
    bool saveFile(const platform::FileDialog&, std::string&) override { return false; }
};

// After the enable frame: frame k at start + k x period, one 'A' block each.
// Notes where in the byte stream each frame ends.
class NumberedFrames : public vantrel::Unit::LiveSource {
public:
    NumberedFrames(const vantrel::Unit& unit, uint32_t count) : unit_(unit), count_(count) {}
    uint64_t produce(uint64_t nowUs, uint8_t, std::vector<vantrel::Transmission>& out) override {
        if (!started_) {
            if (unit_.stats().streamEnables == 0) return UINT64_MAX;
            started_ = true;
            startUs_ = nowUs + 200000;  // the job settles first
        }
        while (next_ < count_ && startUs_ + next_ * FRAME_PERIOD_US <= nowUs) {
            std::vector<uint8_t> block = {vantrel::LIVE_LINE_A};
            std::vector<uint8_t> m =
                vantrel::MessageBuilder::data(42001, 17).number(1, 4, static_cast<int32_t>(next_), 0).build();
            block.insert(block.end(), m.begin(), m.end());
            std::vector<uint8_t> f = vantrel::streamFrame(48, vantrel::typedBlock('A', block));
            total_ += f.size();
            // The line takes the frame's bytes one after the other, after
            // what it still carries.
            lineFreeUs_ = std::max(lineFreeUs_, nowUs) + f.size() * vantrel::BYTE_TIME_US;
            {
                std::lock_guard<std::mutex> lk(mu);
                ends.push_back(total_);
                lineEnds.push_back(lineFreeUs_);
            }
            out.push_back({vantrel::Segment{f}});
            ++next_;
        }
        return next_ < count_ ? startUs_ + next_ * FRAME_PERIOD_US : UINT64_MAX;
    }
    std::mutex mu;
    std::vector<uint64_t> ends;      // byte count at the end of frame k
    std::vector<uint64_t> lineEnds;  // when the last byte of frame k has crossed the line

private:
    const vantrel::Unit& unit_;
    uint32_t count_;
    bool started_ = false;
    uint64_t startUs_ = 0, total_ = 0, lineFreeUs_ = 0;
    uint32_t next_ = 0;
};

// The loop of the job with a plain sleep on an idle line.
zor::JobResult plainSleepRealTime(zor::AppContext& ctx, zor::JobBlock& job) {
    if (openLink(ctx) != 0) return zor::JobResult::LinkNotOpened;
    platform::Clock& clk = platform::clock();
    uint32_t tEnable = clk.tickMs() - ENABLE_PERIOD_MS;
    zor::ViewerLineWriter viewer(ctx.viewer->lineSender(), ctx.flags.oldParameters);
    while (job.cancelRequested.load() == 0) {
        if (clk.tickMs() - tEnable >= ENABLE_PERIOD_MS) {
            zorTxExtRxEnable(*ctx.link);
            tEnable = clk.tickMs();
        }
        int b = ctx.link->readLinkByte();
        if (b < 0) {
            clk.sleepMs(RT_IDLE_WAIT_MS);
            continue;
        }
        if (ctx.realTime.takeByte(static_cast<uint8_t>(b), ctx.decodeEnv(), viewer) == zor::StreamResult::FrameOk) tEnable = clk.tickMs();
    }
    return zor::JobResult::Done;
}

struct Figures {
    double medianUs = 0, p99Us = 0, meanUs = 0, maxUs = 0;
    size_t frames = 0;
};
Figures latest[4];

// ftdiMs 0: no chip, measured from the write that passed the frame's last
// byte on; else the chip's timer, measured from the line.
Figures measure(benchmark::State& state, uint32_t frames, bool plain, uint32_t ftdiMs = 0) {
    FreshContext fresh;  // a fresh job runner, link session and card store for each measurement
    platform::EventLoop loop;
    platform::LoopStatusWindow window(loop);
    QuietPrompter prompter;
    platform::setStatusWindow(&window);
    platform::setPrompter(&prompter);
    resetStatusChannel();
    testLink().closeAdapter();
    testRealTime() = zor::RealTimeStream{};
    installJobBodies(testJobs());
    if (plain) testJobs().registerBody(zor::JobId::RealTime, plainSleepRealTime);
    testFlags().udpEnabled = 1;
    Figures fig;

    openViewerLink(fresh.ctx);
    orvane::Viewer viewer(viewerbench::standInOptions(), platform::realNetwork());
    if (viewer.start() != orvane::Viewer::Start::Listening) {
        state.SkipWithError("orvane-sim did not start");
        return fig;
    }
    testViewer().setViewerPort(viewer.port());
    testViewer().setLastViewerPort(viewer.port());
    std::vector<uint64_t> arrived(frames, 0);
    viewer.setLineObserver([&arrived](const std::string& line) {
        uint64_t now = platform::monotonicMicros();
        size_t k = static_cast<size_t>(std::stoul(line.substr(line.rfind(';') + 1)));
        if (k < arrived.size() && !arrived[k]) arrived[k] = now;
    });

    vantrel::Unit unit(vantrel::demoCard().image);
    NumberedFrames source(unit, frames);
    unit.setLiveSource(&source);
    vantrel::PtyServer server(unit);
    server.setFtdiLatency(ftdiMs);
    std::string why;
    if (!server.open(why)) {
        state.SkipWithError(why.c_str());
        return fig;
    }
    std::vector<std::pair<uint64_t, uint64_t>> writes;  // (bytes so far, when)
    writes.reserve(frames * 4);
    server.setWriteObserver([&writes](uint64_t total, uint64_t at) { writes.push_back({total, at}); });
    testContext().adapterPortOverride = server.path();

    std::atomic<bool> stop{false};
    std::thread unitThread([&] {
        platform::usePreciseTimers();
        server.run(stop);
    });
    std::thread viewerThread([&] {
        platform::usePreciseTimers();
        while (!stop.load()) viewer.serveFor(5);
    });

    if (testJobs().start({zor::JobId::RealTime}) != 0) state.SkipWithError("job not started");
    auto deadline = std::chrono::steady_clock::now() +
                    std::chrono::microseconds(frames * FRAME_PERIOD_US + 30000000ull);
    auto lastTick = std::chrono::steady_clock::now();
    for (auto _ : state) {
        while (viewer.counts().lines < frames && std::chrono::steady_clock::now() < deadline) {
            loop.waitAndProcess(20);
            if (std::chrono::steady_clock::now() - lastTick >= std::chrono::milliseconds(100)) {
                testViewer().pollViewer();
                lastTick = std::chrono::steady_clock::now();
            }
        }
    }
    testJobs().breakCommand();
    while (testJobs().state() == JOB_RUNNING) loop.waitAndProcess(5);
    testJobs().finishJob();
    loop.processPending();
    stop = true;
    unitThread.join();
    viewerThread.join();

    // The moment each frame's last byte left: the first write that took the
    // byte count to the frame's end.
    std::vector<double> lat;
    {
        std::lock_guard<std::mutex> lk(source.mu);
        size_t w = 0;
        for (size_t k = 0; k < source.ends.size() && k < frames; ++k) {
            while (w < writes.size() && writes[w].first < source.ends[k]) ++w;
            if (w == writes.size() || !arrived[k]) continue;
            uint64_t from = ftdiMs ? source.lineEnds[k] : writes[w].second;
            lat.push_back(static_cast<double>(arrived[k]) - static_cast<double>(from));
        }
    }
    std::sort(lat.begin(), lat.end());
    if (!lat.empty()) {
        fig.frames = lat.size();
        fig.medianUs = lat[lat.size() / 2];
        fig.p99Us = lat[std::min(lat.size() - 1, lat.size() * 99 / 100)];
        fig.maxUs = lat.back();
        double sum = 0;
        for (double v : lat) sum += v;
        fig.meanUs = sum / static_cast<double>(lat.size());
    }
    state.counters["frames"] = static_cast<double>(fig.frames);
    state.counters["median_us"] = fig.medianUs;
    state.counters["p99_us"] = fig.p99Us;
    state.counters["mean_us"] = fig.meanUs;
    state.counters["max_us"] = fig.maxUs;

    unit.setLiveSource(nullptr);
    testLink().closeAdapter();
    testViewer().close();
    testContext().adapterPortOverride = "";
    platform::setStatusWindow(nullptr);
    platform::setPrompter(nullptr);
    return fig;
}

void BM_RealTimeLatency(benchmark::State& state) { latest[0] = measure(state, 10000, false); }
void BM_PlainSleepLatency(benchmark::State& state) { latest[1] = measure(state, 2000, true); }
void BM_FtdiLatency(benchmark::State& state) {
    uint32_t ms = static_cast<uint32_t>(state.range(0));
    latest[ms == 16 ? 2 : 3] = measure(state, 2000, false, ms);
}

BENCHMARK(BM_RealTimeLatency)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_PlainSleepLatency)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_FtdiLatency)->Arg(16)->Arg(1)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    const char* names[4] = {"real-time job (wait on the port)", "plain 5 ms sleep",
                            "FT232R at 16 ms, from the line", "FT232R at 1 ms, from the line"};
    for (int i = 0; i < 4; ++i)
        if (latest[i].frames)
            printf("%s: %zu frames, median %.0f us, 99th percentile %.0f us, mean %.0f us, max %.0f us\n", names[i],
                   latest[i].frames, latest[i].medianUs, latest[i].p99Us, latest[i].meanUs, latest[i].maxUs);
    printf("goal: median under 1000 us, 99th percentile under 3000 us\n");
    benchmark::Shutdown();
    return 0;
}
