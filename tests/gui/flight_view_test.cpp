// The flight view on the offscreen platform: a flight from a .log file
// (parameter list, ticking, zoom and pan, the cursor, the track, the
// exports) and a table of bad flights that must each give a picture.
#include "app/gui/flight_view.h"
#include "app/gui/flight_view_plot.h"
#include "app/gui/flight_view_track.h"
#include "gui_fixture.h"

#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QPushButton>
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

std::string descriptors(uint32_t t) {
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
    std::string log = descriptors(t0);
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
        QVERIFY(!picture(*v).isNull());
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
        const std::string d = descriptors(0);
        std::string jumpBack = flight(50000, 10) + flight(1000, 10);
        std::string absurd = descriptors(0);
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
