// Export of the demo card's long recording (1.1 MB) to the viewer stand-in
// over UDP on loopback, as the program does it: the export on a worker
// thread, the window's part (status channel, 100 ms poll of the socket) on
// the main thread, orvane-sim's library on a thread of its own. The item is
// first downloaded from the simulated unit (on a virtual clock, so that the
// download costs no measured time); then the export runs on the real clock.
//
//   BM_PollAndSleepBaseline  the plain send loop that sleeps 2 ms between
//                            polls for the answer, kept here as the yardstick
//   BM_ExportLongRecording   exportItemToOv over the 1.1 MB recording
#include "app/job_runner.h"
#include "app/runtime_flags.h"
#include "link/link_frame.h"
#include "orvane/orvane.h"
#include "platform/event_loop.h"
#include "platform/prompts.h"
#include "store/sdc_fat.h"
#include "telemetry/item_stream.h"
#include "telemetry/viewer_link.h"
#include "vantrel/in_process.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

namespace {

class QuietPrompter : public platform::Prompter {
public:
    platform::Answer messageBox(const std::string& text, const std::string&, platform::Icon,
                                platform::Buttons) override {
        fprintf(stderr, "box: %s\n", text.c_str());
        return platform::Answer::Cancel;
    }
    bool openFile(const platform::FileDialog&, std::string&) override { return false; }
    bool saveFile(const platform::FileDialog&, std::string&) override { return false; }
};

// The long recording as the download job reads it from the simulated unit.
std::vector<uint8_t> downloadLongRecording() {
    vantrel::SimulatedLink link;  // installs its virtual clock until it goes
    if (TaskUpdate(jobBlock) != 0) return {};
    const uint32_t entry = 3;
    std::vector<uint8_t> bytes(getLenFAT(sdcFat.fatArea[CAT_TELEMETRY], entry));
    if (readItem(CAT_TELEMETRY, entry, bytes.data(), bytes.size()) != 0) return {};
    if (bytes != vantrel::demoCard().content.areas[CAT_TELEMETRY].current[entry].bytes) return {};
    return bytes;
}

struct Env {
    platform::EventLoop loop;
    platform::LoopStatusWindow window{loop};
    QuietPrompter prompter;
    std::unique_ptr<orvane::Viewer> sim;
    std::thread simThread;
    std::atomic<bool> stop{false};
    std::vector<uint8_t> item;

    Env() {
        platform::setStatusWindow(&window);
        platform::setPrompter(&prompter);
        item = downloadLongRecording();
        if (item.empty()) abort();
        udpEnabled = 1;
        if (openViewerLink() != 0) abort();
        orvane::Options o;
        o.port = 0;
        o.quiet = true;
        o.hasQAlive = true;
        o.qalive = {platform::IPV4_LOOPBACK, viewerLink.MyPort.load()};
        o.aliveIntervalMs = 20;  // so that the wait for the viewer costs little
        sim = std::make_unique<orvane::Viewer>(o, platform::realNetwork());
        if (sim->start() != orvane::Viewer::Start::Listening) abort();
        viewerLink.UdpPortOV = sim->port();
        simThread = std::thread([this] {
            while (!stop.load()) sim->serveFor(10);
        });
    }
    ~Env() {
        stop = true;
        simThread.join();
        closeViewerLink();
        platform::setStatusWindow(nullptr);
        platform::setPrompter(nullptr);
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
                pollViewer();  // the window's 100 ms timer
                lastTick = now;
            }
        }
        worker.join();
        loop.processPending();
        return result.load();
    }
};

Env* env = nullptr;
double baselineRate = 0, exportRate = 0;

// The plain form of one send with acknowledgement: poll the socket without
// waiting, and sleep 2 ms between polls.
bool sendPollAndSleep(platform::UdpSocket& sock, const platform::UdpAddress& to, uint16_t number, const char* line) {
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

void BM_PollAndSleepBaseline(benchmark::State& state) {
    const int lines = static_cast<int>(state.range(0));
    std::unique_ptr<platform::UdpSocket> sock;
    platform::realNetwork().open({platform::IPV4_LOOPBACK, 0}, sock);
    platform::UdpAddress to{platform::IPV4_LOOPBACK, env->sim->port()};
    int delivered = 0;
    for (auto _ : state) {
        for (int i = 1; i <= lines; ++i) {
            char line[64];
            snprintf(line, sizeof line, "%09d;4200100017;1;1;2;%d", i, i);
            delivered += sendPollAndSleep(*sock, to, static_cast<uint16_t>(0x8000 + i), line);
        }
    }
    state.counters["lines_per_s"] = benchmark::Counter(delivered, benchmark::Counter::kIsRate);
}

void BM_ExportLongRecording(benchmark::State& state) {
    uint64_t before = env->sim->counts().lines;
    for (auto _ : state) {
        int32_t r = env->onWorker([] { return exportItemToOv(env->item.data(), static_cast<uint32_t>(env->item.size())); });
        if (r != 0) state.SkipWithError("export failed");
    }
    uint64_t delivered = env->sim->counts().lines - before;
    state.counters["lines_per_s"] = benchmark::Counter(static_cast<double>(delivered), benchmark::Counter::kIsRate);
    state.counters["lines"] = static_cast<double>(delivered);
    state.counters["item_MB"] = static_cast<double>(env->item.size()) / 1e6;
}

BENCHMARK(BM_PollAndSleepBaseline)->Arg(1000)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportLongRecording)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& r : runs) {
            auto it = r.counters.find("lines_per_s");
            if (it == r.counters.end()) continue;
            (r.benchmark_name().find("Baseline") != std::string::npos ? baselineRate : exportRate) = it->second.value;
        }
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    Env e;
    env = &e;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (baselineRate > 0 && exportRate > 0)
        printf("export: %.0f lines/s, poll-and-sleep baseline: %.0f lines/s, ratio %.1f (goal at least 25)\n", exportRate,
               baselineRate, exportRate / baselineRate);
    env = nullptr;
    benchmark::Shutdown();
    return 0;
}
