// SPDX-License-Identifier: GPL-3.0-or-later
// The flight view's pictures without a window system (ui/flightdraw/):
// what the plots, the track and the summary draw, checked on a painter that
// records every call.
#include "ui/flightdraw/plot_scene.h"
#include "ui/flightdraw/summary_rows.h"
#include "ui/flightdraw/track_scene.h"
#include "flight/log_parser.h"
#include "platform/time_zone.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace zor;
using namespace zor::flightdraw;
using flight::FlightModel;

// Every text is 6 pixels a character, a line 14 pixels high.
struct FixedMetrics : TextMetrics {
    double textWidth(std::string_view s) const override {
        return 6.0 * static_cast<double>(std::count_if(s.begin(), s.end(), [](char c) { return (c & 0xc0) != 0x80; }));
    }
    double lineHeight() const override { return 14; }
};

struct RecordingPainter : Painter {
    struct Line {
        LineF l;
        Pen pen;
        RectF clip;  // in force when drawn (w < 0: none)
    };
    struct Text {
        RectF box;
        unsigned align;
        std::string text;
        Colour colour;
    };
    std::vector<Line> lineList;
    std::vector<std::vector<PointF>> polylines;
    std::vector<Text> texts;
    std::vector<std::pair<RectF, Colour>> fills, ellipses;
    RectF clipRect{0, 0, -1, -1};
    FixedMetrics m;

    double textWidth(std::string_view s) const override { return m.textWidth(s); }
    double lineHeight() const override { return 14; }
    void lines(const LineF* l, size_t n, const Pen& pen) override {
        for (size_t i = 0; i < n; ++i) lineList.push_back({l[i], pen, clipRect});
    }
    void polyline(const PointF* p, size_t n, const Pen&) override { polylines.emplace_back(p, p + n); }
    void rectOutline(const RectF&, const Pen&) override {}
    void fillRect(const RectF& r, Colour c) override { fills.emplace_back(r, c); }
    void ellipse(const RectF& r, const Pen&, Colour fill) override { ellipses.emplace_back(r, fill); }
    void text(const RectF& box, unsigned align, std::string_view s, Colour c) override {
        texts.push_back({box, align, std::string(s), c});
    }
    void clip(const RectF& r) override { clipRect = r; }
    void unclip() override { clipRect = {0, 0, -1, -1}; }

    std::vector<Line> linesIn(Colour c) const {
        std::vector<Line> out;
        for (const Line& l : lineList)
            if (l.pen.colour == c) out.push_back(l);
        return out;
    }
    const Text* textNamed(const std::string& s) const {
        for (const Text& t : texts)
            if (t.text == s) return &t;
        return nullptr;
    }
};

// A typed number (decimals d) of parameter `index` of device 42001:17 at ts.
void number(FlightModel& m, uint32_t ts, uint32_t index, int32_t scaled, int d = 0) {
    SampleValue v = typedSample(index, 8, d, scaled);
    m.data({ts, 42001, 17, {&v, 1}});
}

// A position (with altitude and speed in km/h) of the GPS 43010:3 at ts.
void position(FlightModel& m, uint32_t ts, double lat, double lon, int32_t alt, int32_t kmh) {
    auto gps = [](uint32_t index, double deg, bool isLon) {
        const double a = std::fabs(deg);
        int g = static_cast<int>(a);
        long min = std::lround((a - g) * 60000.0);
        if (min >= 60000) ++g, min -= 60000;
        return typedSample(index, 9, (isLon ? 1 : 0) | (deg < 0 ? 2 : 0), static_cast<int32_t>(min | g << 16));
    };
    const SampleValue v[] = {gps(1, lat, false), gps(2, lon, true), typedSample(3, 8, 0, alt),
                             typedSample(4, 8, 0, kmh)};
    m.data({ts, 43010, 3, v});
}

void battery(FlightModel& m) {
    m.parameter({42001, 17, 0, "Battery", ""});
    m.parameter({42001, 17, 1, "Capacity", "%"});
}

// A value at the top or the bottom of the range is drawn inside the strip,
// not on its frame, whatever the strip's height.
TEST(PlotScene, PlateausAtBothEndsOfTheRangeAreDrawnInsideTheStrip) {
    FlightModel m;
    battery(m);
    // Up to 100 in 10 s, 100 for 60 s, down to 0 in 10 s, 0 for 60 s.
    for (int k = 0; k <= 1400; ++k) number(m, 100 * k, 1, k < 100 ? k : k < 700 ? 100 : k < 800 ? 800 - k : 0);
    PlotScene s;
    s.setModel(&m);
    s.setParameters({0});
    for (int height : {60, 75, 97, 160, 333, 700}) {
        s.setSize(500, height);
        s.showWholeFlight();
        RecordingPainter g;
        s.draw(g, Theme{});
        const std::vector<RecordingPainter::Line> curve = g.linesIn(curveColour(0));
        ASSERT_FALSE(curve.empty()) << height;
        const RectF clip = curve.front().clip;
        ASSERT_GT(clip.w, 0) << height;
        for (auto [from, to, top] : {std::tuple{11000, 69000, true}, std::tuple{81000, 139000, false}}) {
            for (int x = static_cast<int>(std::ceil(s.xAtTime(from))); x <= s.xAtTime(to); ++x) {
                // The column's vertical line, whole inside the clip's rows, at the right end.
                const auto at = std::find_if(curve.begin(), curve.end(), [&](const RecordingPainter::Line& l) {
                    return l.l.a.x == l.l.b.x && std::fabs(l.l.a.x - (x + 0.5)) < 0.01;
                });
                ASSERT_NE(at, curve.end()) << height << " x " << x;
                for (double y : {at->l.a.y, at->l.b.y}) {
                    EXPECT_GE(y, clip.y + 0.5) << height << " x " << x;
                    EXPECT_LE(y, clip.bottom() - 0.5) << height << " x " << x;
                    EXPECT_TRUE(top ? y < clip.y + clip.h / 2 : y > clip.y + clip.h / 2) << height << " x " << x;
                }
            }
        }
    }
}

// A pause in the samples is a break in the line, not a ramp across it.
TEST(PlotScene, AGapBreaksTheLine) {
    FlightModel m;
    battery(m);
    for (uint32_t t = 0; t < 10000; t += 100) number(m, t, 1, 50 + t / 1000);
    for (uint32_t t = 30000; t < 40000; t += 100) number(m, t, 1, 80 - (t - 30000) / 1000);
    PlotScene s;
    s.setModel(&m);
    s.setParameters({0});
    s.setSize(600, 300);
    RecordingPainter g;
    s.draw(g, Theme{});
    const double x0 = s.xAtTime(9900), x1 = s.xAtTime(30000);
    const auto curve = g.linesIn(curveColour(0));
    ASSERT_FALSE(curve.empty());
    bool before = false, after = false;
    for (const auto& l : curve) {
        const double lo = std::min(l.l.a.x, l.l.b.x), hi = std::max(l.l.a.x, l.l.b.x);
        EXPECT_FALSE(lo < x0 + 2 && hi > x1 - 2) << "a line from " << lo << " to " << hi;
        before |= hi < x0 + 2, after |= lo > x1 - 2;
    }
    EXPECT_TRUE(before && after);
}

// The cursor: its values in the headings and the texts, its time on the
// axis over the labels; a long device name gives way to the value.
TEST(PlotScene, CursorValuesHeadingsAndTimeLabels) {
    FlightModel m;
    m.parameter({42001, 17, 0, "Main flight battery pack of the left wing", ""});
    m.parameter({42001, 17, 1, "Voltage", "V"});
    m.parameter({42001, 17, 2, "Current", "A"});
    for (uint32_t k = 0; k <= 6000; ++k) {
        number(m, 100 * k + 50, 1, 12000 - static_cast<int32_t>(k % 100), 3);
        if (k >= 10) number(m, 100 * k + 50, 2, static_cast<int32_t>(k % 7) * 5, 1);
    }
    PlotScene s;
    s.setModel(&m);
    s.setParameters({0, 1});
    s.setSize(500, 400);
    EXPECT_FALSE(s.setCursorTime(std::nullopt));
    EXPECT_EQ(s.cursorTexts()[0], "Main flight battery pack of the left wing Voltage [V]: \xe2\x80\x93");
    EXPECT_TRUE(s.setCursorTime(125300));
    EXPECT_EQ(s.cursorTexts(), (std::vector<std::string>{"Main flight battery pack of the left wing Voltage [V]: 11.947",
                                                          "Main flight battery pack of the left wing Current [A]: 0.0"}));
    s.setCursorTime(500);  // before the first current
    EXPECT_EQ(s.cursorTexts()[1], "Main flight battery pack of the left wing Current [A]: \xe2\x80\x93");
    s.setCursorTime(125300);
    EXPECT_EQ(s.cursorTimeText(), "2:05");
    const FixedMetrics fm;
    for (double width : {140.0, 260.0, 400.0, 900.0}) {
        const std::string h = s.headerText(0, width, fm);
        EXPECT_TRUE(h.size() >= 19 && h.compare(h.size() - 19, 19, "Voltage [V]: 11.947") == 0) << h;
        EXPECT_LE(fm.textWidth(h), width) << h;
    }

    s.setWindow(120000, 130000);
    EXPECT_EQ(s.cursorTimeText(), "2:05.30");
    RecordingPainter g;
    s.draw(g, Theme{});
    // The heading of each strip in its colour, darker; the cursor's time on a tip's background.
    EXPECT_TRUE(std::any_of(g.texts.begin(), g.texts.end(), [](const RecordingPainter::Text& t) {
        return t.colour == curveColour(1).darker(130) && t.text.find("Current [A]: 0.0") != std::string::npos;
    }));
    const RecordingPainter::Text* cursorLabel = g.textNamed("2:05.30");
    ASSERT_NE(cursorLabel, nullptr);
    EXPECT_EQ(cursorLabel->colour, Theme{}.tipText);
    // Time labels every 5 s, the last one not cut by the edge, but none that
    // the cursor's time covers (2:05 lies under it); units beside the headings.
    for (const char* label : {"2:00", "2:10", "V", "A"}) EXPECT_NE(g.textNamed(label), nullptr) << label;
    EXPECT_EQ(g.textNamed("2:05"), nullptr);
    for (const auto& t : g.texts) {
        EXPECT_LE(t.box.right(), 500) << t.text;
        if (&t != cursorLabel && t.box.y == cursorLabel->box.y) {
            EXPECT_TRUE(t.box.right() <= cursorLabel->box.x || cursorLabel->box.right() <= t.box.x) << t.text;
        }
    }
    // The cursor's dashed line at its time.
    EXPECT_TRUE(std::any_of(g.lineList.begin(), g.lineList.end(), [&](const RecordingPainter::Line& l) {
        return l.pen.style == LineStyle::Dash && std::fabs(l.l.a.x - s.xAtTime(125300)) < 0.01;
    }));
}

// Many ticked parameters: strips keep their height and scroll under a time
// axis that stays; the visible strips' colours differ; a strip zooms in on
// its values and back.
TEST(PlotScene, ManyStripsScrollAndAStripZoomsItsValues) {
    FlightModel m;
    m.parameter({42001, 17, 0, "Battery", ""});
    std::vector<size_t> all;
    for (uint32_t i = 1; i <= 12; ++i) {
        m.parameter({42001, 17, i, "P" + std::to_string(i), ""});
        for (uint32_t t = 0; t < 5000; t += 100) number(m, t, i, static_cast<int32_t>(t / 100 + i));
        all.push_back(i - 1);
    }
    PlotScene s;
    s.setModel(&m);
    s.setParameters(all);
    s.setSize(600, 400);
    const Rect area = s.plotArea();
    const std::vector<PlotScene::Strip> strips = s.strips();
    ASSERT_EQ(strips.size(), 12u);
    for (const auto& st : strips) EXPECT_EQ(st.rect.h, PlotScene::MIN_STRIP_HEIGHT);
    EXPECT_GT(s.maxScroll(), 0);
    EXPECT_EQ(s.contentHeight(), 12 * PlotScene::MIN_STRIP_HEIGHT + 11 * PlotScene::STRIP_GAP);

    auto visibleHeadings = [&] {
        RecordingPainter g;
        s.draw(g, Theme{});
        std::vector<std::string> out;
        std::set<std::pair<int, int>> colours;
        for (const auto& t : g.texts)
            if (t.text.rfind("Battery P", 0) == 0) {
                out.push_back(t.text);
                colours.insert({t.colour.r, t.colour.g * 256 + t.colour.b});
            }
        EXPECT_EQ(colours.size(), out.size());
        EXPECT_NE(g.textNamed("0:00"), nullptr);  // the time axis stays
        return out;
    };
    std::vector<std::string> top = visibleHeadings();
    EXPECT_EQ(top.front(), "Battery P1");
    EXPECT_LT(top.size(), 12u);
    s.setScroll(1 << 20);
    EXPECT_EQ(s.scroll(), s.maxScroll());
    EXPECT_EQ(s.strips().back().rect.bottom(), area.bottom());
    std::vector<std::string> bottom = visibleHeadings();
    EXPECT_EQ(bottom.back(), "Battery P12");
    EXPECT_EQ(std::count(bottom.begin(), bottom.end(), "Battery P1"), 0);
    // One strip takes the whole area, whatever the minimum.
    s.setParameters({0});
    EXPECT_EQ(s.maxScroll(), 0);
    EXPECT_EQ(s.scroll(), 0);
    s.setSize(600, 60);
    EXPECT_EQ(s.strips()[0].rect.h, s.plotArea().h);

    // The value zoom keeps the value under the pointer where it is.
    s.setSize(600, 400);
    const PlotScene::Strip st = s.strips()[0];
    const auto before = s.valueRange(0);
    ASSERT_TRUE(before.has_value());
    const double y = st.curve.y + st.curve.h / 2.0;
    ASSERT_EQ(s.stripAt(y)->parameter, 0u);
    s.zoomValues(0, 0.5, y);
    const auto zoomed = s.valueRange(0);
    EXPECT_NEAR(zoomed->max - zoomed->min, (before->max - before->min) / 2, 1e-9);
    EXPECT_NEAR((zoomed->max + zoomed->min) / 2, (before->max + before->min) / 2, 0.05 * (before->max - before->min));
    EXPECT_TRUE(s.valueZoomed(0));
    s.resetValueZoom(0);
    EXPECT_EQ(s.valueRange(0)->max, before->max);
    EXPECT_FALSE(s.stripAt(s.plotArea().bottom() + 5).has_value());  // over the time axis
}

// Rare spikes do not squash a strip: the axis leaves them out, the curve
// runs to the strip's edge there and a mark on that edge says a value lies
// beyond. A strip of ordinary values keeps its plain range and no mark; a
// value zoom that cuts the curve marks where it does.
TEST(PlotScene, SpikesAreClippedAndMarkedAtTheEdge) {
    FlightModel m;
    battery(m);
    m.parameter({42001, 17, 2, "Current", "A"});
    for (uint32_t k = 0; k < 2000; ++k) {
        int32_t capacity = 40 + static_cast<int32_t>(k % 21);
        if (k == 500) capacity = 5000;   // a spike up
        if (k == 1200) capacity = -3000; // and one down
        number(m, 100 * k, 1, capacity);
        number(m, 100 * k, 2, 10 + static_cast<int32_t>(k % 7));
    }
    PlotScene s;
    s.setModel(&m);
    s.setParameters({0, 1});
    s.setSize(700, 400);
    const auto capacity = s.valueRange(0), current = s.valueRange(1);
    ASSERT_TRUE(capacity && current);
    EXPECT_TRUE(capacity->clipped);
    EXPECT_EQ(capacity->min, 40);
    EXPECT_EQ(capacity->max, 60);
    EXPECT_FALSE(current->clipped);
    EXPECT_EQ(current->min, 10);
    EXPECT_EQ(current->max, 16);

    auto marksOf = [&](Colour c) {
        RecordingPainter g;
        s.draw(g, Theme{});
        std::vector<RectF> out;
        for (const auto& [r, colour] : g.fills)
            if (colour == c) out.push_back(r);
        return out;
    };
    const std::vector<PlotScene::Strip> strips = s.strips();
    const Rect up = strips[0].curve;
    const std::vector<RectF> marks = marksOf(curveColour(0));
    ASSERT_EQ(marks.size(), 2u);
    for (const auto& [t, top] : {std::pair{50000, true}, std::pair{120000, false}}) {
        const double x = s.xAtTime(t);
        const bool found = std::any_of(marks.begin(), marks.end(), [&](const RectF& r) {
            const bool atEdge = top ? r.y >= up.y && r.y <= up.y + 3 : r.bottom() <= up.bottom() && r.bottom() >= up.bottom() - 3;
            return atEdge && r.x <= x + 1 && r.right() >= x - 1;
        });
        EXPECT_TRUE(found) << t;
    }
    EXPECT_TRUE(marksOf(curveColour(1)).empty());

    // Zoomed in on the current's values: its curve leaves the strip at both edges, marked.
    const Rect cur = strips[1].curve;
    s.zoomValues(1, 0.3, cur.y + cur.h / 2.0);
    const std::vector<RectF> zoomed = marksOf(curveColour(1));
    EXPECT_TRUE(std::any_of(zoomed.begin(), zoomed.end(), [&](const RectF& r) { return r.y <= cur.y + 3; }));
    EXPECT_TRUE(std::any_of(zoomed.begin(), zoomed.end(), [&](const RectF& r) { return r.bottom() >= cur.bottom() - 3; }));
    s.resetValueZoom(1);
    EXPECT_TRUE(marksOf(curveColour(1)).empty());
}

// A battery device: its voltage (V), current (A), a cell's voltage (V) and
// temperature (C), parameters 0 to 3 of the model.
void batteryParameters(FlightModel& m) {
    m.parameter({42001, 17, 0, "Battery", ""});
    m.parameter({42001, 17, 1, "Voltage", "V"});
    m.parameter({42001, 17, 2, "Current", "A"});
    m.parameter({42001, 17, 3, "Cell", "V"});
    m.parameter({42001, 17, 4, "Temperature", "C"});
}

// A parameter drawn in another's strip: one value axis shared by one unit,
// a second on the right for a second unit, never a third; the strip's
// heading split between its curves; taken back out.
TEST(PlotScene, OverlaidParametersShareAStripWithAnAxisPerUnit) {
    FlightModel m;
    batteryParameters(m);
    for (uint32_t k = 0; k < 600; ++k) {
        number(m, 100 * k, 1, 1100 + static_cast<int32_t>(k % 100), 2);  // 11.00 .. 11.99 V
        number(m, 100 * k, 2, static_cast<int32_t>(k % 30), 0);          // 0 .. 29 A
        number(m, 100 * k, 3, 370 + static_cast<int32_t>(k % 50), 2);    // 3.70 .. 4.19 V
        number(m, 100 * k, 4, 20 + static_cast<int32_t>(k % 5), 0);      // 20 .. 24 C
    }
    const size_t volt = 0, amps = 1, cell = 2, temp = 3;
    PlotScene s;
    s.setModel(&m);
    s.setParameters({volt, amps, cell, temp});
    s.setSize(800, 500);
    EXPECT_EQ(s.strips().size(), 4u);
    EXPECT_EQ(s.rightMargin(), PlotScene::RIGHT_MARGIN);

    // Same unit: one axis whose range holds both.
    ASSERT_TRUE(s.overlay(cell, volt));
    EXPECT_EQ(s.hostOf(cell), volt);
    ASSERT_EQ(s.strips().size(), 3u);
    EXPECT_EQ(s.rightMargin(), PlotScene::RIGHT_MARGIN);
    EXPECT_EQ(s.valueRange(cell)->min, 3.70);
    EXPECT_EQ(s.valueRange(volt)->max, 11.99);
    EXPECT_EQ(s.valueRange(volt)->min, s.valueRange(cell)->min);

    // A second unit: an axis on the right, the plots keep room for its labels.
    ASSERT_TRUE(s.overlay(amps, cell));  // onto the strip cell lies in
    PlotScene::Strip st = s.strips()[0];
    ASSERT_EQ(st.curves.size(), 3u);
    EXPECT_EQ(st.parameter, volt);
    const std::vector<std::pair<size_t, int>> curves{{st.curves[0].parameter, st.curves[0].axis},
                                                     {st.curves[1].parameter, st.curves[1].axis},
                                                     {st.curves[2].parameter, st.curves[2].axis}};
    EXPECT_EQ(curves, (std::vector<std::pair<size_t, int>>{{volt, 0}, {amps, 1}, {cell, 0}}));
    EXPECT_EQ(s.rightMargin(), PlotScene::LEFT_MARGIN);
    EXPECT_EQ(s.plotArea().w, 800 - 2 * PlotScene::LEFT_MARGIN);
    EXPECT_EQ(s.valueRange(amps)->min, 0);
    EXPECT_EQ(s.valueRange(amps)->max, 29);
    {
        RecordingPainter g;
        s.draw(g, Theme{});
        // Each curve in its own colour; the right axis's labels right of the strip in its curve's colour.
        for (const PlotScene::Curve& c : st.curves) EXPECT_FALSE(g.linesIn(c.colour).empty()) << c.parameter;
        const RecordingPainter::Text* right = g.textNamed("20");
        ASSERT_NE(right, nullptr);
        EXPECT_GT(right->box.x, st.curve.right());
        EXPECT_EQ(right->colour, st.curves[1].colour.darker(130));
        ASSERT_NE(g.textNamed("A"), nullptr);
        EXPECT_GT(g.textNamed("A")->box.x, st.curve.right());
        // The heading in three parts, each with its curve's name.
        int parts = 0;
        for (const auto& t : g.texts)
            if (t.box.y == st.rect.y && t.box.x >= st.rect.x && t.box.right() <= st.rect.right()) ++parts;
        EXPECT_EQ(parts, 3);
    }
    const double third = st.rect.w / 3.0, y = st.rect.y + 4;
    EXPECT_EQ(s.headingAt(st.rect.x + 5, y), volt);
    EXPECT_EQ(s.headingAt(st.rect.x + third + 5, y), amps);
    EXPECT_EQ(s.headingAt(st.rect.x + 2 * third + 5, y), cell);
    EXPECT_FALSE(s.headingAt(st.rect.x + 5, st.curve.y + 10).has_value());

    // Ctrl+wheel zooms both axes of the strip; a third unit is refused.
    s.zoomValues(amps, 0.5, st.curve.y + st.curve.h / 2.0);
    EXPECT_TRUE(s.valueZoomed(volt));
    EXPECT_TRUE(s.valueZoomed(amps));
    s.resetValueZoom(cell);
    EXPECT_FALSE(s.valueZoomed(volt) || s.valueZoomed(amps));
    EXPECT_FALSE(s.overlay(temp, volt));
    EXPECT_FALSE(s.overlay(temp, amps));
    EXPECT_FALSE(s.overlay(volt, volt));
    EXPECT_FALSE(s.overlay(volt, 99));
    EXPECT_EQ(s.strips().size(), 2u);

    // Taken back out: its own strip, and no right axis without a second unit.
    s.separate(amps);
    EXPECT_FALSE(s.hostOf(amps).has_value());
    ASSERT_EQ(s.strips().size(), 3u);
    EXPECT_EQ(s.rightMargin(), PlotScene::RIGHT_MARGIN);
    // A strip moved onto another takes its overlaid parameters along.
    ASSERT_TRUE(s.overlay(volt, temp));
    ASSERT_EQ(s.strips().size(), 2u);
    EXPECT_EQ(s.strips()[1].curves.size(), 3u);
    EXPECT_EQ(s.hostOf(cell), temp);
    // The host unticked: its guests get strips of their own until it comes back.
    s.setParameters({volt, amps, cell});
    EXPECT_EQ(s.strips().size(), 3u);
    s.setParameters({volt, amps, cell, temp});
    EXPECT_EQ(s.strips().size(), 2u);
}

// A strip's heading let go somewhere, as both windows drag it: onto another
// strip it is drawn there, onto its own strip or refused nothing changes,
// off the strips it gets its own strip again; a strip's menu lists its guests.
TEST(PlotScene, HeadingDroppedOverlaysOrSeparates) {
    FlightModel m;
    batteryParameters(m);
    for (uint32_t k = 0; k < 100; ++k)
        for (uint32_t p = 1; p <= 4; ++p) number(m, 100 * k, p, static_cast<int32_t>(k % 10), 0);
    const size_t volt = 0, amps = 1, temp = 3;
    PlotScene s;
    s.setModel(&m);
    s.setParameters({volt, amps, temp});
    s.setSize(800, 500);
    auto middleOf = [&](size_t strip) { return s.strips()[strip].curve.y + s.strips()[strip].curve.h / 2.0; };
    const double below = s.plotArea().bottom() + 5.0, above = -20.0;

    EXPECT_FALSE(s.dropHeading(amps, middleOf(1)));  // its own strip
    EXPECT_FALSE(s.dropHeading(amps, below));         // off the strips, but it has its own
    EXPECT_TRUE(s.guestsAt(middleOf(0)).empty());
    EXPECT_TRUE(s.dropHeading(amps, middleOf(0)));
    EXPECT_EQ(s.hostOf(amps), volt);
    EXPECT_EQ(s.guestsAt(middleOf(0)), (std::vector<size_t>{amps}));
    EXPECT_TRUE(s.guestsAt(below).empty());
    EXPECT_FALSE(s.dropHeading(temp, middleOf(0)));  // a third unit: refused
    EXPECT_EQ(s.strips().size(), 2u);
    EXPECT_FALSE(s.dropHeading(amps, middleOf(0)));  // already there
    EXPECT_TRUE(s.dropHeading(amps, above));          // dragged off the strips: its own strip again
    EXPECT_FALSE(s.hostOf(amps).has_value());
    EXPECT_EQ(s.strips().size(), 3u);
}

TEST(PlotScene, KeysZoomPanAndMoveTheCursor) {
    FlightModel m;
    battery(m);
    for (uint32_t t = 0; t <= 600000; t += 1000) number(m, t, 1, 5);
    PlotScene s;
    s.setModel(&m);
    s.setParameters({0});
    s.setSize(520, 300);  // 440 pixels of curve
    s.zoomStep(true);
    EXPECT_EQ(s.windowEnd() - s.windowStart(), 480000);
    s.zoomStep(false);
    EXPECT_EQ(s.windowEnd() - s.windowStart(), 600000);
    s.setWindow(100000, 200000);
    s.panStep(1);
    EXPECT_EQ(s.windowStart(), 110000);
    s.setCursorTime(150000);
    s.cursorStep(1);
    EXPECT_EQ(*s.cursorTime(), 150000 + 100000 / 440);
    s.wheelZoom(1, s.xAtTime(150000));
    EXPECT_NEAR(static_cast<double>(s.timeAtX(s.xAtTime(150000))), 150000, 1);
    EXPECT_EQ(s.windowEnd() - s.windowStart(), 80000);
    s.showWholeFlight();
    EXPECT_EQ(s.windowEnd(), 600000);
}

TEST(PlotScene, SaysWhyThereIsNothingToDraw) {
    FlightModel m;
    PlotScene s;
    s.setModel(&m);
    RecordingPainter g;
    s.draw(g, Theme{});
    ASSERT_NE(g.textNamed("No data."), nullptr);
    EXPECT_EQ(g.textNamed("No data.")->align & TEXT_WRAP, unsigned{TEXT_WRAP});
    battery(m);
    number(m, 0, 1, 5);
    RecordingPainter h;
    s.draw(h, Theme{});
    EXPECT_NE(h.textNamed("Tick a parameter to plot it."), nullptr);
    s.setEmptyText("No telemetry in this file.");
    EXPECT_EQ(s.emptyText(), "No telemetry in this file.");
}

// The time axis on the GPS clock: ticks at round times of day, each
// recording of a .log on its own clock; without GPS time, time from the start.
TEST(PlotScene, TimeAxisOnTheGpsClock) {
    // .log lines: the GPS's date and time, then a position a second for 60 s;
    // a second recording (time stamps from 0 again) an hour later.
    std::string log = "0;4301000003;0;GPS;\r\n0;4301000003;1;Lat;\r\n0;4301000003;2;Lon;\r\n"
                      "0;4301000003;4;Date;\r\n0;4301000003;5;Time;\r\n";
    for (int rec = 0; rec < 2; ++rec) {
        log += "500;4301000003;4;090219;5;" + std::string(rec == 0 ? "115955" : "130000") + "\r\n";
        for (int k = 0; k < 60; ++k)
            log += std::to_string(1000 + 1000 * k) + ";4301000003;1;47.5000000;2;8." + std::to_string(2500000 + k) + "\r\n";
    }
    FlightModel m;
    flight::LogParser parser(m);
    parser.feed(log.data(), log.size());
    parser.finish();
    ASSERT_EQ(m.segments().size(), 2u);
    // 2019-02-09 11:59:55 UTC at time stamp 500, the flight's start.
    const int64_t day = 17936LL * 86400000;
    EXPECT_EQ(m.utcAt(0), day + (11 * 3600 + 59 * 60 + 55) * 1000LL);
    EXPECT_EQ(m.utcAt(m.segments()[1].startMs + 500), day + 13 * 3600000LL + 500);
    EXPECT_FALSE(m.utcAt(-1).has_value());

    PlotScene s;
    s.setModel(&m);
    s.setParameters({*m.find({43010, 3, 1})});
    s.setSize(500, 300);
    ASSERT_TRUE(s.hasGpsClock());
    s.setWindow(0, 20000);
    s.setCursorTime(7500);
    EXPECT_EQ(s.cursorTimeText(), "0:07.50");
    s.setTimeAxis(TimeAxis::GpsClock);
    EXPECT_EQ(s.cursorTimeText(), "12:00:02.50");
    s.setCursorTime(std::nullopt);  // its time would cover a tick's label
    RecordingPainter g;
    s.draw(g, Theme{});
    // Ticks every 5 s of the clock: 11:59:55 is the start, 12:00:00 lies 5 s in.
    for (const char* label : {"11:59:55", "12:00:00", "12:00:05", "12:00:10"}) EXPECT_NE(g.textNamed(label), nullptr) << label;
    EXPECT_NEAR(g.textNamed("12:00:00")->box.x + g.textNamed("12:00:00")->box.w / 2, s.xAtTime(5000), 0.01);

    FlightModel none;
    number(none, 0, 1, 5);
    s.setModel(&none);
    EXPECT_FALSE(s.hasGpsClock());
    s.setCursorTime(1000);
    EXPECT_EQ(s.cursorTimeText(), "0:01.00");  // from the start, as without the clock
}

// Local time: the GPS clock shifted by the zone's offset at each moment, so
// a flight across the start of daylight saving time jumps an hour on the
// axis and in the cursor's time, as the clocks did.
TEST(PlotScene, TimeAxisInLocalTimeAcrossADaylightSavingChange) {
    // 2019-03-31 00:59:00 UTC at the start; two minutes of positions.
    std::string log = "0;4301000003;0;GPS;\r\n0;4301000003;1;Lat;\r\n0;4301000003;2;Lon;\r\n0;4301000003;4;Date;\r\n"
                      "0;4301000003;5;Time;\r\n500;4301000003;4;310319;5;005900\r\n";
    for (int k = 0; k <= 120; ++k) log += std::to_string(500 + 1000 * k) + ";4301000003;1;47.5000000;2;8.2500000\r\n";
    FlightModel m;
    flight::LogParser parser(m);
    parser.feed(log.data(), log.size());
    parser.finish();
    const int64_t day = 17986LL * 86400000;  // 2019-03-31
    ASSERT_EQ(m.utcAt(0), day + 59 * 60000LL);
    // One hour east of UTC, two from 01:00 UTC that day.
    const platform::FixedTimeZone zone(3600000, day + 3600000, day + 210 * 86400000LL);

    PlotScene s;
    s.setModel(&m);
    s.setParameters({*m.find({43010, 3, 1})});
    s.setSize(500, 300);
    s.setWindow(0, 120000);
    s.setTimeAxis(TimeAxis::LocalClock);
    s.setCursorTime(30000);
    EXPECT_EQ(s.cursorTimeText(), "00:59:30.0");  // no zone handed: UTC
    s.setTimeZone(&zone);
    EXPECT_EQ(s.cursorTimeText(), "01:59:30.0");
    s.setCursorTime(90000);
    EXPECT_EQ(s.cursorTimeText(), "03:00:30.0");
    s.setCursorTime(std::nullopt);
    RecordingPainter g;
    s.draw(g, Theme{});
    for (const char* label : {"01:59:00", "01:59:30", "03:00:00", "03:00:30"}) EXPECT_NE(g.textNamed(label), nullptr) << label;
    EXPECT_EQ(g.textNamed("02:00:00"), nullptr);
    EXPECT_NEAR(g.textNamed("03:00:00")->box.x + g.textNamed("03:00:00")->box.w / 2, s.xAtTime(60000), 0.01);
    s.setTimeAxis(TimeAxis::GpsClock);
    s.setCursorTime(90000);
    EXPECT_EQ(s.cursorTimeText(), "01:00:30.0");
}

// The track: one scale both ways, the scale bar as long as it says, the
// marks where the points are, a click picks the nearest point, a north
// arrow and a legend, and the colouring by altitude.
TEST(TrackScene, ProjectionScaleBarMarksAndPicking) {
    FlightModel m;
    m.parameter({43010, 3, 0, "GPS", ""});
    m.parameter({43010, 3, 1, "Latitude", ""});
    m.parameter({43010, 3, 2, "Longitude", ""});
    m.parameter({43010, 3, 3, "Altitude", "m"});
    m.parameter({43010, 3, 4, "Speed", "km/h"});
    // 600 points on a circle of 100 m around (48, 11), climbing from 400 m to
    // 700 m, slowing from 90 km/h to 31.
    const double pi = 3.14159265358979323846;
    for (int k = 0; k < 600; ++k) {
        const double a = 2 * pi * k / 600;
        position(m, 100 * k, 48 + 100 * std::sin(a) / 111195.0, 11 + 100 * std::cos(a) / (111195.0 * std::cos(48 * pi / 180)),
                 400 + k / 2, 90 - k / 10);
    }
    TrackScene s;
    s.setModel(&m);
    s.setSize(400, 300);
    const TrackScene::Extent& e = s.extent();
    ASSERT_FALSE(e.empty);
    EXPECT_NEAR(e.east1 - e.east0, 200, 2);
    EXPECT_NEAR(e.north1 - e.north0, 200, 2);
    const PointF a = s.toScreen(e.east0, e.north0), b = s.toScreen(e.east1, e.north1);
    EXPECT_NEAR(std::fabs(b.x - a.x), std::fabs(b.y - a.y), 1.5);
    EXPECT_LT(b.y, a.y);  // north is up
    EXPECT_EQ(s.scaleBarMetres(), 50.0);

    RecordingPainter g;
    s.drawTrack(g, Theme{});
    ASSERT_EQ(g.polylines.size(), 1u);
    // The scale bar: a line of scaleBarMetres / metresPerPixel pixels, labelled.
    const double px = 50 / s.metresPerPixel();
    EXPECT_TRUE(std::any_of(g.lineList.begin(), g.lineList.end(), [&](const RecordingPainter::Line& l) {
        return l.l.a.y == l.l.b.y && std::fabs((l.l.b.x - l.l.a.x) - px) < 1e-9;
    }));
    for (const char* t : {"50 m", "N", "start", "end", "cursor"}) EXPECT_NE(g.textNamed(t), nullptr) << t;
    EXPECT_EQ(metresText(2000), "2 km");
    // On a narrow map the legend gives way to the scale bar's text; nothing overlaps it.
    s.setSize(200, 200);
    RecordingPainter narrow;
    s.drawTrack(narrow, Theme{});
    const RecordingPainter::Text* scaleText = narrow.textNamed(metresText(s.scaleBarMetres()));
    ASSERT_NE(scaleText, nullptr);
    for (const auto& t : narrow.texts) {
        if (&t != scaleText && t.box.y < scaleText->box.bottom() && t.box.bottom() > scaleText->box.y) {
            EXPECT_TRUE(t.box.x >= scaleText->box.right() || t.box.right() <= scaleText->box.x) << t.text;
        }
    }
    s.setSize(400, 300);
    // The start mark is a circle on the first point.
    const PointF start = s.toScreen(m.trackStart()->east, m.trackStart()->north);
    EXPECT_TRUE(std::any_of(g.ellipses.begin(), g.ellipses.end(), [&](const auto& el) {
        return std::fabs(el.first.x + el.first.w / 2 - start.x) < 1e-9 && std::fabs(el.first.y + el.first.h / 2 - start.y) < 1e-9;
    }));

    // A click near the point of 15 s picks its time; one far from the track none.
    const flight::EnPoint q = *m.trackPointAt(15000);
    const PointF near = s.toScreen(q.east, q.north);
    EXPECT_EQ(s.timeNear(near), 15000);
    EXPECT_NEAR(static_cast<double>(*s.timeNear({near.x + 2, near.y - 1})), 15000, 300);
    EXPECT_FALSE(s.timeNear({b.x + (a.x - b.x) / 2, a.y + (b.y - a.y) / 2}).has_value());  // the circle's middle

    RecordingPainter c;
    s.drawCursor(c, 15000);
    ASSERT_EQ(c.ellipses.size(), 1u);
    EXPECT_NEAR(c.ellipses[0].first.x + TrackScene::MARK_RADIUS, near.x, 1e-9);

    // By altitude: the line in pieces from the low colour to the high one.
    s.setColouring(TrackColouring::Altitude);
    RecordingPainter h;
    s.drawTrack(h, Theme{});
    EXPECT_TRUE(h.polylines.empty());
    std::set<int> colours;
    for (const auto& l : h.lineList) colours.insert(l.pen.colour.r << 16 | l.pen.colour.g << 8 | l.pen.colour.b);
    EXPECT_GT(colours.size(), 20u);
    EXPECT_EQ(s.altitudeColour(400), (Colour{0x1f, 0x4e, 0xd0}));
    EXPECT_EQ(s.altitudeColour(699), (Colour{0xd6, 0x27, 0x28}));
    // By speed: the fast start red, the slow end blue.
    s.setColouring(TrackColouring::Speed);
    RecordingPainter sp;
    s.drawTrack(sp, Theme{});
    EXPECT_TRUE(sp.polylines.empty());
    ASSERT_FALSE(sp.lineList.empty());
    EXPECT_EQ(sp.lineList.front().pen.colour, s.speedColour(90 / 3.6));
    EXPECT_EQ(s.speedColour(90 / 3.6), (Colour{0xd6, 0x27, 0x28}));
    EXPECT_EQ(s.speedColour(31 / 3.6), (Colour{0x1f, 0x4e, 0xd0}));

    FlightModel none;
    s.setModel(&none);
    RecordingPainter n;
    s.drawTrack(n, Theme{});
    EXPECT_NE(n.textNamed(TrackScene::NO_TRACK), nullptr);
}

TEST(SummaryRows, EveryRowNamesItsDevice) {
    FlightModel m;
    battery(m);
    m.parameter({42001, 17, 2, "Current", "A"});
    m.parameter({42001, 17, 3, "Temp", "C"});
    number(m, 0, 1, 40);
    number(m, 1000, 1, 35);
    number(m, 1500, 2, 125, 1);
    const std::vector<SummaryRow> rows = summaryRows(m, m.summary());
    ASSERT_EQ(rows.size(), 2u);  // Temp has no value
    EXPECT_EQ(rows[0].device, "Battery");
    EXPECT_EQ(rows[0].name, "Capacity [%]");
    EXPECT_EQ(rows[0].min + " " + rows[0].max + " " + rows[0].last, "35 40 35");
    EXPECT_EQ(rows[1].name, "Current [A]");
    EXPECT_EQ(rows[1].last, "12.5");
    EXPECT_EQ(summaryLine(m.summary()), "Duration 1.5 s   Samples 3   Track points 0");
}

TEST(Painter, ElidingKeepsWholeCharactersAndFits) {
    const FixedMetrics m;
    struct Case {
        const char* text;
        double width;
        const char* right;
        const char* middle;
    };
    const Case cases[] = {
        {"Battery", 42, "Battery", "Battery"},
        {"Battery", 36, "Batte\xe2\x80\xa6", "Bat\xe2\x80\xa6ry"},
        {"\xc3\x9c" "bersicht", 30, "\xc3\x9c" "ber\xe2\x80\xa6", "\xc3\x9c" "b\xe2\x80\xa6ht"},
        {"Battery", 5, "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(elideRight(c.text, c.width, m), c.right) << c.text << " " << c.width;
        EXPECT_EQ(elideMiddle(c.text, c.width, m), c.middle) << c.text << " " << c.width;
    }
    EXPECT_EQ((Colour{130, 26, 0}.darker(130)), (Colour{100, 20, 0}));
}

}  // namespace
