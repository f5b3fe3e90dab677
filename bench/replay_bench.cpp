// Replay of telemetry .log files to the viewer stand-in over UDP on loopback,
// as the program does it: the job body on a worker thread, the window's part
// (status channel, 100 ms poll of the socket) on the main thread, orvane-sim's
// library on a thread of its own.
//
//   BM_PollAndSleepBaseline  the plain loop that sleeps 2 ms between polls,
//                            kept here only as the yardstick
//   BM_Replay100kLines       ReadFromFile over a 100,000-line file
//   BM_Replay100MB           ReadFromFile over a 100 MB file; peak memory
#include "app/job_runner.h"
#include "app/runtime_flags.h"
#include "link/link_frame.h"
#include "orvane/orvane.h"
#include "platform/event_loop.h"
#include "platform/prompts.h"
#include "telemetry/log_replay.h"
#include "telemetry/viewer_link.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {

class AnswerPrompter : public platform::Prompter {
public:
    std::string path;
    platform::Answer messageBox(const std::string& text, const std::string&, platform::Icon,
                                platform::Buttons) override {
        fprintf(stderr, "box: %s\n", text.c_str());
        return platform::Answer::Cancel;
    }
    bool openFile(const platform::FileDialog&, std::string& p) override {
        p = path;
        return true;
    }
    bool saveFile(const platform::FileDialog&, std::string&) override { return false; }
};

// Peak resident memory of this process so far, in kB (VmHWM).
long peakKb() {
    std::ifstream f("/proc/self/status");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind("VmHWM:", 0) == 0) return atol(line.c_str() + 6);
    return -1;
}

struct Env {
    std::string dir;
    platform::EventLoop loop;
    platform::LoopStatusWindow window{loop};
    AnswerPrompter prompter;
    std::unique_ptr<orvane::Viewer> sim;
    std::thread simThread;
    std::atomic<bool> stop{false};

    Env() {
        char tmpl[] = "/tmp/zor-bench-XXXXXX";
        dir = mkdtemp(tmpl);
        platform::setStatusWindow(&window);
        platform::setPrompter(&prompter);
        installJobBodies();
        udpEnabled = 1;
        if (openViewerLink() != 0) abort();
        orvane::Options o;
        o.port = 0;
        o.quiet = true;
        o.hasQAlive = true;
        o.qalive = {platform::IPV4_LOOPBACK, viewerLink.MyPort.load()};
        o.aliveIntervalMs = 20;  // so that the wait for the viewer costs little of the measurement
        sim = std::make_unique<orvane::Viewer>(o, platform::realNetwork());
        if (sim->start() != orvane::Viewer::Start::Listening) abort();
        simThread = std::thread([this] {
            while (!stop.load()) sim->serveFor(10);
        });
    }
    ~Env() {
        stop = true;
        simThread.join();
        closeViewerLink();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
        platform::setStatusWindow(nullptr);
        platform::setPrompter(nullptr);
    }

    // Runs the replay job on a worker while this thread plays the window.
    int32_t replay(const std::string& path) {
        prompter.path = path;
        jobBlock.cancelRequested = 0;
        std::atomic<bool> done{false};
        std::atomic<int32_t> result{-1};
        std::thread worker([&] {
            result = ReadFromFile(jobBlock);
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

std::string makeFile(const std::string& name, uint64_t lines, size_t lineLen) {
    std::string path = env->dir + "/" + name;
    FILE* f = fopen(path.c_str(), "wb");
    std::string pad(lineLen > 40 ? lineLen - 40 : 0, '7');
    for (uint64_t i = 0; i < lines; ++i)
        fprintf(f, "%09llu;4200100017;1;1;1;%llu;2;0;0;253%s\r\n", static_cast<unsigned long long>(50000 + i * 20),
                static_cast<unsigned long long>(i % 4000), pad.c_str());
    fclose(f);
    return path;
}

double baselineRate = 0, replayRate = 0;

// The plain form of one send with acknowledgement: poll the socket without
// waiting, and sleep 2 ms between polls.
bool sendPollAndSleep(platform::UdpSocket& sock, const platform::UdpAddress& to, uint16_t number,
                      const char* line) {
    char head[ENVELOPE_HEAD_SIZE], env[ENVELOPE_SIZE];
    int n = snprintf(head, sizeof head, ">1SF%04X,T;%s", number, line);
    n = snprintf(env, sizeof env, "%s;$%04X", head, crc16(reinterpret_cast<const uint8_t*>(head), static_cast<size_t>(n)));
    sock.sendTo(env, static_cast<size_t>(n), to);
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
            snprintf(line, sizeof line, "%09d;4200100017;1;1;1;%d;2;0;0;253", i, i);
            delivered += sendPollAndSleep(*sock, to, static_cast<uint16_t>(0x8000 + i), line);
        }
    }
    state.counters["lines_per_s"] = benchmark::Counter(delivered, benchmark::Counter::kIsRate);
}

void BM_Replay100kLines(benchmark::State& state) {
    const uint64_t lines = static_cast<uint64_t>(state.range(0));
    std::string path = makeFile("lines.log", lines, 40);
    uint64_t before = env->sim->counts().lines;
    for (auto _ : state) {
        if (env->replay(path) != 0) state.SkipWithError("replay failed");
    }
    uint64_t delivered = env->sim->counts().lines - before;
    state.counters["lines_per_s"] = benchmark::Counter(static_cast<double>(delivered), benchmark::Counter::kIsRate);
    state.counters["lines"] = static_cast<double>(delivered);
}

void BM_Replay100MB(benchmark::State& state) {
    // Lines of 1000 characters: 100 MB in 100,000 lines, each sent as its
    // first 259 characters.
    const uint64_t bytes = 100ull * 1000 * 1000;
    const size_t lineLen = 998;
    std::string path = makeFile("big.log", bytes / (lineLen + 2), lineLen);
    long peakBefore = peakKb();
    uint64_t before = env->sim->counts().lines;
    for (auto _ : state) {
        if (env->replay(path) != 0) state.SkipWithError("replay failed");
    }
    long peakAfter = peakKb();
    state.counters["file_MB"] = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
    state.counters["lines"] = static_cast<double>(env->sim->counts().lines - before);
    state.counters["peak_MB_before"] = peakBefore / 1024.0;
    state.counters["peak_MB"] = peakAfter / 1024.0;
}

BENCHMARK(BM_PollAndSleepBaseline)->Arg(1000)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Replay100kLines)->Arg(100000)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Replay100MB)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// Collects the two rates of the run to print their ratio.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& r : runs) {
            auto it = r.counters.find("lines_per_s");
            if (it == r.counters.end()) continue;
            double rate = it->second.value;  // already divided by the run's time
            if (r.benchmark_name().find("Baseline") != std::string::npos)
                baselineRate = rate;
            else
                replayRate = rate;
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
    if (baselineRate > 0 && replayRate > 0)
        printf("replay: %.0f lines/s, poll-and-sleep baseline: %.0f lines/s, ratio %.1f\n", replayRate, baselineRate,
               replayRate / baselineRate);
    env = nullptr;
    benchmark::Shutdown();
    return 0;
}
