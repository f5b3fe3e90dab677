// SPDX-License-Identifier: GPL-3.0-or-later
// How fast the Windows flight view redraws after a zoom or a pan (a plain
// program, run on demand under wine: scripts/bench.sh --windows, or
// scripts/wine.sh build-windows build-windows/bench/flight_view_gdi_bench.exe).
//
// A .log file of about 100 MB (the demo card's recordings' lines, again and
// again, as bench/flight_view_bench.cpp writes it for the Qt view) is read
// into a flight model as the view reads it (FileLoad on a worker, the value
// ranges and the first overviews made there). Then, at windows from the
// whole flight down to one second, each not drawn before, what the view's
// paint does: the plots of four numbers and the track's cursor over its kept
// picture, drawn through the GDI painter into the back buffers, at the
// window's default size. Printed: per zoom level the slowest of five moved
// windows and the fastest of three unchanged redraws (wall clock), and the
// thread's CPU time per redraw over twenty more moved windows (the system
// counts it in ticks, so it is measured over the batch); last the slowest.
#include "ui/flight_view_feed.h"
#include "ui/flightdraw/plot_scene.h"
#include "ui/flightdraw/track_scene.h"
#include "jobs/jobs.h"
#include "frontends/win32/gdi_painter.h"
#include "telemetry/announcing_sink.h"
#include "telemetry/item_stream.h"
#include "telemetry/viewer_line_writer.h"
#include "vantrel/card.h"
#include "vantrel/in_process.h"
#include "../../tests/context_access.h"

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

using Clock = std::chrono::steady_clock;
using namespace zor;

namespace {

constexpr uint64_t LOG_BYTES = 100ull << 20;
// The parts of the view's default window (1100 x 700) the plots and the map take.
constexpr int PLOT_W = 470, PLOT_H = 620, MAP_W = 430, MAP_H = 330;

double msSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

double threadCpuMs() {
    FILETIME created, exited, kernel, user;
    GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user);
    auto ms = [](const FILETIME& f) { return ((uint64_t(f.dwHighDateTime) << 32) | f.dwLowDateTime) / 1e4; };
    return ms(kernel) + ms(user);
}

// The .log lines of every demo recording, as the viewer-line writer makes them.
struct LogLines : TelemetrySink {
    std::string text;
    uint32_t offset = 0, last = 0;
    void parameter(const ParameterInfo& p) override {
        char line[VIEWER_LINE_SIZE];
        text.append(line, formatParameterLine(line, sizeof line, p)) += "\r\n";
    }
    void data(const DataMessage& m) override {
        DataMessage shifted = m;
        shifted.timestampMs = m.timestampMs + offset;
        last = shifted.timestampMs;
        char line[VIEWER_LINE_SIZE];
        text.append(line, formatDataLine(line, sizeof line, shifted, false)) += "\r\n";
    }
};

bool writeLog(const std::string& path) {
    vantrel::SimulatedLink link;  // the card's device table, read as the window reads it
    FreshContext fresh;
    if (runJobBody(TaskUpdate) != 0) return false;
    LogLines lines;
    std::ofstream out(path, std::ios::binary);
    uint64_t written = 0;
    const auto& entries = vantrel::demoCard().content.areas[vantrel::AREA_TELEMETRY].current;
    AnnouncedDescriptors told;
    while (written < LOG_BYTES) {
        for (const auto& e : entries) {
            lines.text.clear();
            AnnouncingSink toLines(lines, testStore().deviceTable(), told, Retell::Parameters);
            walkItem(e.bytes.data(), static_cast<uint32_t>(e.bytes.size()), testDecodeEnv(), toLines, [] { return true; });
            lines.offset = lines.last + 1000;
            out << lines.text;
            written += lines.text.size();
        }
    }
    printf(".log file: %.1f MB\n", static_cast<double>(written) / (1 << 20));
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
    const std::string path = argc > 1 ? argv[1] : "zor_flight_view_gdi_bench.log";
    if (!writeLog(path)) {
        fprintf(stderr, "the .log file could not be written\n");
        return 1;
    }
    const auto r0 = Clock::now();
    flightview::FileLoad load(path);
    load.run(size_t{4} << 20, 4);
    DeleteFileA(path.c_str());
    if (load.result != flight::LogReadResult::Read) {
        fprintf(stderr, "the .log file could not be read\n");
        return 1;
    }
    const flight::FlightModel& m = *load.model;
    printf(".log file: %llu samples over %.0f s, read with ranges and overviews in %.0f ms\n",
           static_cast<unsigned long long>(m.summary().samples), static_cast<double>(m.endMs()) / 1000, msSince(r0));

    flightdraw::PlotScene plot;
    plot.setModel(&m);
    plot.presetRanges(load.ranges);
    for (auto& o : load.overviews) plot.presetOverview(o.parameter, std::move(o.columns), o.span);
    std::vector<size_t> numbers;
    for (size_t p = 0; p < m.parameters().size() && numbers.size() < 4; ++p)
        if (m.parameters()[p].kind == flight::ValueKind::Number) numbers.push_back(p);
    plot.setParameters(numbers);
    plot.setSize(PLOT_W, PLOT_H);
    flightdraw::TrackScene track;
    track.setModel(&m);
    track.setSize(MAP_W, MAP_H);

    HDC screen = GetDC(nullptr);
    HFONT font = CreateFontW(-12, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                             CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, DEFAULT_PITCH, L"Tahoma");
    win32ui::BackBuffer plotBuffer, mapPicture, mapBuffer;
    const flightdraw::Theme theme = win32ui::systemTheme();
    {
        HDC dc = mapPicture.begin(screen, MAP_W, MAP_H);
        win32ui::GdiPainter g(dc, 1.0, font);
        const auto t = Clock::now();
        track.drawTrack(g, theme);
        printf("track picture (drawn when the track or the size change): %.1f ms\n", msSince(t));
    }
    // One paint of the view after a change of window: the plots, and the map's
    // cursor over its kept picture; then the picture on the "screen" (a
    // screen-compatible bitmap).
    auto redraw = [&] {
        const auto t = Clock::now();
        HDC dc = plotBuffer.begin(screen, PLOT_W, PLOT_H);
        {
            win32ui::GdiPainter g(dc, 1.0, font);
            plot.draw(g, theme);
        }
        HDC map = mapBuffer.begin(screen, MAP_W, MAP_H);
        mapPicture.copyTo(map, 0, 0, MAP_W, MAP_H);
        if (plot.cursorTime()) {
            win32ui::GdiPainter g(map, 1.0, font);
            track.drawCursor(g, *plot.cursorTime());
        }
        GdiFlush();
        return msSince(t);
    };
    double worst = 0;
    for (int64_t span : {m.endMs(), m.endMs() / 10, int64_t{600000}, int64_t{60000}, int64_t{1000}}) {
        double moved = 0, again = 1e9;
        for (int step = 0; step < 5; ++step) {
            const int64_t t0 = m.endMs() / 2 - span / 2 + step * span / 10;
            plot.setWindow(t0, t0 + span);
            plot.setCursorTime(t0 + span / 2);
            moved = std::max(moved, redraw());
        }
        for (int i = 0; i < 3; ++i) again = std::min(again, redraw());
        worst = std::max(worst, moved);
        constexpr int BATCH = 20;
        const double c0 = threadCpuMs();
        for (int step = 0; step < BATCH; ++step) {
            const int64_t t0 = m.endMs() / 3 + step * span / 7;
            plot.setWindow(t0, t0 + span);
            plot.setCursorTime(t0 + span / 3);
            redraw();
        }
        const double cpu = (threadCpuMs() - c0) / BATCH;
        printf("  redraw, window %9.1f s: zoomed or panned %.1f ms (slowest of 5), again %.1f ms; "
               "CPU %.1f ms per moved redraw\n",
               static_cast<double>(span) / 1000, moved, again, cpu);
    }
    printf(".log file: slowest redraw %.1f ms\n", worst);
    DeleteObject(font);
    ReleaseDC(nullptr, screen);
    return 0;
}
