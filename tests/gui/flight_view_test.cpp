// SPDX-License-Identifier: GPL-3.0-or-later
// The flight view on the offscreen platform: a flight from a .log file
// (parameter list, ticking, zoom and pan, the cursor, the track, the
// exports) and a table of bad flights that must each give a picture.
#include "app/gui/flight_view.h"
#include "app/gui/flight_view_entry.h"
#include "app/gui/flight_view_plot.h"
#include "app/gui/flight_view_track.h"
#include "app/job_runner.h"
#include "flight/log_parser.h"
#include "gui_fixture.h"
#include "resources/resource.h"
#include "store/mx_par.h"
#include "store/sdc_fat.h"
#include "telemetry/item_stream.h"
#include "vantrel/demo_flights.h"
#include "vantrel/in_process.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QWheelEvent>

#include <cmath>
#include <cstdio>

using namespace zor::flightview;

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
            if (!v.text.empty()) samples.push_back({m.timestampMs, m.id1, m.id2, v.index, std::string(v.text), typedNumber(v)});
    }
    std::vector<Sample> samples;

    // The decoder gives some devices' fields one decimal in the typed form
    // that their text lacks; the flight follows the typed form.
    static std::string typedNumber(const zor::SampleValue& v) {
        const std::string text(v.text);
        const size_t dot = text.find('.');
        const int textDecimals = dot == std::string::npos ? 0 : static_cast<int>(text.size() - dot - 1);
        if (textDecimals == v.decimals || v.dataType == 9) return text;
        std::string digits = text;
        if (dot != std::string::npos) digits.erase(dot, 1);
        std::string out;
        zor::flight::appendScaled(out, std::stoll(digits), v.decimals);
        return out;
    }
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
        return v;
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
        QCOMPARE(s->topLevelItem(3)->text(0), QString("Battery Voltage [V]"));
        QCOMPARE(s->topLevelItem(3)->text(1), QString::fromStdString(fixed(voltageAt(599), 3)));
        QCOMPARE(s->topLevelItem(3)->text(2), QString("12.000"));
        QCOMPARE(s->topLevelItem(3)->text(3), QString::fromStdString(fixed(voltageAt(599), 3)));
        // At the window's first size every figure shows: "Last" ends inside the table.
        const QHeaderView* h = s->header();
        QVERIFY2(h->sectionViewportPosition(3) + h->sectionSize(3) <= s->viewport()->width(),
                 qPrintable(QString("Last ends at %1 of %2")
                                .arg(h->sectionViewportPosition(3) + h->sectionSize(3))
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
        QTest::newRow("absurd value") << QString::fromStdString(absurd) << "clipped";
        QTest::newRow("NaN text") << QString::fromStdString(d + dataLine(0, BAT1, BAT2, {{1, "nan"}}) +
                                                            dataLine(0, BAT1, BAT2, {{2, "1.0"}}) +
                                                            dataLine(100, BAT1, BAT2, {{1, "inf"}}) +
                                                            dataLine(100, BAT1, BAT2, {{2, "2.0"}}))
                                  << "nan";
        QTest::newRow("GPS jump") << QString::fromStdString(gpsJump) << "gpsjump";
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
        auto dlg = std::make_unique<CZOR_ReadDlg>(fakeWindowServices());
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
        QCOMPARE(testJob().jobId, JOB_VIEW_RECORDING);
        QCOMPARE(testJob().entryIndex, row);
        FlightView* v = entry->view();
        QVERIFY(v->isVisible());
        env->threads.runNext();  // the worker reads the item (virtual time) and decodes it into the feed
        QCOMPARE(testJob().result.load(), 0);
        pump();
        dlg->onTimer();
        entry->onTimer();  // the job has ended: the view takes the rest
        QCOMPARE(testJobs().state(), JOB_IDLE);

        // What the decoder makes of the same bytes.
        DecodedSamples decoded;
        testStore().clearMxParSent();
        walkItem(entries[row].bytes.data(), static_cast<uint32_t>(entries[row].bytes.size()), testDecodeEnv(), decoded,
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

    void openLogAsksForTheFileAndReportsFailure() {
        FlightView v;
        env->prompter.openAnswer("/nowhere/missing.log");
        v.chooseLogFile();
        QCOMPARE(env->prompter.boxesSeen().back().text, std::string("Unable to read file /nowhere/missing.log"));
        QCOMPARE(v.model().summary().dataMessages, uint64_t{0});
    }
};

GUI_TEST(FlightViewTest);
#include "flight_view_test.moc"
