// SPDX-License-Identifier: GPL-3.0-or-later
// Export of a demo recording to the viewer stand-in while another program
// floods the tool's viewer socket from 127.0.0.2 with forged acknowledgements,
// forged wait requests and junk. The tool drops what does not come from the
// viewer; what this measures is what the flood still costs: the time of the
// whole export (the wait for the viewer included) without a flood, at 1,300
// datagrams a second, and with the flood as fast as one thread sends it.
//
//   BM_ExportUnderFlood/entry:E/flood:F   exportItemToOv over Telemetry entry
//        E (0: the recording "export 1" sends, 3: the long one); F datagrams a
//        second, 0 none, -1 as fast as it goes
//
// Counters: lines the viewer received, flood_per_s the rate the flood
// reached, dropped the datagrams the tool took and dropped meanwhile.
#include "jobs/jobs.h"
#include "demo_recording.h"
#include "viewer_bench.h"

#include <chrono>
#include <cstdio>

namespace {

constexpr uint32_t FLOOD_SOURCE = 0x7F000002;  // 127.0.0.2

// A thread that sends `rate` datagrams a second (below 0 as fast as it goes)
// to the viewer link's socket from 127.0.0.2 until it is destroyed.
class Flood {
public:
    explicit Flood(double rate) {
        if (rate == 0) return;
        std::unique_ptr<platform::UdpSocket> sock;
        if (platform::realNetwork().open({FLOOD_SOURCE, 0}, sock) != platform::UdpOpenResult::Ok) abort();
        const platform::UdpAddress to{platform::IPV4_LOOPBACK, testViewer().myPort()};
        thread_ = std::thread([this, rate, to, s = std::move(sock)] {
            const auto start = std::chrono::steady_clock::now();
            uint64_t due = 0;
            while (!stop_.load(std::memory_order_relaxed)) {
                const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
                due = rate < 0 ? sent_ + 64 : static_cast<uint64_t>(elapsed * rate);
                for (; sent_ < due; ++sent_) send(*s, to);
                if (rate > 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            seconds_ = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        });
    }
    ~Flood() { finish(); }
    // Stops the flood; the datagrams a second it reached.
    double finish() {
        if (thread_.joinable()) {
            stop_ = true;
            thread_.join();
        }
        return seconds_ > 0 ? static_cast<double>(sent_) / seconds_ : 0;
    }

private:
    // Every third datagram a forged acknowledgement, every third a forged
    // wait request, the rest junk; the numbers run through those the export
    // uses.
    void send(platform::UdpSocket& s, const platform::UdpAddress& to) {
        char d[40];
        const unsigned number = static_cast<unsigned>(sent_ % 0x10000);
        int n = 0;
        switch (sent_ % 3) {
        case 0: n = snprintf(d, sizeof d, "<1SF%04X,T;OK;x", number); break;
        case 1: n = snprintf(d, sizeof d, "<1SF%04X,C;WAIT;", number); break;
        default: n = snprintf(d, sizeof d, "junk %llu", static_cast<unsigned long long>(sent_)); break;
        }
        s.sendTo(d, static_cast<size_t>(n), to);
    }

    std::thread thread_;
    std::atomic<bool> stop_{false};
    uint64_t sent_ = 0;
    double seconds_ = 0;
};

struct Env : viewerbench::ViewerRig {
    std::vector<uint8_t> items[4];
    Env() {
        for (uint32_t e : {0u, 3u}) {
            items[e] = viewerbench::downloadDemoRecording(e);
            if (items[e].empty()) abort();
        }
        startViewer();
    }
};

Env* env = nullptr;

void BM_ExportUnderFlood(benchmark::State& state) {
    const std::vector<uint8_t>& item = env->items[state.range(0)];
    const uint64_t linesBefore = env->sim->counts().lines;
    const uint32_t droppedBefore = testViewer().foreignDatagrams();
    Flood flood(static_cast<double>(state.range(1)));
    for (auto _ : state) {
        int32_t r = env->onWorker([&item] { return zor::toInt(exportItemToOv(testContext(), item.data(), static_cast<uint32_t>(item.size()))); });
        if (r != 0) state.SkipWithError("export failed");
    }
    state.counters["flood_per_s"] = flood.finish();
    state.counters["lines"] = static_cast<double>(env->sim->counts().lines - linesBefore);
    state.counters["dropped"] = static_cast<double>(testViewer().foreignDatagrams() - droppedBefore);
}

BENCHMARK(BM_ExportUnderFlood)
    ->ArgNames({"entry", "flood"})
    ->ArgsProduct({{0, 3}, {0, 1300, -1}})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    Env rig;
    env = &rig;
    benchmark::RunSpecifiedBenchmarks();
    env = nullptr;
    benchmark::Shutdown();
    return 0;
}
