// SPDX-License-Identifier: GPL-3.0-or-later
// How fast the flight view draws, and what a live session costs (a plain
// program on the offscreen platform; run by scripts/bench.sh flight_view_bench).
//
//   1. The long demo recording (more than 1 MiB): from its bytes in memory to
//      the view drawn (decoded into the feed, taken into the model, painted).
//   1b. "View" of that recording over the simulated link (virtual clock): the
//      link's time until the first second of flight is drawn, against the
//      whole read (before, the view drew only after it); then the second
//      opening, from the kept copy.
//   2. A .log file of about 100 MB (the demo recordings' lines, again and
//      again): read into the view on its worker while the window thread runs
//      its event loop (the longest the window thread is busy at a time, and
//      as before: the whole read on the window thread), drawn; then a redraw at zoom levels
//      from the whole flight down to one second, each at windows not drawn
//      before (as a zoom or a pan draws them) and once more unchanged.
//   3. Live at the line's full rate (250000 baud of stream frames) for
//      LIVE_SECONDS in real time: the window thread's CPU time and its
//      redraws per second, while a worker decodes into the feed.
//   4. One hour of live flight at that rate on a virtual clock: the process's
//      memory every ten minutes.
// --files runs 1 and 2 only, --live 3 and 4 only.
// Before any Qt header: the simulator has a member named like Qt's "emit" macro.
#include "vantrel/live_stream.h"

#include "frontends/qt/flight_view.h"
#include "frontends/qt/flight_view_plot.h"
#include "frontends/qt/flight_view_track.h"
#include "platform/virtual_clock.h"
#include "../tests/context_access.h"
#include "telemetry/item_stream.h"
#include "telemetry/realtime_stream.h"
#include "telemetry/viewer_line_writer.h"
#include "vantrel/card.h"
#include "vantrel/in_process.h"
#include "jobs/app_context.h"
#include "jobs/job_runner.h"
#include "jobs/jobs.h"
#include "jobs/recording_cache.h"
#include "jobs/settings.h"
#include "platform/files.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QTimer>

#include <atomic>
#include <functional>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>

#include <sys/resource.h>
#include <time.h>

using namespace zor::flightview;
using Clock = std::chrono::steady_clock;

namespace {

constexpr uint32_t LINE_BYTES_PER_SECOND = 25000;  // 250000 baud, 10 bits a byte
constexpr int LIVE_SECONDS = 20;
constexpr uint64_t LOG_BYTES = 100ull << 20;

double msSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

double threadCpuMs() {
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

long rssKiB() {
    std::ifstream f("/proc/self/status");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return 0;
}

// Times are the window thread's CPU time: on a shared machine the wall
// clock also counts other programs' turns.
double renderMs(QWidget& w) {
    QImage img(w.size(), QImage::Format_ARGB32_Premultiplied);
    const double t = threadCpuMs();
    w.render(&img);
    return threadCpuMs() - t;
}

void tickAllNumbers(FlightView& v, size_t most) {
    size_t n = 0;
    for (size_t p = 0; p < v.model().parameters().size() && n < most; ++p)
        if (v.model().parameters()[p].kind == zor::flight::ValueKind::Number) v.setParameterChecked(p, true), ++n;
}

// The .log lines of every demo recording, as the viewer-line writer makes them.
struct LogLines : zor::TelemetrySink {
    std::string text;
    uint32_t offset = 0, last = 0;
    void parameter(const zor::ParameterInfo& p) override {
        char line[zor::VIEWER_LINE_SIZE];
        text.append(line, zor::formatParameterLine(line, sizeof line, p)) += "\r\n";
    }
    void data(const zor::DataMessage& m) override {
        zor::DataMessage shifted = m;
        shifted.timestampMs = m.timestampMs + offset;
        last = shifted.timestampMs;
        char line[zor::VIEWER_LINE_SIZE];
        text.append(line, zor::formatDataLine(line, sizeof line, shifted, false)) += "\r\n";
    }
};

void demoRecording() {
    const auto& entries = vantrel::demoCard().content.areas[vantrel::AREA_TELEMETRY].current;
    const auto& bytes = entries.back().bytes;
    FlightView view;
    view.resize(1200, 750);
    view.show();
    QApplication::processEvents();
    const double t0 = threadCpuMs();
    view.expectFeed(entries.back().name, false);
    zor::AnnouncingSink toView(*view.feed(), testStore().deviceTable());
    walkItem(bytes.data(), static_cast<uint32_t>(bytes.size()), testDecodeEnv(), toView, [] { return true; });
    const double decoded = threadCpuMs();
    view.feedEnded();
    tickAllNumbers(view, 4);
    const double modelled = threadCpuMs();
    const double paint = renderMs(view);
    printf("demo recording: %zu bytes, %llu samples: decoded into the feed %.1f ms; then in the model %.1f ms and "
           "drawn %.1f ms (CPU)\n",
           bytes.size(), static_cast<unsigned long long>(view.model().summary().samples), decoded - t0,
           modelled - decoded, paint);
}

// Hands everything to the view's feed; every 50 data messages the view takes
// what came (as its timer would) and the first picture's moment is noted.
struct FirstPicture : zor::TelemetrySink {
    FlightView* view = nullptr;
    platform::VirtualClock* clock = nullptr;
    uint32_t start = 0, at = 0;
    bool drawn = false;
    size_t seen = 0;
    void beginSource(const zor::SourceInfo& s) override { view->feed()->beginSource(s); }
    void parameter(const zor::ParameterInfo& p) override { view->feed()->parameter(p); }
    void data(const zor::DataMessage& m) override {
        view->feed()->data(m);
        if (drawn || ++seen % 50 != 0) return;
        view->refresh();
        if (view->model().endMs() >= 1000) {
            at = clock->tickMs() - start;
            drawn = true;
            renderMs(*view);
        }
    }
    void endSource() override { view->feed()->endSource(); }
};

void viewRecording() {
    vantrel::SimulatedLink link;
    const auto& entries = vantrel::demoCard().content.areas[vantrel::AREA_TELEMETRY].current;
    if (runJobBody(TaskUpdate) != 0) {
        printf("View: the update failed\n");
        return;
    }
    FlightView view;
    view.resize(1200, 750);
    view.show();
    QApplication::processEvents();
    auto first = std::make_shared<FirstPicture>();
    first->view = &view;
    first->clock = &link.clock();
    testJob().request.category = CAT_TELEMETRY;
    testJob().request.entryIndex = static_cast<int32_t>(entries.size()) - 1;
    testJob().request.view = first;
    // The first opening reads the card: whatever was kept goes first.
    {
        auto card = testStore().view();
        const auto& e = entries.back();
        const zor::recordingcache::Key key = zor::recordingcache::keyOf(
            card->InfoBlock, static_cast<size_t>(card->InfoBlockLen), e.name, static_cast<uint32_t>(e.bytes.size()),
            getDateTimeFAT(card->fatArea[CAT_TELEMETRY], static_cast<uint32_t>(entries.size() - 1)));
        std::string folder = testSettings().dataFolder();
        folder += (folder.empty() || folder.back() == '/' ? "" : "/") + std::string(zor::recordingcache::FOLDER_NAME);
        platform::files().remove(zor::recordingcache::slotPath(folder, key));
    }
    view.expectFeed(entries.back().name, false);
    first->start = link.clock().tickMs();
    const int32_t r = runJobBody(ViewRecording);
    const uint32_t whole = link.clock().tickMs() - first->start;
    view.feedEnded();
    printf("View of %s (%zu bytes, result %d): first second of flight drawn after %.2f s of link time; the whole "
           "read %.2f s (before: nothing drawn until then)\n",
           entries.back().name.c_str(), entries.back().bytes.size(), r, first->at / 1000.0, whole / 1000.0);

    // The second opening: from the kept copy.
    first->at = 0;
    first->drawn = false;
    first->seen = 0;
    view.expectFeed(entries.back().name, false);
    first->start = link.clock().tickMs();
    const auto t0 = Clock::now();
    const double c0 = threadCpuMs();
    const int32_t again = runJobBody(ViewRecording);
    view.feedEnded();
    const double paint = renderMs(view);
    printf("View again (result %d): %.2f s of link time, read, decoded, taken and drawn in %.0f ms CPU (%.0f ms wall, "
           "drawing %.1f ms)\n",
           again, (link.clock().tickMs() - first->start) / 1000.0, threadCpuMs() - c0, msSince(t0), paint);
    testJob().request.view.reset();
}

void bigLogFile() {
    const std::string path = "/tmp/zor_flight_view_bench.log";
    {
        LogLines lines;
        std::ofstream out(path, std::ios::binary);
        uint64_t written = 0;
        const auto& entries = vantrel::demoCard().content.areas[vantrel::AREA_TELEMETRY].current;
        zor::AnnouncedDescriptors told;  // one viewer for the whole file
        while (written < LOG_BYTES) {
            for (const auto& e : entries) {
                lines.text.clear();
                zor::AnnouncingSink toLines(lines, testStore().deviceTable(), told, zor::Retell::Parameters);
                walkItem(e.bytes.data(), static_cast<uint32_t>(e.bytes.size()), testDecodeEnv(), toLines, [] { return true; });
                lines.offset = lines.last + 1000;
                out << lines.text;
                written += lines.text.size();
            }
        }
        printf(".log file: %.1f MB\n", static_cast<double>(written) / (1 << 20));
    }
    FlightView view;
    view.resize(1200, 750);
    view.show();
    QApplication::processEvents();
    {
        // As before: the whole file read on the window thread.
        zor::flight::FlightModel before(zor::flight::ModelOptions{FlightView::FILE_RECENT_SAMPLES});
        zor::flight::LogStats stats;
        const double c = threadCpuMs();
        const auto w = Clock::now();
        zor::flight::readLogFile(path, before, stats);
        printf(".log file read on the window thread (before): %.0f ms CPU, %.0f ms wall\n", threadCpuMs() - c, msSince(w));
    }
    const auto t0 = Clock::now();
    double longest = 0, longestCpu = 0;
    auto step = [&](const std::function<void()>& f) {
        const auto w = Clock::now();
        const double c = threadCpuMs();
        f();
        longest = std::max(longest, msSince(w));
        longestCpu = std::max(longestCpu, threadCpuMs() - c);
    };
    step([&] { view.openLogFile(path); });
    int steps = 0;
    while (view.loadingFile()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        step([] { QApplication::processEvents(); });  // the view's timer takes the flight when it is read
        ++steps;
    }
    // The first picture: what the view shows on opening (its first numbers ticked).
    double first = 0;
    step([&] { first = renderMs(view); });
    const double firstLongest = longest, firstLongestCpu = longestCpu;
    tickAllNumbers(view, 4);
    const auto& m = view.model();
    printf(".log file: %llu samples over %.0f s, RSS %ld MiB: read on the worker in %.0f ms on the wall clock; the "
           "window thread busy at most %.1f ms at a time (%.1f ms CPU) over %d event-loop steps; first picture %.1f ms CPU\n",
           static_cast<unsigned long long>(m.summary().samples), static_cast<double>(m.endMs()) / 1000,
           rssKiB() / 1024, msSince(t0), firstLongest, firstLongestCpu, steps, first);
    // A zoom or a pan is a redraw at a new window: each of these draws a
    // window the view has not drawn before; "again" draws the same once more.
    double worst = 0;
    for (int64_t span : {m.endMs(), m.endMs() / 10, int64_t{600000}, int64_t{60000}, int64_t{1000}}) {
        double moved = 0, again = 1e9, plot = 1e9, map = 1e9;
        for (int step = 0; step < 5; ++step) {
            const int64_t t0 = m.endMs() / 2 - span / 2 + step * span / 10;
            view.plot()->setWindow(t0, t0 + span);
            view.plot()->setCursorTime(t0 + span / 2);
            moved = std::max(moved, renderMs(view));
        }
        for (int i = 0; i < 3; ++i) again = std::min(again, renderMs(view));
        for (int i = 0; i < 3; ++i) plot = std::min(plot, renderMs(*view.plot())), map = std::min(map, renderMs(*view.trackMap()));
        worst = std::max(worst, moved);
        printf("  redraw, window %9.1f s: zoomed or panned %.1f ms (slowest of 5), again %.1f ms (plots %.1f ms, "
               "track %.1f ms)\n",
               static_cast<double>(span) / 1000, moved, again, plot, map);
    }
    printf(".log file: slowest redraw %.1f ms\n", worst);
    std::remove(path.c_str());
}

// The live script's frames as bytes, and how many a second fill the line.
struct LiveBytes {
    std::vector<std::vector<uint8_t>> frames;
    double framesPerSecond = 0;
    LiveBytes() {
        uint64_t total = 0;
        uint8_t seq = 0;
        for (const auto& f : vantrel::liveScript(vantrel::demoFlights()[3])) {
            seq = static_cast<uint8_t>(seq % 15 + 1);
            frames.push_back(vantrel::liveFrameBytes(f, 7, seq));
            total += frames.back().size();
        }
        framesPerSecond = LINE_BYTES_PER_SECOND / (static_cast<double>(total) / frames.size());
    }
};

void liveInRealTime(const LiveBytes& live) {
    testRealTime() = zor::RealTimeStream{};
    FlightView view;
    view.resize(1200, 750);
    view.show();
    view.expectFeed("Real-time", true);
    std::atomic<bool> stop{false};
    std::atomic<uint64_t> frames{0};
    std::thread worker([&] {
        const auto start = Clock::now();
        for (size_t i = 0; !stop.load(); ++i) {
            // Paced to the line: frame i is due at i / framesPerSecond.
            std::this_thread::sleep_until(start + std::chrono::microseconds(static_cast<int64_t>(i * 1e6 / live.framesPerSecond)));
            for (uint8_t b : live.frames[i % live.frames.size()]) testRealTime().takeByte(b, testDecodeEnv(), *view.feed());
            frames.fetch_add(1);
        }
    });
    int paints = 0;
    QObject::connect(view.refreshTimer(), &QTimer::timeout, [&] { ++paints; });
    const double cpu0 = threadCpuMs();
    const auto t0 = Clock::now();
    QTimer::singleShot(LIVE_SECONDS * 1000, [] { QApplication::quit(); });
    QApplication::exec();
    const double wall = msSince(t0), cpu = threadCpuMs() - cpu0;
    stop = true;
    worker.join();
    printf("live, %d s at %.0f frames/s (%u bytes/s): %llu frames, %.1f steps/s, window thread %.1f %% of a core, "
           "%llu dropped, %llu samples\n",
           LIVE_SECONDS, live.framesPerSecond, LINE_BYTES_PER_SECOND, static_cast<unsigned long long>(frames.load()),
           paints * 1000.0 / wall, 100 * cpu / wall, static_cast<unsigned long long>(view.feed()->dropped()),
           static_cast<unsigned long long>(view.model().summary().samples));
}

void liveHour(const LiveBytes& live) {
    testRealTime() = zor::RealTimeStream{};
    platform::VirtualClock clock;
    platform::setClock(&clock);
    FlightView view;
    view.resize(1200, 750);
    view.show();
    view.expectFeed("Real-time", true);
    const long rss0 = rssKiB();
    const double usPerFrame = 1e6 / live.framesPerSecond;
    double dueUs = 0;
    uint64_t frame = 0;
    for (int minute = 1; minute <= 60; ++minute) {
        for (int step = 0; step < 600; ++step) {  // 100 ms steps
            while (dueUs < (minute - 1) * 60e6 + (step + 1) * 1e5) {
                for (uint8_t b : live.frames[frame++ % live.frames.size()]) testRealTime().takeByte(b, testDecodeEnv(), *view.feed());
                dueUs += usPerFrame;
            }
            clock.advance(100);
            view.refresh();
        }
        if (minute % 10 == 0)
            printf("live hour, minute %2d: RSS %ld MiB (+%ld), %llu samples, %zu track points, export tape %.1f MiB\n",
                   minute, rssKiB() / 1024, (rssKiB() - rss0) / 1024,
                   static_cast<unsigned long long>(view.model().summary().samples), view.model().track().size(),
                   static_cast<double>(view.historyBytes()) / (1 << 20));
    }
    renderMs(view);  // the first picture also lays the window out
    printf("live hour: one redraw %.1f ms (plots %.1f ms, track %.1f ms, %zu plots)\n", renderMs(view),
           renderMs(*view.plot()), renderMs(*view.trackMap()), view.plot()->parameters().size());
    platform::setClock(nullptr);
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    FreshContext fresh;  // the card store, job runner and settings the demo recordings and jobs use
    const std::string only = argc > 1 ? argv[1] : "";
    if (only == "--view") return viewRecording(), 0;
    if (only != "--live") demoRecording(), viewRecording(), bigLogFile();
    if (only == "--files") return 0;

    const LiveBytes live;
    liveInRealTime(live);
    liveHour(live);
    return 0;
}
