// SPDX-License-Identifier: GPL-3.0-or-later
// Flight files and the flight model: speed and memory.
//
//   BM_FilesFromDemoRecording  the demo card's long recording (1.1 MB item)
//                              walked and decoded into CSV, GPX and KML
//   BM_FilesFromLog100MB       a 100 MB typed .log (the long recording's
//                              lines, repeated as one long flight) to the three files
//   BM_ModelFromDemoRecording  the flight model built from the 1.1 MB item
//   BM_ModelFromLog100MB       the flight model built from the 100 MB .log
//   BM_Decimate1000Columns     the model of the 100 MB .log: the whole flight
//                              and a ten-minute window into 1000 columns
//
// peak_RSS_MB is the process's peak resident memory during the run alone (the
// peak is reset before it through /proc/self/clear_refs); it should not grow
// with the length of the input. The files go to a temporary folder.
#include "../tests/context_access.h"
#include "flight/flight_files.h"
#include "flight/flight_model.h"
#include "platform/event_loop.h"
#include "platform/status_window.h"
#include "telemetry/item_stream.h"
#include "telemetry/viewer_line_writer.h"
#include "vantrel/demo_flights.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

long statusKiB(const char* key) {
    std::ifstream f("/proc/self/status");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + strlen(key));
    return 0;
}
void resetPeakRss() { std::ofstream("/proc/self/clear_refs") << "5"; }
double peakRssMB() { return static_cast<double>(statusKiB("VmHWM:")) / 1024.0; }

// Shifts every time stamp, so that repetitions of one recording make one long flight.
struct Shift : zor::TelemetrySink {
    zor::TelemetrySink& next;
    uint32_t by = 0;
    explicit Shift(zor::TelemetrySink& n) : next(n) {}
    void parameter(const zor::ParameterInfo& p) override { next.parameter(p); }
    void data(const zor::DataMessage& m) override {
        zor::DataMessage s = m;
        s.timestampMs += by;
        next.data(s);
    }
};

struct Env {
    FreshContext fresh;  // the context the walks decode with
    platform::EventLoop loop;
    platform::LoopStatusWindow window{loop};
    std::vector<uint8_t> item;
    std::string dir, log;
    Env() {
        platform::setStatusWindow(&window);
        item = vantrel::recordFlight(vantrel::demoFlights()[3]);
        char t[] = "/tmp/zor-flight-bench-XXXXXX";
        dir = mkdtemp(t);
        log = dir + "/long.log";
        // The recording's typed lines, again and again, until 100 MB.
        std::ofstream out(log, std::ios::binary);
        std::atomic<uint32_t> typed{0};
        uint64_t written = 0;
        zor::ViewerLineWriter writer(
            [&](const char* line) {
                out << line << "\r\n";
                written += strlen(line) + 2;
            },
            typed);
        Shift shift(writer);
        for (uint32_t rep = 0; written < 100u * 1000 * 1000; ++rep) {
            shift.by = rep * 700000;  // the recording lasts about 11 minutes
            walk(shift);
        }
    }
    ~Env() { std::filesystem::remove_all(dir); }
    void walk(zor::TelemetrySink& sink) {
        zor::SourceInfo info;
        info.name = "XC_PATAGONIA";
        sink.beginSource(info);
        walkItem(item.data(), static_cast<uint32_t>(item.size()), testDecodeEnv(), sink, [] { return true; });
        sink.endSource();
        loop.processPending();
        window.lines.clear();
    }
    zor::flight::FlightFileRequest request() const {
        zor::flight::FlightFileRequest r;
        r.csvPath = dir + "/f.csv";
        r.gpxPath = dir + "/f.gpx";
        r.kmlPath = dir + "/f.kml";
        return r;
    }
};

Env* env = nullptr;

void counters(benchmark::State& state, uint64_t samples, double peak) {
    state.counters["samples_per_s"] = benchmark::Counter(static_cast<double>(samples), benchmark::Counter::kIsRate);
    state.counters["samples"] = static_cast<double>(samples);
    state.counters["peak_RSS_MB"] = peak;
}

void BM_FilesFromDemoRecording(benchmark::State& state) {
    uint64_t samples = 0;
    resetPeakRss();
    for (auto _ : state) {
        zor::flight::FlightFiles files(env->request());
        if (!files.open()) state.SkipWithError("files not created");
        env->walk(files);
        const zor::flight::FlightFilesReport& r = files.finish();
        if (r.result != zor::flight::FlightFilesResult::Written) state.SkipWithError("files not written");
        samples += r.samples;
    }
    counters(state, samples, peakRssMB());
}

void BM_FilesFromLog100MB(benchmark::State& state) {
    uint64_t samples = 0;
    resetPeakRss();
    for (auto _ : state) {
        zor::flight::ConvertOutcome out = zor::flight::convertLogFile(env->log, env->request());
        if (out.files.result != zor::flight::FlightFilesResult::Written) state.SkipWithError("files not written");
        samples += out.files.samples;
        state.counters["log_MB"] = static_cast<double>(std::filesystem::file_size(env->log)) / 1e6;
    }
    counters(state, samples, peakRssMB());
}

void BM_ModelFromDemoRecording(benchmark::State& state) {
    uint64_t samples = 0;
    resetPeakRss();
    for (auto _ : state) {
        zor::flight::FlightModel model;
        env->walk(model);
        samples += model.summary().samples;
    }
    counters(state, samples, peakRssMB());
}

zor::flight::FlightModel* bigModel = nullptr;

void BM_ModelFromLog100MB(benchmark::State& state) {
    uint64_t samples = 0;
    resetPeakRss();
    for (auto _ : state) {
        delete bigModel;
        bigModel = new zor::flight::FlightModel();
        zor::flight::LogStats stats;
        zor::flight::readLogFile(env->log, *bigModel, stats);
        samples += stats.samples;
    }
    counters(state, samples, peakRssMB());
}

void BM_Decimate1000Columns(benchmark::State& state) {
    if (!bigModel) {
        state.SkipWithError("run BM_ModelFromLog100MB first");
        return;
    }
    const auto p = bigModel->find({zor::flight::ParameterKey{42001, 17, 1}});  // the battery's voltage
    const int64_t end = bigModel->endMs();
    const int64_t t0 = state.range(0) ? end / 2 : 0, t1 = state.range(0) ? end / 2 + 600000 : end + 1;
    for (auto _ : state) benchmark::DoNotOptimize(bigModel->decimate(*p, t0, t1, 1000));
    state.counters["window_s"] = static_cast<double>(t1 - t0) / 1000.0;
}

BENCHMARK(BM_FilesFromDemoRecording)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilesFromLog100MB)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ModelFromDemoRecording)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ModelFromLog100MB)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Decimate1000Columns)->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    env = new Env();
    benchmark::RunSpecifiedBenchmarks();
    delete bigModel;
    delete env;
    return 0;
}
