// SPDX-License-Identifier: GPL-3.0-or-later
// The flight view on the offscreen platform: a flight from a .log file
// (parameter list, ticking, zoom and pan, the cursor, the track, the
// exports) and a table of bad flights that must each give a picture.
#include "frontends/qt/flight_view.h"
#include "frontends/qt/flight_view_entry.h"
#include "frontends/qt/flight_view_plot.h"
#include "frontends/qt/flight_view_track.h"
#include "jobs/job_runner.h"
#include "ui/flight_view_text.h"
#include "jobs/job_result.h"
#include "jobs/settings.h"
#include "ui/job_dialogs.h"
#include "flight/log_parser.h"
#include "gui_fixture.h"
#include "resources/resource.h"
#include "store/mx_par.h"
#include "store/sdc_fat.h"
#include "telemetry/item_stream.h"
#include "vantrel/demo_flights.h"
#include "vantrel/in_process.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollBar>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QUrl>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <tuple>

using namespace zor::flightview;
namespace flightdraw = zor::flightdraw;

namespace {

constexpr uint16_t GPS1 = 43010, GPS2 = 3, BAT1 = 42001, BAT2 = 17;

// .log lines in the old value form (text values).
std::string descriptor(uint32_t t, uint16_t id1, uint16_t id2, int index, const char* label, const char* unit) {
    char line[160];
    snprintf(line, sizeof line, "%u;%05u%05u;%d;%s;%s\r\n", t, id1, id2, index, label, unit);
    return line;
}

std::string dataLine(uint32_t t, uint16_t id1, uint16_t id2, std::initializer_list<std::pair<int, std::string>> v) {
    char head[40];
    snprintf(head, sizeof head, "%u;%05u%05u", t, id1, id2);
    std::string line = head;
    for (const auto& [index, text] : v) line += ";" + std::to_string(index) + ";" + text;
    return line + "\r\n";
}

std::string fixed(double v, int decimals) {
    char b[40];
    snprintf(b, sizeof b, "%.*f", decimals, v);
    return b;
}

// Descriptor lines carry the time stamp 0.
std::string descriptors() {
    const uint32_t t = 0;
    return descriptor(t, GPS1, GPS2, 0, "GPS", "") + descriptor(t, GPS1, GPS2, 1, "Lat", "") +
           descriptor(t, GPS1, GPS2, 2, "Lon", "") + descriptor(t, GPS1, GPS2, 3, "Alt", "m") +
           descriptor(t, BAT1, BAT2, 0, "Battery", "") + descriptor(t, BAT1, BAT2, 1, "Voltage", "V") +
           descriptor(t, BAT1, BAT2, 2, "Current", "A");
}

// A flight of `seconds` seconds from time stamp t0: a GPS message and a
// battery message every 100 ms; the model flies a circle of 100 m radius.
constexpr double LAT0 = 47.5, LON0 = 8.25;
double voltageAt(int k) { return 12.0 - 0.001 * k; }
std::string flight(uint32_t t0, int seconds) {
    std::string log = descriptors();
    for (int k = 0; k < seconds * 10; ++k) {
        const uint32_t t = t0 + 100 * static_cast<uint32_t>(k);
        const double a = k * 0.01;
        const double lat = LAT0 + 100 * std::sin(a) / 111195.0;
        const double lon = LON0 + 100 * std::cos(a) / (111195.0 * std::cos(LAT0 * M_PI / 180));
        log += dataLine(t, GPS1, GPS2, {{1, fixed(lat, 7)}, {2, fixed(lon, 7)}, {3, fixed(400 + k % 50, 1)}});
        log += dataLine(t, BAT1, BAT2, {{1, fixed(voltageAt(k), 3)}, {2, fixed(5 + (k % 7) * 0.5, 1)}});
    }
    return log;
}

// The model of a .log text.
std::unique_ptr<zor::flight::FlightModel> modelOf(const std::string& log) {
    auto m = std::make_unique<zor::flight::FlightModel>();
    zor::flight::LogParser parser(*m);
    parser.feed(log.data(), log.size());
    parser.finish();
    return m;
}

QImage picture(QWidget& w) {
    QImage img(w.size(), QImage::Format_ARGB32);
    w.render(&img);
    return img;
}

void wheel(QWidget* w, QPoint at, int notches) {
    QWheelEvent e(at, w->mapToGlobal(at), {}, QPoint(0, 120 * notches), Qt::NoButton, {}, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(w, &e);
}

std::optional<size_t> parameterNamed(const FlightView& v, const std::string& title) {
    for (size_t p = 0; p < v.model().parameters().size(); ++p)
        if (v.model().parameters()[p].title == title) return p;
    return std::nullopt;
}

// What the decoder makes of a recording: each value with its time stamp.
struct DecodedSamples : zor::TelemetrySink {
    struct Sample {
        uint32_t timestampMs;
        uint16_t id1, id2;
        uint32_t index;
        std::string text;
        std::string number;  // a number with the decimals of its typed form
    };
    void parameter(const zor::ParameterInfo&) override {}
    void data(const zor::DataMessage& m) override {
        for (const auto& v : m.values)
            if (v.value.kind != zor::ValueKind::None)
                samples.push_back({m.timestampMs, m.id1, m.id2, v.index, valueText(v.value), typedNumber(v.value)});
    }
    std::vector<Sample> samples;

    // The value's text as the viewer's old value form shows it.
    static std::string valueText(const zor::TypedValue& v) {
        char t[64] = "";
        zor::appendValueText(t, 0, sizeof t, v);
        return t;
    }
    // The decoder gives some devices' fields one decimal in the typed form
    // that their text lacks; the flight follows the typed form.
    static std::string typedNumber(const zor::TypedValue& v) {
        if (v.kind != zor::ValueKind::Number) return valueText(v);
        std::string out;
        zor::flight::appendScaled(out, v.scaled, v.decimals);
        return out;
    }
};

// Hands everything on to the view's feed and, every `every` data messages,
// calls look (the worker runs on the test's thread, so look may act as the
// window's timer would while the recording is still being read).
struct Watcher : zor::TelemetrySink {
    std::shared_ptr<zor::TelemetrySink> to;
    size_t every = 1000, seen = 0;
    std::function<void()> look;
    void beginSource(const zor::SourceInfo& s) override { to->beginSource(s); }
    void parameter(const zor::ParameterInfo& p) override { to->parameter(p); }
    void data(const zor::DataMessage& m) override {
        to->data(m);
        if (++seen % every == 0 && look) look();
    }
    void endSource() override { to->endSource(); }
};

}  // namespace

class FlightViewTest : public QObject {
    Q_OBJECT
    std::unique_ptr<GuiEnvironment> env;

    std::unique_ptr<FlightView> openLog(const std::string& text) {
        env->fs.put("/flights/test.log", text);
        auto v = std::make_unique<FlightView>();
        v->resize(1100, 700);
        v->show();
        if (!v->openLogFile("/flights/test.log")) return nullptr;
        if (!v->loadingFile()) return nullptr;
        env->threads.runNext();  // the worker reads the file
        v->refresh();            // the window takes it
        if (v->loadingFile()) return nullptr;
        return v;
    }

    // A file read to its end through a view that remembers.
    void readIn(FlightView& v, const std::string& path) {
        QVERIFY(v.openLogFile(path));
        env->threads.runNext();
        v.refresh();
        QVERIFY(!v.loadingFile());
    }

private slots:
    void init() { env = std::make_unique<GuiEnvironment>(); }
    void cleanup() { env.reset(); }

    void parameterListPlotsAndCursor() {
        auto v = openLog(flight(5000, 60));
        QVERIFY(v);
        // The list: a heading per device (name and IDs), its parameters with units beneath.
        QTreeWidget* list = v->parameterList();
        QCOMPARE(list->topLevelItemCount(), 2);
        QCOMPARE(list->topLevelItem(0)->text(0), QString("GPS (43010:00003)"));
        QCOMPARE(list->topLevelItem(0)->childCount(), 3);
        QCOMPARE(list->topLevelItem(0)->child(2)->text(0), QString("Alt [m]"));
        QCOMPARE(list->topLevelItem(1)->text(0), QString("Battery (42001:00017)"));
        QCOMPARE(list->topLevelItem(1)->child(0)->text(0), QString("Voltage [V]"));

        // Numbers are ticked first (up to three); coordinates are not numbers.
        const size_t alt = *parameterNamed(*v, "Alt [m]"), volt = *parameterNamed(*v, "Voltage [V]"),
                     amps = *parameterNamed(*v, "Current [A]"), lat = *parameterNamed(*v, "Lat");
        QCOMPARE(v->checkedParameters(), (std::vector<size_t>{alt, volt, amps}));
        QCOMPARE(v->plot()->parameters(), v->checkedParameters());
        v->setParameterChecked(alt, false);
        QCOMPARE(list->topLevelItem(0)->child(2)->checkState(0), Qt::Unchecked);
        QCOMPARE(v->plot()->parameters(), (std::vector<size_t>{volt, amps}));
        // A click on the box does the same.
        list->topLevelItem(0)->child(0)->setCheckState(0, Qt::Checked);
        QCOMPARE(v->plot()->parameters(), (std::vector<size_t>{lat, volt, amps}));

        // The whole flight is shown: 0 .. 59.9 s.
        QCOMPARE(v->plot()->windowStart(), int64_t{0});
        QCOMPARE(v->plot()->windowEnd(), int64_t{59900});

        // The cursor: the values as decoded, of the last sample at or before it.
        v->plot()->setCursorTime(12345);
        const QStringList texts = v->plot()->cursorTexts();
        QCOMPARE(texts.size(), 3);
        QCOMPARE(texts[1], QString("Battery Voltage [V]: ") + QString::fromStdString(fixed(voltageAt(123), 3)));
        QCOMPARE(texts[0], QString("GPS Lat: ") + QString::fromStdString(
                                                      fixed(LAT0 + 100 * std::sin(1.23) / 111195.0, 7)));

        // Zoom: a wheel notch in around the pointer keeps the time under it in place.
        const QRect area = v->plot()->plotArea();
        const QPoint at(area.left() + area.width() / 4, area.center().y());
        const int64_t under = v->plot()->timeAtX(at.x());
        wheel(v->plot(), at, 1);
        QCOMPARE(v->plot()->windowEnd() - v->plot()->windowStart(), int64_t{47920});
        QVERIFY(std::llabs(v->plot()->timeAtX(at.x()) - under) <= 200);
        for (int i = 0; i < 60; ++i) wheel(v->plot(), at, 1);
        QCOMPARE(v->plot()->windowEnd() - v->plot()->windowStart(), FlightPlot::MIN_SPAN_MS);
        // Pan with the mouse: dragging to the left moves later times into view.
        const int64_t before = v->plot()->windowStart();
        QTest::mousePress(v->plot(), Qt::LeftButton, {}, area.center());
        QTest::mouseMove(v->plot(), area.center() - QPoint(area.width() / 2, 0));
        QTest::mouseRelease(v->plot(), Qt::LeftButton, {}, area.center() - QPoint(area.width() / 2, 0));
        QVERIFY(std::llabs(v->plot()->windowStart() - (before + 50)) <= 2);
        // "Whole flight" puts everything back.
        v->wholeFlightButton()->click();
        QCOMPARE(v->plot()->windowStart(), int64_t{0});
        QCOMPARE(v->plot()->windowEnd(), int64_t{59900});
        for (int i = 0; i < 5; ++i) wheel(v->plot(), at, -1);
        QCOMPARE(v->plot()->windowEnd(), int64_t{59900});  // never wider than the flight

        // The track: the circle of 100 m, at one scale both ways; the cursor's point on it.
        const QRectF e = v->trackMap()->extent();
        QVERIFY2(std::fabs(e.width() - 200) < 2 && std::fabs(e.height() - 200) < 2,
                 qPrintable(QString("%1 x %2").arg(e.width()).arg(e.height())));
        const QPointF c0 = v->trackMap()->toScreen(e.left(), e.top()), c1 = v->trackMap()->toScreen(e.right(), e.bottom());
        QVERIFY(std::fabs(std::fabs(c1.x() - c0.x()) - std::fabs(c1.y() - c0.y())) < 1.5);
        QCOMPARE(v->trackMap()->scaleBarMetres(), 50.0);

        // Summary: duration, samples, per parameter min / max / last.
        QCOMPARE(v->summaryLine()->text(), QString("Duration 59.9 s   Samples 3000   Track points 600"));
        QTreeWidget* s = v->summaryTable();
        QCOMPARE(s->topLevelItemCount(), 5);
        QCOMPARE(s->topLevelItem(3)->text(0), QString("Battery"));  // every row names its device
        QCOMPARE(s->topLevelItem(0)->text(0), QString("GPS"));
        QCOMPARE(s->topLevelItem(3)->text(1), QString("Voltage [V]"));
        QCOMPARE(s->topLevelItem(3)->text(2), QString::fromStdString(fixed(voltageAt(599), 3)));
        QCOMPARE(s->topLevelItem(3)->text(3), QString("12.000"));
        QCOMPARE(s->topLevelItem(3)->text(4), QString::fromStdString(fixed(voltageAt(599), 3)));
        // At the window's first size every figure shows: "Last" ends inside the table.
        const QHeaderView* h = s->header();
        QVERIFY2(h->sectionViewportPosition(4) + h->sectionSize(4) <= s->viewport()->width(),
                 qPrintable(QString("Last ends at %1 of %2")
                                .arg(h->sectionViewportPosition(4) + h->sectionSize(4))
                                .arg(s->viewport()->width())));
        QVERIFY(!picture(*v).isNull());
    }

    // A recording fed in steps (as it comes from the card): the plots show
    // the whole flight as it grows, until the user zooms.
    void aFedFlightGrowsWithTheWholeFlightWindow() {
        const std::string text = flight(0, 30);
        const size_t cut = text.find("\r\n700;") + 2;  // the descriptors and the first 0.7 s
        FlightView v;
        v.show();
        v.expectFeed("fed", false);
        zor::flight::LogParser parser(*v.feed());
        parser.feed(text.data(), cut);
        v.refresh();
        QCOMPARE(v.plot()->windowEnd(), FlightPlot::MIN_FLIGHT_MS);
        parser.feed(text.data() + cut, 3000);
        v.refresh();
        QVERIFY(v.model().endMs() > 1000);
        QCOMPARE(v.plot()->windowStart(), int64_t{0});
        QCOMPARE(v.plot()->windowEnd(), v.model().endMs());
        v.plot()->zoom(0.5, 0);
        const int64_t zoomed = v.plot()->windowEnd();
        parser.feed(text.data() + cut + 3000, text.size() - cut - 3000);
        parser.finish();
        v.feedEnded();
        QCOMPARE(v.model().endMs(), int64_t{29900});
        QCOMPARE(v.plot()->windowEnd(), zoomed);
        v.wholeFlightButton()->click();
        QCOMPARE(v.plot()->windowEnd(), int64_t{29900});
    }

    void exportsWriteTheFlight() {
        auto v = openLog(flight(0, 5));
        QVERIFY(v);
        env->prompter.saveAnswer("/out/flight.gpx");
        v->button(ExportKind::Gpx)->click();
        QCOMPARE(env->prompter.dialogs.back().initialName, std::string("test.gpx"));
        const std::string gpx = env->fs.get("/out/flight.gpx");
        QVERIFY(gpx.find("<trkpt") != std::string::npos);
        QCOMPARE(env->prompter.boxesSeen().back().text, std::string("Written: /out/flight.gpx"));

        env->prompter.saveAnswer("/out/flight.csv");
        v->button(ExportKind::Csv)->click();
        QVERIFY(env->fs.get("/out/flight.csv").find("Voltage [V]") != std::string::npos);

        // A folder that cannot be written: a box, nothing under the name.
        env->fs.setReadOnly("/ro/");
        env->prompter.saveAnswer("/ro/flight.kml");
        v->button(ExportKind::Kml)->click();
        QCOMPARE(env->prompter.boxesSeen().back().caption, std::string("Error"));
        QVERIFY(!env->fs.has("/ro/flight.kml"));
        // Cancelled dialog: nothing.
        const size_t boxes = env->prompter.boxesSeen().size();
        v->button(ExportKind::Csv)->click();
        QCOMPARE(env->prompter.boxesSeen().size(), boxes);
    }

    void badFlightsGiveAPicture_data() {
        QTest::addColumn<QString>("log");
        QTest::addColumn<QString>("expect");
        const std::string d = descriptors();
        std::string jumpBack = flight(50000, 10) + flight(1000, 10);
        std::string absurd = descriptors();
        for (int k = 0; k < 200; ++k)
            absurd += dataLine(100 * k, BAT1, BAT2, {{1, k == 100 ? "999999999.9" : fixed(10 + k % 10, 1)}});
        std::string gpsJump = flight(0, 20);
        gpsJump += dataLine(20000, GPS1, GPS2, {{1, fixed(-33.5, 7)}, {2, fixed(151.2, 7)}});
        gpsJump += flight(20100, 5).substr(d.size());
        QTest::newRow("no data lines") << QString::fromStdString(d) << "nodata";
        QTest::newRow("empty file") << QString() << "nodata";
        QTest::newRow("no descriptor")
            << QString::fromStdString(dataLine(0, 1, 2, {{5, "1.5"}}) + dataLine(100, 1, 2, {{5, "2.5"}})) << "par5";
        QTest::newRow("time jumps back") << QString::fromStdString(jumpBack) << "segments";
        QTest::newRow("time jumps back, no descriptors")
            << QString::fromStdString(flight(50000, 10).substr(d.size()) + flight(1000, 10).substr(d.size())) << "";
        QTest::newRow("a pause of 20 s")
            << QString::fromStdString(flight(0, 10) + flight(30000, 10).substr(d.size())) << "gap";
        QTest::newRow("absurd value") << QString::fromStdString(absurd) << "clipped";
        QTest::newRow("NaN text") << QString::fromStdString(d + dataLine(0, BAT1, BAT2, {{1, "nan"}}) +
                                                            dataLine(0, BAT1, BAT2, {{2, "1.0"}}) +
                                                            dataLine(100, BAT1, BAT2, {{1, "inf"}}) +
                                                            dataLine(100, BAT1, BAT2, {{2, "2.0"}}))
                                  << "nan";
        QTest::newRow("GPS jump") << QString::fromStdString(gpsJump) << "gpsjump";
        // Values near 10^18 that differ by less than a double's step there.
        QTest::newRow("a spread too small for the axis")
            << QString::fromStdString(d + dataLine(0, BAT1, BAT2, {{1, "999999999999999999"}}) +
                                      dataLine(100, BAT1, BAT2, {{1, "999999999999999900"}}))
            << "ticks";
        QTest::newRow("junk") << QString("\x01\x02;;;\xff\xfe\r\n;;\n12;abc;;\n") << "nodata";
    }

    void badFlightsGiveAPicture() {
        QFETCH(QString, log);
        QFETCH(QString, expect);
        auto v = openLog(log.toStdString());
        QVERIFY(v);
        for (size_t p = 0; p < v->model().parameters().size(); ++p) v->setParameterChecked(p, true);
        v->plot()->setCursorTime(v->model().endMs() / 2);
        QVERIFY(!picture(*v).isNull());
        wheel(v->plot(), v->plot()->plotArea().center(), 3);
        QVERIFY(!picture(*v).isNull());
        const zor::flight::FlightModel& m = v->model();

        if (expect == "nodata") {
            QCOMPARE(m.summary().dataMessages, uint64_t{0});
            QCOMPARE(m.summary().samples, uint64_t{0});
        } else if (expect == "par5") {
            QCOMPARE(v->parameterList()->topLevelItem(0)->child(0)->text(0), QString("par5"));
            QCOMPARE(v->plot()->cursorTexts(), QStringList{"1:2 par5: 1.5"});
        } else if (expect == "segments") {
            // Two segments one after the other; no line joins them.
            QCOMPARE(m.segments().size(), size_t{2});
            v->wholeFlightButton()->click();
            const size_t volt = *parameterNamed(*v, "Voltage [V]");
            const double xBreak = v->plot()->xAtTime(m.segments()[1].startMs);
            for (const QLineF& l : v->plot()->curveLines(volt, v->plot()->plotArea()))
                QVERIFY(!(std::min(l.x1(), l.x2()) < xBreak - 1 && std::max(l.x1(), l.x2()) > xBreak + 1));
        } else if (expect == "gap") {
            // No line bridges the pause: it is a break, not a ramp.
            QCOMPARE(m.segments().size(), size_t{1});
            v->wholeFlightButton()->click();
            const size_t volt = *parameterNamed(*v, "Voltage [V]");
            const double x0 = v->plot()->xAtTime(9900), x1 = v->plot()->xAtTime(30000);
            const auto lines = v->plot()->curveLines(volt, v->plot()->plotArea());
            QVERIFY(!lines.empty());
            for (const QLineF& l : lines)
                QVERIFY2(!(std::min(l.x1(), l.x2()) < x0 + 2 && std::max(l.x1(), l.x2()) > x1 - 2),
                         qPrintable(QString("a line from x %1 to %2 across the pause %3..%4")
                                        .arg(l.x1()).arg(l.x2()).arg(x0).arg(x1)));
        } else if (expect == "clipped") {
            const size_t volt = *parameterNamed(*v, "Voltage [V]");
            QVERIFY(m.axisRange(volt).clipped && m.axisRange(volt).max < 100);
            v->plot()->setCursorTime(10000);
            QVERIFY(v->plot()->cursorTexts().contains("Battery Voltage [V]: 999999999.9"));
        } else if (expect == "nan") {
            // "nan" and "inf" are no values; the numbers beside them are.
            const zor::flight::Summary s = m.summary();
            QCOMPARE(s.parameters[*parameterNamed(*v, "Voltage [V]")].count, uint64_t{0});
            QCOMPARE(s.parameters[*parameterNamed(*v, "Current [A]")].count, uint64_t{2});
        } else if (expect == "ticks") {
            const size_t volt = *parameterNamed(*v, "Voltage [V]");
            const zor::flight::AxisRange r = m.axisRange(volt);
            const std::vector<double> ticks = zor::flightview::niceTicks(r.min, r.max, 10);
            QVERIFY(std::adjacent_find(ticks.begin(), ticks.end(), std::greater_equal<double>()) == ticks.end());
        } else if (expect == "gpsjump") {
            // The far point is not on the track, so the track keeps its size.
            const QRectF e = v->trackMap()->extent();
            QVERIFY2(e.width() < 1000 && e.height() < 1000 && e.width() > 90,
                     qPrintable(QString("%1 x %2").arg(e.width()).arg(e.height())));
            QVERIFY(v->trackMap()->metresPerPixel() < 5);
        }
    }

    // The main window runs modally (exec); the flight view beside it must
    // still take the mouse, or nothing in it could be clicked.
    void theViewTakesInputBesideTheModalMainWindow() {
        auto dlg = std::make_unique<MainWindow>(testContext(), fakeWindowServices(), testBridge());
        dlg->setWindowModality(Qt::ApplicationModal);  // as exec() makes it
        dlg->show();
        dlg->statusTimer()->stop();
        pump();
        FlightView& v = dlg->flightView()->showView();
        QVERIFY(QTest::qWaitForWindowExposed(&v));
        QVERIFY(!v.plot()->cursorTime());
        const QPoint at = v.plot()->mapTo(&v, v.plot()->plotArea().center());
        QTest::mouseClick(v.windowHandle(), Qt::LeftButton, {}, at);
        QVERIFY(v.plot()->cursorTime());
    }

    // The long demo recording (more than 1 MiB) read from the card through
    // the record list's "View", against what the decoder makes of its bytes.
    void recordingFromTheCard() {
        installJobBodies(testJobs());
        vantrel::SimulatedLink link(env->clock);
        const auto& entries = vantrel::demoCard().content.areas[vantrel::AREA_TELEMETRY].current;
        const int row = static_cast<int>(entries.size()) - 1;
        QVERIFY(entries[row].bytes.size() > 1024 * 1024);

        auto dlg = openMainWindow();
        qobject_cast<QPushButton*>(dlg->control(IDC_READ_SD))->click();
        env->threads.runNext();
        pump();
        dlg->onTimer();
        QCOMPARE(dlg->recordList()->count(), static_cast<int>(entries.size()));
        QTest::mouseClick(dlg->recordList()->viewport(), Qt::LeftButton, {}, dlg->recordList()->rowRect(row).center());
        FlightViewEntry* entry = dlg->flightView();
        entry->viewAction()->trigger();
        QCOMPARE(testJob().request.id, zor::JobId::ViewRecording);
        QCOMPARE(testJob().request.entryIndex, row);
        FlightView* v = entry->view();
        QVERIFY(v->isVisible());
        env->threads.runNext();  // the worker reads the item (virtual time) and decodes it into the feed
        QCOMPARE(zor::toInt(testJob().result.load()), 0);
        pump();
        dlg->onTimer();
        entry->onTimer();  // the job has ended: the view takes the rest
        QCOMPARE(testJobs().state(), JOB_IDLE);

        // What the decoder makes of the same bytes.
        DecodedSamples decoded;
        zor::AnnouncingSink told(decoded, testStore().deviceTable());
        walkItem(entries[row].bytes.data(), static_cast<uint32_t>(entries[row].bytes.size()), testDecodeEnv(), told,
                 [] { return true; });
        QVERIFY(decoded.samples.size() > 1000);
        const zor::flight::FlightModel& m = v->model();
        QCOMPARE(m.summary().samples, static_cast<uint64_t>(decoded.samples.size()));
        QCOMPARE(m.sourceName(), entries[row].name);

        // The parameter list: the card's devices by name, their parameters as "label [unit]".
        QTreeWidget* list = v->parameterList();
        for (const vantrel::MxDevice& d : vantrel::demoDevices()) {
            const QString head = QStringLiteral("%1 (%2:%3)")
                                     .arg(QString::fromStdString(d.params[0].label))
                                     .arg(d.id1, 5, 10, QLatin1Char('0'))
                                     .arg(d.id2, 5, 10, QLatin1Char('0'));
            const auto found = list->findItems(head, Qt::MatchExactly);
            if (found.isEmpty()) continue;  // a device that sends nothing in this flight
            for (int i = 0; i < found[0]->childCount(); ++i) {
                const QString text = found[0]->child(i)->text(0);
                bool named = false;
                for (const auto& p : d.params)
                    named |= p.number != 0 && text == QString::fromStdString(p.unit.empty() ? p.label : p.label + " [" + p.unit + "]");
                QVERIFY2(named, qPrintable(head + " / " + text));
            }
        }
        QVERIFY(list->topLevelItemCount() >= 3);

        // Tick every number; the cursor shows each at a few moments as the decoder gave it.
        std::vector<size_t> numbers;
        for (size_t p = 0; p < m.parameters().size(); ++p)
            if (m.parameters()[p].kind == zor::flight::ValueKind::Number) numbers.push_back(p);
        for (size_t p : numbers) v->setParameterChecked(p, true);
        QCOMPARE(v->plot()->parameters().size(), numbers.size());
        v->setParameterChecked(numbers[0], false);
        QCOMPARE(v->plot()->parameters().size(), numbers.size() - 1);
        v->setParameterChecked(numbers[0], true);
        const uint32_t first = decoded.samples.front().timestampMs;

        for (int64_t at : {int64_t{0}, m.endMs() / 3, m.endMs() / 2 + 17, m.endMs()}) {
            v->plot()->setCursorTime(at);
            const QStringList texts = v->plot()->cursorTexts();
            for (size_t k = 0; k < numbers.size(); ++k) {
                const zor::flight::ModelParameter& mp = m.parameters()[v->plot()->parameters()[k]];
                std::string want = "–";
                for (const auto& s : decoded.samples)
                    if (s.id1 == mp.key.id1 && s.id2 == mp.key.id2 && s.index == mp.key.index &&
                        int64_t{s.timestampMs} - first <= at)
                        want = s.number;
                QVERIFY2(texts[static_cast<int>(k)].endsWith(QString::fromStdString(": " + want)),
                         qPrintable(texts[static_cast<int>(k)] + " at " + QString::number(at) + ", want " +
                                    QString::fromStdString(want)));
            }
        }

        // The track spans the GPS positions of the recording (east-west and north-south, in metres).
        double lat0 = 90, lat1 = -90, lon0 = 180, lon1 = -180;
        for (const auto& s : decoded.samples)
            if (s.id1 == vantrel::GPS_ID1 && s.id2 == vantrel::GPS_ID2 && s.text.size() > 8 &&
                s.text[s.text.size() - 8] == '.') {
                // GPS values carry seven decimals; the latitude comes first, then the longitude.
                const auto pid = m.find({s.id1, s.id2, s.index});
                const double d = std::stod(s.text);
                if (m.parameters()[*pid].kind == zor::flight::ValueKind::Latitude)
                    lat0 = std::min(lat0, d), lat1 = std::max(lat1, d);
                else
                    lon0 = std::min(lon0, d), lon1 = std::max(lon1, d);
            }
        QVERIFY(lat1 > lat0 && lon1 > lon0);
        const double k = 6371000.0 * M_PI / 180;
        const QRectF e = v->trackMap()->extent();
        const double wantNorth = (lat1 - lat0) * k, wantEast = (lon1 - lon0) * k * std::cos(m.originLat() * M_PI / 180);
        QVERIFY2(std::fabs(e.height() - wantNorth) <= 0.02 * wantNorth + 1 && std::fabs(e.width() - wantEast) <= 0.02 * wantEast + 1,
                 qPrintable(QString("%1 x %2, want %3 x %4").arg(e.width()).arg(e.height()).arg(wantEast).arg(wantNorth)));

        // Zoom in and out with the wheel; the window stays within the flight.
        wheel(v->plot(), v->plot()->plotArea().center(), 4);
        QVERIFY(v->plot()->windowEnd() - v->plot()->windowStart() < m.endMs() / 2);
        v->wholeFlightButton()->click();
        QCOMPARE(v->plot()->windowEnd(), m.endMs());
        QVERIFY(!picture(*v).isNull());
    }

    // A value that stays at the top or at the bottom of its range for a long
    // time is drawn all along, whatever the strip's height: never on (or
    // clipped at) the strip's frame.
    void aPlateauAtEitherEndOfTheRangeIsDrawn() {
        // Capacity rises to 100 in 10 s, stays there 60 s, falls to 0 in 10 s
        // and stays there 60 s; one value every 100 ms.
        std::string log = descriptor(0, BAT1, BAT2, 0, "Battery", "") + descriptor(0, BAT1, BAT2, 3, "Capacity", "%");
        for (int k = 0; k <= 1400; ++k) {
            const double v = k < 100 ? k : k < 700 ? 100 : k < 800 ? 800 - k : 0;
            log += dataLine(100 * static_cast<uint32_t>(k), BAT1, BAT2, {{3, fixed(v, 1)}});
        }
        const auto model = modelOf(log);
        QCOMPARE(model->axisRange(0).max, 100.0);
        QCOMPARE(model->axisRange(0).min, 0.0);
        FlightPlot plot;
        plot.setModel(model.get());
        plot.setParameters({0});
        const QColor curve(0x1f, 0x77, 0xb4);  // the first strip's colour
        for (int height : {60, 75, 97, 160, 333, 700}) {
            plot.resize(500, height);
            plot.showWholeFlight();
            const QImage img = picture(plot);
            for (auto [from, to, what] : {std::tuple{11000, 69000, "top"}, std::tuple{81000, 139000, "bottom"}}) {
                int missing = 0, firstMissing = -1;
                for (int x = static_cast<int>(std::ceil(plot.xAtTime(from))); x <= plot.xAtTime(to); ++x) {
                    bool drawn = false;
                    for (int y = 0; y < img.height() && !drawn; ++y) drawn = img.pixelColor(x, y) == curve;
                    if (!drawn) ++missing, firstMissing = firstMissing < 0 ? x : firstMissing;
                }
                QVERIFY2(missing == 0, qPrintable(QString("height %1: %2 columns of the plateau at the %3 not drawn, "
                                                          "the first at x %4")
                                                      .arg(height).arg(missing).arg(what).arg(firstMissing)));
            }
        }
    }

    // "View" of a recording the unit does not give: the view says what
    // happened (a box, and in the view itself), and Retry reads it again.
    void aFailedReadIsShownInTheViewWithRetry() {
        installJobBodies(testJobs());
        vantrel::SimulatedLink link(env->clock);
        auto dlg = openMainWindow();
        qobject_cast<QPushButton*>(dlg->control(IDC_READ_SD))->click();
        env->threads.runNext();
        pump();
        dlg->onTimer();
        QVERIFY(dlg->recordList()->count() > 0);
        QTest::mouseClick(dlg->recordList()->viewport(), Qt::LeftButton, {}, dlg->recordList()->rowRect(0).center());
        FlightViewEntry* entry = dlg->flightView();
        FlightView* v = entry->view();

        link.unit().setFailure({vantrel::Failure::DropReply, 1.0, 1});
        entry->viewAction()->trigger();
        env->threads.runNext();
        QCOMPARE(zor::toInt(testJob().result.load()), zor::toInt(zor::JobResult::ItemNotRead));
        pump();
        dlg->onTimer();
        entry->onTimer();
        const QString said = "The unit stopped answering: the card could not be read, so the recording is not complete.";
        QVERIFY(v->loadRow()->isVisibleTo(v));
        QCOMPARE(v->loadText()->text(), said);
        QVERIFY(v->retryButton()->isVisibleTo(v));
        QCOMPARE(v->plot()->emptyText(), said);
        QCOMPARE(env->prompter.boxesSeen().back().text, said.toStdString());

        // The unit answers again: Retry reads the recording, and the row goes.
        link.unit().setFailure({});
        v->retryButton()->click();
        QVERIFY(!v->loadRow()->isVisibleTo(v) || !v->retryButton()->isVisibleTo(v));
        QCOMPARE(testJob().request.id, zor::JobId::ViewRecording);
        env->threads.runNext();
        QCOMPARE(zor::toInt(testJob().result.load()), 0);
        pump();
        dlg->onTimer();
        entry->onTimer();
        QVERIFY(!v->loadRow()->isVisibleTo(v));
        QVERIFY(v->model().summary().samples > 0);
    }

    // The long recording drawn while it is read: the loading row tells the
    // bytes, the percentage and the time left; the plots, the summary and
    // the track grow. Cancel ends the read where it is; the second "View"
    // of a recording read whole needs no link.
    void aRecordingIsDrawnWhileItIsReadAndKept() {
        installJobBodies(testJobs());
        vantrel::SimulatedLink link(env->clock);
        const auto& entries = vantrel::demoCard().content.areas[vantrel::AREA_TELEMETRY].current;
        const int row = static_cast<int>(entries.size()) - 1;
        const uint64_t total = entries[row].bytes.size();
        auto dlg = openMainWindow();
        qobject_cast<QPushButton*>(dlg->control(IDC_READ_SD))->click();
        env->threads.runNext();
        pump();
        dlg->onTimer();
        QTest::mouseClick(dlg->recordList()->viewport(), Qt::LeftButton, {}, dlg->recordList()->rowRect(row).center());
        FlightViewEntry* entry = dlg->flightView();
        FlightView* v = entry->view();

        struct Look {
            uint64_t bytes;
            int bar;
            QString text;
            int64_t end, windowEnd;
            QString summary;
            size_t trackPoints;
        };
        std::vector<Look> looks;
        auto watcher = std::make_shared<Watcher>();
        watcher->to = v->feed();
        watcher->look = [&] {
            v->refresh();
            entry->onTimer();
            looks.push_back({testJob().bytesDone.load(), v->progressBar()->value(), v->loadText()->text(),
                             v->model().endMs(), v->plot()->windowEnd(), v->summaryLine()->text(),
                             v->model().track().size()});
        };
        entry->viewAction()->trigger();
        // The job has not run yet: the watcher takes the view's place in its request.
        testJob().request.view = watcher;
        QVERIFY(v->loadRow()->isVisibleTo(v));
        QVERIFY(v->cancelButton()->isVisibleTo(v));
        QCOMPARE(v->loadText()->text(), QString("Reading %1: 0 of %2 bytes (0 %)")
                                            .arg(QString::fromStdString(entries[row].name))
                                            .arg(QString::fromStdString(zor::flighttext::grouped(total))));
        env->threads.runNext();
        QCOMPARE(zor::toInt(testJob().result.load()), 0);
        QVERIFY2(looks.size() >= 5, qPrintable(QString::number(looks.size())));
        int midway = 0;
        for (size_t i = 1; i < looks.size(); ++i) {
            const Look& a = looks[i - 1];
            const Look& b = looks[i];
            QVERIFY(b.bytes >= a.bytes && b.end >= a.end && b.trackPoints >= a.trackPoints);
            if (b.bytes == 0 || b.bytes >= total) continue;
            ++midway;
            QCOMPARE(b.bar, static_cast<int>(b.bytes * 1000 / total));
            QVERIFY2(b.text.contains(QString::fromStdString(zor::flighttext::grouped(b.bytes) + " of " +
                                                            zor::flighttext::grouped(total) + " bytes (")) &&
                         b.text.contains(" left"),
                     qPrintable(b.text));
            QCOMPARE(b.windowEnd, std::max(b.end, FlightPlot::MIN_FLIGHT_MS));  // the whole flight so far
            QVERIFY(b.end > 0 && !b.summary.startsWith("Duration 0.0 s"));
        }
        QVERIFY(midway >= 3);
        QVERIFY(looks.back().trackPoints > looks.front().trackPoints);
        pump();
        dlg->onTimer();
        entry->onTimer();
        QVERIFY(!v->loadRow()->isVisibleTo(v));
        const uint64_t samples = v->model().summary().samples;
        const int64_t end = v->model().endMs();

        // Again: from the kept copy, though the unit answers nothing now.
        link.unit().setFailure({vantrel::Failure::DropReply, 1.0, 1});
        watcher->look = nullptr;
        entry->viewAction()->trigger();
        testJob().request.view = watcher;
        env->threads.runNext();
        QCOMPARE(zor::toInt(testJob().result.load()), 0);
        pump();
        dlg->onTimer();
        entry->onTimer();
        QCOMPARE(v->model().summary().samples, samples);
        QCOMPARE(v->model().endMs(), end);
        link.unit().setFailure({});

        // Another recording, cancelled part-way: the read ends there, the view
        // keeps what came and says so, with Retry.
        QTest::mouseClick(dlg->recordList()->viewport(), Qt::LeftButton, {}, dlg->recordList()->rowRect(row - 1).center());
        uint64_t cancelledAt = 0;
        watcher->every = 200;
        watcher->look = [&] {
            if (cancelledAt != 0) return;
            v->refresh();
            entry->onTimer();
            if (testJob().bytesDone.load() == 0) return;
            cancelledAt = testJob().bytesDone.load();
            v->cancelButton()->click();
        };
        entry->viewAction()->trigger();
        testJob().request.view = watcher;
        env->threads.runNext();
        QCOMPARE(zor::toInt(testJob().result.load()), zor::toInt(zor::JobResult::Stopped));
        QVERIFY(cancelledAt > 0);
        QVERIFY(testJob().bytesDone.load() < testJob().bytesTotal.load());
        QVERIFY(testJob().bytesDone.load() <= cancelledAt + 5 * 512);  // at most one more request
        pump();
        dlg->onTimer();
        entry->onTimer();
        QCOMPARE(v->loadText()->text(), QString("Reading was cancelled; the plots show what had been read."));
        QVERIFY(v->retryButton()->isVisibleTo(v));
        QVERIFY(v->model().summary().samples > 0);

        // A .log file opened while a recording is read takes the view: the
        // recording's progress and its end no longer show there.
        env->fs.put("/flights/other.log", flight(0, 5));
        bool opened = false;
        QString shown;
        watcher->look = [&] {
            if (opened) return;
            opened = true;
            v->openLogFile("/flights/other.log");
            entry->onTimer();
            shown = v->loadText()->text();
        };
        entry->viewAction()->trigger();
        testJob().request.view = watcher;
        env->threads.runNext();  // the recording's job (it starts the file's worker)
        QVERIFY(opened);
        QVERIFY2(shown.startsWith("Reading /flights/other.log"), qPrintable(shown));
        pump();
        dlg->onTimer();
        entry->onTimer();
        QVERIFY(v->loadText()->text().startsWith("Reading /flights/other.log"));
        env->threads.runNext();  // the file
        v->refresh();
        QCOMPARE(v->model().endMs(), int64_t{4900});
        QVERIFY(!v->loadRow()->isVisibleTo(v));
    }

    // A .log file is read on a worker: the window only starts it and later
    // takes the flight; it tells lines it could not read and a file without
    // telemetry; Cancel ends the reading.
    void aLogFileIsReadOffTheWindowThread() {
        const std::string good = flight(0, 30);
        struct Case {
            const char* what;
            std::string text;
            QString row;         // the loading row after the read ("": hidden)
            QString emptyText;   // what the plots say when nothing is plotted
        };
        std::string junk = good;
        junk.insert(junk.find("\r\n1000;") + 2, "garbage\r\n12;34\r\n");  // lines 2 and 3 of the data part
        std::string binary;
        for (int i = 0; i < 5000; ++i) binary += static_cast<char>(i * 37 % 256);
        const Case cases[] = {
            {"good", good, "", "Tick a parameter to plot it."},
            {"unreadable lines", junk, "", ""},
            {"empty", "", "No telemetry in this file.", "No telemetry in this file."},
            {"binary", binary, "", "No telemetry in this file."},
        };
        for (const Case& c : cases) {
            env->fs.put("/flights/c.log", c.text);
            FlightView v;
            v.resize(1000, 600);
            v.show();
            QVERIFY(v.openLogFile("/flights/c.log"));
            // Nothing read yet: the window thread only started the worker.
            QVERIFY(v.loadingFile());
            QCOMPARE(v.model().summary().dataMessages, uint64_t{0});
            QVERIFY(v.loadRow()->isVisibleTo(&v) && v.cancelButton()->isVisibleTo(&v));
            QCOMPARE(v.plot()->cursor().shape(), Qt::BusyCursor);
            env->threads.runNext();
            v.refresh();
            QVERIFY(!v.loadingFile());
            QCOMPARE(v.plot()->cursor().shape(), Qt::ArrowCursor);
            const QString what = c.what;
            if (what == "good") {
                QVERIFY(!v.loadRow()->isVisibleTo(&v));
                QCOMPARE(v.model().endMs(), int64_t{29900});
                for (size_t p : v.checkedParameters()) v.setParameterChecked(p, false);
                QCOMPARE(v.plot()->emptyText(), c.emptyText);
            } else if (what == "unreadable lines") {
                QCOMPARE(v.loadText()->text(), QString("2 lines could not be read (the first is line %1).")
                                                   .arg(std::count(good.begin(), good.begin() + junk.find("garbage"), '\n') + 1));
                QVERIFY(!v.retryButton()->isVisibleTo(&v));
                QCOMPARE(v.model().endMs(), int64_t{29900});
            } else if (what == "empty") {
                QCOMPARE(v.loadText()->text(), c.row);
                QCOMPARE(v.plot()->emptyText(), c.emptyText);
            } else {
                QVERIFY2(v.loadText()->text().startsWith("No telemetry in this file.") &&
                             v.loadText()->text().contains("could not be read"),
                         qPrintable(v.loadText()->text()));
                QCOMPARE(v.plot()->emptyText(), c.emptyText);
            }
        }

        // Cancel: the worker stops at its next piece; the view says so.
        std::string big;
        while (big.size() < 300 * 1024) big += flight(static_cast<uint32_t>(big.size()), 20);
        env->fs.put("/flights/big.log", big);
        FlightView v;
        v.show();
        QVERIFY(v.openLogFile("/flights/big.log"));
        v.cancelButton()->click();
        env->threads.runNext();
        v.refresh();
        QVERIFY(!v.loadingFile());
        QVERIFY(v.loadText()->text().startsWith("Reading was cancelled"));
        QVERIFY(v.retryButton()->isVisibleTo(&v));
        // Retry reads the file again, whole this time.
        v.retryButton()->click();
        QVERIFY(v.loadingFile());
        env->threads.runNext();
        v.refresh();
        QVERIFY(!v.loadRow()->isVisibleTo(&v));
        QVERIFY(v.model().summary().dataMessages > 0);
    }

    // The keys of the view and of its plots, the time as the axis and the
    // cursor show it, the heading of a strip with a long device name, and a
    // .log file dropped on the window.
    void keysTimesHeadingsAndDrop() {
        std::string log = flight(0, 600);  // ten minutes
        // A device with a long name.
        log.insert(0, descriptor(0, BAT1, BAT2, 0, "Main flight battery pack of the left wing, second unit", ""));
        auto v = openLog(log);
        QVERIFY(v);
        FlightPlot* plot = v->plot();
        plot->setFocus();
        QCOMPARE(plot->windowEnd(), int64_t{599900});
        QTest::keyClick(plot, Qt::Key_Plus);
        QCOMPARE(plot->windowEnd() - plot->windowStart(), int64_t{479920});
        QTest::keyClick(plot, Qt::Key_Minus);
        QCOMPARE(plot->windowEnd() - plot->windowStart(), int64_t{599900});
        plot->setWindow(100000, 200000);
        QTest::keyClick(plot, Qt::Key_Right);
        QCOMPARE(plot->windowStart(), int64_t{110000});
        QTest::keyClick(plot, Qt::Key_Left);
        QTest::keyClick(plot, Qt::Key_Left);
        QCOMPARE(plot->windowStart(), int64_t{90000});
        plot->setCursorTime(150000);
        QTest::keyClick(plot, Qt::Key_Right, Qt::ShiftModifier);
        QVERIFY(*plot->cursorTime() > 150000 && *plot->cursorTime() < 151000);
        QTest::keyClick(plot, Qt::Key_Home);
        QCOMPARE(plot->windowStart(), int64_t{0});
        QCOMPARE(plot->windowEnd(), int64_t{599900});

        // The cursor's time in minutes and seconds; the last label stays whole.
        plot->setCursorTime(125300);
        QCOMPARE(plot->cursorTimeText(), QString("2:05"));
        plot->setWindow(120000, 130000);
        QCOMPARE(plot->cursorTimeText(), QString("2:05.30"));
        const QRectF last = plot->timeLabelRect(plot->width() - 3, "9:59");
        QVERIFY(last.right() <= plot->width() && last.left() >= 0);

        // The heading: the device's name gives way, the parameter and its value stay.
        const size_t volt = *parameterNamed(*v, "Voltage [V]");
        for (int width : {260, 400, 900}) {
            const QString h = plot->headerText(volt, width);
            QVERIFY2(h.endsWith(QString("Voltage [V]: ") + QString::fromStdString(fixed(voltageAt(1253), 3))),
                     qPrintable(h));
            QVERIFY(plot->fontMetrics().horizontalAdvance(h) <= width);
        }

        // Ctrl+E exports the CSV (keys of the window need it active).
        v->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(v.get()));
        env->prompter.saveAnswer("/out/k.csv");
        QTest::keyClick(v.get(), Qt::Key_E, Qt::ControlModifier);
        QVERIFY(env->fs.has("/out/k.csv"));

        // A .log file dropped on the view opens it; anything else is refused.
        env->fs.put("/flights/dropped.log", flight(0, 5));
        auto drop = [&](const QString& path) {
            QMimeData mime;
            mime.setUrls({QUrl::fromLocalFile(path)});
            QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(v.get(), &enter);
            if (!enter.isAccepted()) return false;
            QDropEvent dropped(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(v.get(), &dropped);
            return true;
        };
        QVERIFY(!drop("/flights/picture.png"));
        QVERIFY(!v->loadingFile());
        QVERIFY(drop("/flights/dropped.log"));
        QVERIFY(v->loadingFile());
        env->threads.runNext();
        v->refresh();
        QCOMPARE(v->model().endMs(), int64_t{4900});

        // Ctrl+W closes the view.
        QVERIFY(v->isVisible());
        QTest::keyClick(v.get(), Qt::Key_W, Qt::ControlModifier);
        QVERIFY(!v->isVisible());
    }

    // Overlays by hand: a strip's heading dragged onto another strip draws
    // both there (an axis each for two units), dragged off the strips it has
    // its own strip again; the strip's menu takes it out too; a parameter of
    // the list dropped on a strip is ticked and drawn there.
    void overlayByDraggingAHeadingOrAListEntry() {
        auto v = openLog(flight(5000, 60));
        QVERIFY(v);
        FlightPlot* plot = v->plot();
        const size_t alt = *parameterNamed(*v, "Alt [m]"), volt = *parameterNamed(*v, "Voltage [V]"),
                     amps = *parameterNamed(*v, "Current [A]");
        QCOMPARE(plot->parameters(), (std::vector<size_t>{alt, volt, amps}));
        auto strips = [&] { return plot->scene().strips(); };
        QCOMPARE(strips().size(), size_t{3});
        auto drag = [&](QPoint from, QPoint to) {
            QTest::mousePress(plot, Qt::LeftButton, {}, from);
            QTest::mouseMove(plot, from + QPoint(0, 10));
            QTest::mouseMove(plot, to);
            QTest::mouseRelease(plot, Qt::LeftButton, {}, to);
        };
        const int64_t t0 = plot->windowStart(), t1 = plot->windowEnd();

        // The current's heading onto the voltage's strip.
        const auto three = strips();
        drag(QPoint(three[2].rect.x + 30, three[2].rect.y + 6), QPoint(three[1].curve.x + 200, three[1].curve.y + 20));
        QCOMPARE(plot->scene().hostOf(amps), std::optional<size_t>(volt));
        QCOMPARE(strips().size(), size_t{2});
        const auto both = strips()[1];
        QCOMPARE(both.curves.size(), size_t{2});
        QCOMPARE(both.curves[1].parameter, amps);
        QCOMPARE(both.curves[1].axis, 1);  // A beside V: an axis on the right
        QCOMPARE(plot->scene().rightMargin(), int{flightdraw::PlotScene::LEFT_MARGIN});
        QCOMPARE(plot->windowStart(), t0);  // a heading's drag is no pan
        QCOMPARE(plot->windowEnd(), t1);
        QVERIFY(!picture(*v).isNull());

        // Dragged off the strips (onto the time axis): its own strip again.
        drag(QPoint(both.rect.x + both.rect.w * 3 / 4, both.rect.y + 6),
             QPoint(both.rect.x + 50, plot->plotArea().bottom() + 10));
        QVERIFY(!plot->scene().hostOf(amps));
        QCOMPARE(strips().size(), size_t{3});
        QCOMPARE(plot->scene().rightMargin(), int{flightdraw::PlotScene::RIGHT_MARGIN});

        // The strip's context menu takes it out as well.
        QVERIFY(plot->overlay(amps, volt));
        const auto host = strips()[1];
        std::unique_ptr<QMenu> menu = plot->stripMenu(QPoint(host.curve.x + 10, host.curve.y + 10));
        QVERIFY(menu);
        QCOMPARE(menu->actions().size(), 1);
        QCOMPARE(menu->actions()[0]->text(), QString("Draw Current [A] in a strip of its own"));
        menu->actions()[0]->trigger();
        QVERIFY(!plot->scene().hostOf(amps));
        QVERIFY(!plot->stripMenu(QPoint(host.curve.x + 10, plot->plotArea().bottom() + 10)));

        // An unticked parameter of the list dropped on a strip: ticked and drawn there.
        v->setParameterChecked(alt, false);
        QCOMPARE(strips().size(), size_t{2});
        QAbstractItemModel* items = v->parameterList()->model();
        const QModelIndex altLine = items->index(2, 0, items->index(0, 0));
        QCOMPARE(altLine.data().toString(), QString("Alt [m]"));
        std::unique_ptr<QMimeData> mime(items->mimeData({altLine}));
        QVERIFY(mime && mime->hasFormat(FlightPlot::PARAMETER_MIME));
        const auto target = strips()[0];
        const QPoint at(target.curve.x + 100, target.curve.y + 10);
        QDragEnterEvent enter(at, Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(plot, &enter);
        QVERIFY(enter.isAccepted());
        QDragMoveEvent move(at, Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(plot, &move);
        QVERIFY(move.isAccepted());
        QDropEvent drop(QPointF(at), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(plot, &drop);
        QVERIFY(v->checkedParameters() == (std::vector<size_t>{alt, volt, amps}));
        QCOMPARE(plot->scene().hostOf(alt), std::optional<size_t>(target.parameter));
        QCOMPARE(strips().size(), size_t{2});
    }

    // The parameter list's device boxes and "Untick all"; many strips scroll;
    // a click on the track moves the cursor; the time axis on the GPS clock.
    void deviceTicksScrollingTrackClicksAndGpsClock() {
        // The GPS sends its date and time (9 Feb 2019, 12:00:00 UTC) at the flight's start.
        const std::string log = descriptor(0, GPS1, GPS2, 4, "Date", "") + descriptor(0, GPS1, GPS2, 5, "Time", "") +
                                dataLine(0, GPS1, GPS2, {{4, "090219"}, {5, "120000"}}) + flight(0, 60);
        auto v = openLog(log);
        QVERIFY(v);
        QTreeWidget* list = v->parameterList();
        QTreeWidgetItem* gps = list->topLevelItem(0);
        QCOMPARE(gps->text(0), QString("GPS (43010:00003)"));
        QCOMPARE(gps->checkState(0), Qt::PartiallyChecked);  // Alt of its five
        // The device's box ticks all of its parameters; "Untick all" clears every one.
        gps->setCheckState(0, Qt::Checked);
        QCOMPARE(v->plot()->parameters().size(), size_t{7});
        QCOMPARE(v->checkedParameters().size(), size_t{7});
        v->resize(900, 420);
        QVERIFY(!picture(*v).isNull());
        FlightPlot* plot = v->plot();
        QVERIFY2(plot->scene().maxScroll() > 0, qPrintable(QString::number(plot->height())));
        QVERIFY(!plot->scrollBar()->isHidden());
        for (const auto& strip : plot->scene().strips()) QCOMPARE(strip.rect.h, flightdraw::PlotScene::MIN_STRIP_HEIGHT);
        QWheelEvent down(QPointF(100, 100), plot->mapToGlobal(QPointF(100, 100)), {}, QPoint(0, -120), Qt::NoButton,
                         Qt::ShiftModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(plot, &down);
        QVERIFY(plot->scene().scroll() > 0);
        QCOMPARE(plot->scrollBar()->value(), plot->scene().scroll());
        QCOMPARE(plot->windowEnd(), int64_t{59900});  // scrolling is no zoom
        // Ctrl+wheel over a strip zooms its values (not the time); a double click on it undoes that.
        const auto strip = plot->scene().strips()[3];
        const QPointF in(strip.curve.x + 20, strip.curve.y + strip.curve.h / 2.0);
        QWheelEvent up(in, plot->mapToGlobal(in), {}, QPoint(0, 120), Qt::NoButton, Qt::ControlModifier,
                       Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(plot, &up);
        QVERIFY(plot->scene().valueZoomed(strip.parameter));
        QCOMPARE(plot->windowEnd(), int64_t{59900});
        QTest::mouseDClick(plot, Qt::LeftButton, {}, in.toPoint());
        QVERIFY(!plot->scene().valueZoomed(strip.parameter));
        v->untickAllButton()->click();
        QVERIFY(v->checkedParameters().empty());
        QVERIFY(plot->parameters().empty());
        QCOMPARE(gps->checkState(0), Qt::Unchecked);
        QCOMPARE(plot->emptyText(), QString("Tick a parameter to plot it."));
        QVERIFY(!picture(*v).isNull());
        QVERIFY(plot->scrollBar()->isHidden());

        // A click on the track puts the cursor at the nearest point's time.
        TrackMap* map = v->trackMap();
        const std::optional<zor::flight::EnPoint> q = v->model().trackPointAt(30000);
        QVERIFY(q);
        QTest::mouseClick(map, Qt::LeftButton, {}, map->toScreen(q->east, q->north).toPoint());
        QVERIFY(plot->cursorTime());
        QVERIFY2(std::llabs(*plot->cursorTime() - 30000) <= 1000, qPrintable(QString::number(*plot->cursorTime())));
        v->trackColourBox()->setCurrentIndex(1);
        QVERIFY(map->scene().colouring() == flightdraw::TrackColouring::Altitude);

        // The GPS clock: the cursor's time and the axis in UTC time of day.
        QVERIFY(v->gpsClockBox()->isEnabled());
        plot->setCursorTime(12000);
        QCOMPARE(plot->cursorTimeText(), QString("0:12.0"));
        v->gpsClockBox()->setChecked(true);
        QCOMPARE(plot->cursorTimeText(), QString("12:00:12.0"));
        // In local time: only with a zone handed to the view, and only on the GPS clock.
        QVERIFY(!v->localTimeBox()->isEnabled());
        const platform::FixedTimeZone zone(2 * 3600000);
        v->setTimeZone(&zone);
        QVERIFY(v->localTimeBox()->isEnabled());
        v->localTimeBox()->setChecked(true);
        QCOMPARE(plot->cursorTimeText(), QString("14:00:12.0"));
        v->gpsClockBox()->setChecked(false);
        QVERIFY(!v->localTimeBox()->isEnabled());
        QCOMPARE(plot->cursorTimeText(), QString("0:12.0"));
        v->setTimeZone(nullptr);
    }

    // Real-time mode started from the window hands the open view's feed to the
    // job in its request, so the view takes the stream from its first
    // message: descriptors and samples that the worker writes before the
    // window's timer ever runs are all in the view.
    void aLiveFlightReachesTheViewFromItsFirstMessage() {
        const std::string text = flight(0, 5);
        FlightView reference;
        reference.show();
        reference.expectFeed("reference", true);
        {
            zor::flight::LogParser parser(*reference.feed());
            parser.feed(text.data(), text.size());
            parser.finish();
        }
        reference.refresh();
        QVERIFY(reference.model().summary().samples > 0);

        auto dlg = openMainWindow();
        FlightView& v = dlg->flightView()->showView();
        fakeJobs().behaviour[zor::JobId::RealTime] = [&text](zor::JobBlock& job) {
            if (!job.request.view) return 9;
            zor::flight::LogParser parser(*job.request.view);
            parser.feed(text.data(), text.size());
            parser.finish();
            return 0;
        };
        qobject_cast<QPushButton*>(dlg->control(IDC_REALTIME))->click();
        QCOMPARE(testJobs().state(), JOB_RUNNING);
        QVERIFY(testJob().request.view != nullptr);
        QVERIFY(v.isVisible());
        QVERIFY(v.live());
        env->threads.runNext();  // the whole stream, before any timer step
        v.refresh();
        QCOMPARE(v.feed()->dropped(), uint64_t{0});
        const zor::flight::FlightModel& m = v.model();
        QCOMPARE(m.parameters().size(), reference.model().parameters().size());
        for (size_t i = 0; i < m.parameters().size(); ++i)
            QCOMPARE(m.parameters()[i].title, reference.model().parameters()[i].title);
        QCOMPARE(m.summary().samples, reference.model().summary().samples);
        QCOMPARE(m.endMs(), reference.model().endMs());
        // The job ends: the view stops following, the sink is let go.
        dlg->onTimer();
        dlg->flightView()->onTimer();
        QVERIFY(!v.live());
        QVERIFY(!testJob().request.view);
    }

    // The record list's context menu has one entry, "View", that says what it does.
    void theRecordMenuHasOneViewEntry() {
        auto dlg = openMainWindow();
        QMenu menu;
        dlg->flightView()->fillRecordMenu(menu);
        QCOMPARE(menu.actions().size(), 1);
        QCOMPARE(menu.actions()[0]->text(), QString("View"));
        QVERIFY(menu.actions()[0]->toolTip().contains("flight view"));
        QVERIFY(menu.toolTipsVisible());
    }

    void openLogAsksForTheFileAndReportsFailure() {
        FlightView v;
        env->prompter.openAnswer("/nowhere/missing.log");
        v.chooseLogFile();
        env->threads.runNext();
        v.refresh();
        QCOMPARE(env->prompter.boxesSeen().back().text, std::string("Unable to read file /nowhere/missing.log"));
        QCOMPARE(v.model().summary().dataMessages, uint64_t{0});
    }

    // What the view remembers goes into the settings file, next to the
    // user's own lines, and a view opened later finds it there.

    // Each dialog opens in the folder its kind went to last: .log files
    // (shared with the main window's "Read data from file") and each export.
    void dialogsOpenInTheFolderUsedLast() {
        testSettings().buildSettingsPath();
        const std::string ini = testSettings().settingsPath();
        env->fs.put(ini, "; the pilot's own\n[Orvane]\nUdpPort=9000\n");
        env->fs.put("/flights/june/one.log", flight(0, 5));
        FlightView v(nullptr, &testSettings());
        env->prompter.openAnswer("/flights/june/one.log");
        v.chooseLogFile();
        QCOMPARE(env->prompter.dialogs.back().initialFolder, std::string());
        env->threads.runNext();
        v.refresh();
        v.chooseLogFile();  // cancelled
        QCOMPARE(env->prompter.dialogs.back().initialFolder, std::string("/flights/june"));
        QCOMPARE(askReplayPath(testSettings()), std::string());
        QCOMPARE(env->prompter.dialogs.back().initialFolder, std::string("/flights/june"));

        const std::pair<ExportKind, const char*> kinds[] = {
            {ExportKind::Csv, "/out/csv/f.csv"}, {ExportKind::Gpx, "/out/gpx/f.gpx"}, {ExportKind::Kml, "/out/kml/f.kml"}};
        for (const auto& [kind, path] : kinds) {
            env->prompter.saveAnswer(path);
            v.exportFlight(kind);
            QVERIFY(env->fs.has(path));
        }
        for (const auto& [kind, path] : kinds) {
            v.exportFlight(kind);  // cancelled
            QCOMPARE(env->prompter.dialogs.back().initialFolder, std::string(path).substr(0, 8));
        }
        // The pilot's lines are still there.
        QVERIFY(env->fs.get(ini).rfind("; the pilot's own\n[Orvane]\nUdpPort=9000\n", 0) == 0);
        QCOMPARE(testSettings().readUdpPort(8080), 9000);
    }

    // The recent files: the last eight opened (a drop too), newest first,
    // one entry per file; those gone are dropped when the menu is shown; an
    // entry opens its file.
    void recentFilesInTheOpenMenu() {
        FlightView v(nullptr, &testSettings());
        QCOMPARE(v.openMenu()->actions().size(), 3);  // Open, a line, "No recent files"
        QVERIFY(!v.openMenu()->actions()[2]->isEnabled());
        std::vector<std::string> paths;
        for (int i = 0; i < 10; ++i) {
            paths.push_back("/flights/f" + std::to_string(i) + ".log");
            env->fs.put(paths.back(), flight(0, 2));
            readIn(v, paths.back());
        }
        QCOMPARE(v.recentFiles(), (std::vector<std::string>{paths[9], paths[8], paths[7], paths[6], paths[5],
                                                             paths[4], paths[3], paths[2]}));
        readIn(v, paths[5]);  // opened again: to the top, not twice
        QCOMPARE(v.recentFiles(), (std::vector<std::string>{paths[5], paths[9], paths[8], paths[7], paths[6],
                                                             paths[4], paths[3], paths[2]}));
        // A dropped file counts as opened.
        env->fs.put("/flights/dropped.log", flight(0, 2));
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile("/flights/dropped.log")});
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&v, &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent dropped(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&v, &dropped);
        QVERIFY(v.loadingFile());
        env->threads.runNext();
        v.refresh();
        QCOMPARE(v.recentFiles().front(), std::string("/flights/dropped.log"));
        QCOMPARE(v.recentFiles().size(), size_t{8});

        // A file gone is left out of the menu, and out of the settings.
        env->fs.remove(paths[9]);
        emit v.openMenu()->aboutToShow();
        const QList<QAction*> actions = v.openMenu()->actions();
        QCOMPARE(actions.size(), 2 + 7);
        QCOMPARE(actions[2]->text(), QString("&1 dropped.log"));
        QCOMPARE(actions[3]->text(), QString("&2 f5.log"));
        QCOMPARE(actions[3]->toolTip(), QString("/flights/f5.log"));
        for (const QAction* a : actions) QVERIFY(a->text() != QString("&3 f9.log"));
        QCOMPARE(testSettings().readString("RecentFiles", "File8"), std::string());
        // A file opened from the menu moves to the top.
        actions[4]->trigger();  // f8.log
        QVERIFY(v.loadingFile());
        env->threads.runNext();
        v.refresh();
        QCOMPARE(v.recentFiles().front(), std::string("/flights/f8.log"));
        // Without settings nothing is remembered.
        FlightView plain;
        QVERIFY(plain.recentFiles().empty());
    }

    // The ticked parameters of each device come back when the same flight
    // (or another with those devices) is opened again; a device never seen
    // gets the first numbers ticked.
    void tickedParametersAreRestored() {
        env->fs.put("/flights/t.log", flight(0, 5));
        std::vector<size_t> ticked;
        {
            FlightView v(nullptr, &testSettings());
            readIn(v, "/flights/t.log");
            const size_t alt = *parameterNamed(v, "Alt [m]"), lat = *parameterNamed(v, "Lat"),
                         amps = *parameterNamed(v, "Current [A]");
            v.setParameterChecked(alt, false);
            v.setParameterChecked(lat, true);
            v.setParameterChecked(amps, false);
            ticked = v.checkedParameters();
            QCOMPARE(ticked, (std::vector<size_t>{lat, *parameterNamed(v, "Voltage [V]")}));
            pump();  // written once the step's changes are done
            QCOMPARE(testSettings().readString("TickedParameters", "GPS"), std::string("Lat"));
            QCOMPARE(testSettings().readString("TickedParameters", "Battery"), std::string("Voltage"));
        }
        {
            FlightView v(nullptr, &testSettings());
            readIn(v, "/flights/t.log");
            QCOMPARE(v.checkedParameters(), ticked);
            QCOMPARE(v.plot()->parameters(), ticked);
            // "Untick all" is remembered too (on closing at the latest).
            v.untickAll();
        }
        {
            FlightView v(nullptr, &testSettings());
            readIn(v, "/flights/t.log");
            QVERIFY(v.checkedParameters().empty());
        }
        // Names with characters that mean something in the file.
        std::string odd = descriptor(0, 1, 2, 0, "Rx; [left]=1", "") + descriptor(0, 1, 2, 1, "A,B", "V") +
                          descriptor(0, 1, 2, 2, "C", "V");
        for (int i = 0; i < 20; ++i) odd += dataLine(i * 100, 1, 2, {{1, "1.5"}, {2, "2.5"}});
        env->fs.put("/flights/odd.log", odd);
        {
            FlightView v(nullptr, &testSettings());
            readIn(v, "/flights/odd.log");
            QCOMPARE(v.checkedParameters().size(), size_t{2});
            v.setParameterChecked(*parameterNamed(v, "C [V]"), false);
        }
        {
            FlightView v(nullptr, &testSettings());
            readIn(v, "/flights/odd.log");
            QCOMPARE(v.checkedParameters(), (std::vector<size_t>{*parameterNamed(v, "A,B [V]")}));
        }
        // Without settings: the first numbers, whatever was remembered.
        FlightView plain;
        plain.openLogFile("/flights/t.log");
        env->threads.runNext();
        plain.refresh();
        QCOMPARE(plain.checkedParameters().size(), size_t{3});
    }

    // The view's place: kept when it closes and taken again on a screen that
    // still shows it; else its size in the middle of the screen.
    void placeOnTheScreenIsRestored() {
        const QRect room = QGuiApplication::primaryScreen()->availableGeometry();
        // A size the view can take: no smaller than its controls need.
        const QSize size = FlightView(nullptr).minimumSizeHint().expandedTo(QSize(420, 300));
        const QRect place(room.left() + 10, room.top() + 20, size.width(), size.height());
        {
            FlightView v(nullptr, &testSettings());
            v.show();
            v.setGeometry(place);
            QCoreApplication::processEvents();
            v.close();
        }
        QCOMPARE(QString::fromStdString(testSettings().readString("FlightView", "Width")),
                 QString::number(place.width()));
        {
            FlightView v(nullptr, &testSettings());
            QCOMPARE(v.geometry(), place);
        }
        // A screen that is gone: the window's middle no longer on any screen.
        testSettings().write({{"FlightView", "Left", std::to_string(room.right() + 500)}});
        {
            FlightView v(nullptr, &testSettings());
            QCOMPARE(v.size(), place.size());
            QCOMPARE(v.geometry().center(), room.center());
        }
        // Too large for the screen: cut to it.
        testSettings().write({{"FlightView", "Left", "0"}, {"FlightView", "Width", std::to_string(room.width() * 3)}});
        {
            FlightView v(nullptr, &testSettings());
            QVERIFY(v.width() <= room.width());
        }
    }
};

GUI_TEST(FlightViewTest);
#include "flight_view_test.moc"
