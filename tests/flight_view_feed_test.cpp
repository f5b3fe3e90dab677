// SPDX-License-Identifier: GPL-3.0-or-later
// The flight views' feed without a window: what a tape keeps is told again
// as it was told, and the feed takes only while a view accepts, up to its
// limit, counting what it drops.
#include "ui/flight_view_feed.h"
#include "recording_sink.h"
#include "test_support.h"
#include "ui/flight_export.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using zor::flightview::EventTape;
using zor::flightview::FlightFeed;

// A source with a start time, two parameters, two messages (texts with a
// space, an empty one, a negative raw value) and its end.
void tellFlight(zor::TelemetrySink& sink) {
    zor::SourceInfo s;
    s.name = "F3J MORNING";
    s.hasStartTime = true;
    s.year = 2026, s.month = 5, s.day = 17, s.hours = 9, s.minutes = 41, s.seconds = 7;
    sink.beginSource(s);
    sink.parameter({0x1234, 7, 0, "Altitude", "m"});
    sink.parameter({0x1234, 7, 1, "Climb rate", ""});
    const zor::SampleValue v1[] = {{0, 1, 1, 1234, "123.4"}, {1, 1, 2, -150, "-1.50"}};
    sink.data({1000, 0x1234, 7, v1});
    const zor::SampleValue v2[] = {{1, 0, 0, 0, ""}};
    sink.data({4294967295u, 0x1234, 7, v2});
    sink.endSource();
}

TEST(FlightViewFeed, TapeTellsAgainWhatItWasTold) {
    RecordingSink direct, replayed;
    tellFlight(direct);
    EventTape tape;
    tellFlight(tape);
    tape.replay(replayed);
    EXPECT_EQ(replayed.events, direct.events);
    // Told again, and after another tape is appended, in order.
    EventTape more;
    more.parameter({1, 2, 3, "Speed", "km/h"});
    tape.append(more);
    RecordingSink twice;
    tape.replay(twice);
    ASSERT_EQ(twice.events.size(), direct.events.size() + 1);
    EXPECT_EQ(twice.events.back(), "parameter 1:2 3 Speed [km/h]");
}

TEST(FlightViewFeed, TakesOnlyWhileAcceptingAndDropsPastItsLimit) {
    constexpr size_t limit = 400;  // a whole flight of tellFlight fits, 40 more parameters do not
    FlightFeed feed(limit);
    EventTape taken;
    tellFlight(feed);  // no view looks: nothing is kept
    feed.take(taken);
    EXPECT_TRUE(taken.empty());

    feed.setAccepting(true);
    tellFlight(feed);
    feed.take(taken);
    RecordingSink direct, replayed;
    tellFlight(direct);
    taken.replay(replayed);
    EXPECT_EQ(replayed.events, direct.events);
    EXPECT_EQ(feed.dropped(), 0u);

    // Nobody takes: past the limit of bytes pending, messages are counted, not kept.
    for (int i = 0; i < 40; ++i) feed.parameter({1, 1, 0, "Altitude", "m"});
    feed.take(taken);
    EXPECT_GE(taken.size(), limit);
    EXPECT_LT(taken.size(), limit + 40u);
    EXPECT_GT(feed.dropped(), 0u);
    feed.take(taken);  // the take emptied what was pending
    EXPECT_TRUE(taken.empty());
}

}  // namespace

namespace {

// A flight view's export, the same in both windows: refused without a
// flight or with a tape that outgrew its limit (no dialog then), nothing on
// Cancel, else the file written from the tape of what was fed.
class ViewedFlightExport : public ProcessFixture {};

TEST_F(ViewedFlightExport, RefusesAsksAndWritesFromTheTape) {
    using namespace zor::flightexport;
    EventTape tape;
    tellFlight(tape);
    ExportOutcome out = exportViewedFlight(ExportKind::Csv, {false, "F3J", "", &tape, false});
    EXPECT_EQ(out.text, "There is no flight to export.");
    EXPECT_FALSE(out.error);
    out = exportViewedFlight(ExportKind::Csv, {true, "F3J", "", &tape, true});
    EXPECT_EQ(out.text, "This flight is too long to be exported from the flight view.");
    EXPECT_TRUE(out.error);
    EXPECT_TRUE(prompter.dialogs.empty());

    prompter.saveAnswer("");  // Cancel
    EXPECT_EQ(exportViewedFlight(ExportKind::Csv, {true, "F3J", "", &tape, false}).text, "");
    prompter.saveAnswer("/out/f3j.csv");
    out = exportViewedFlight(ExportKind::Csv, {true, "F3J MORNING", "", &tape, false});
    EXPECT_EQ(out.text, "Written: /out/f3j.csv");
    ASSERT_EQ(prompter.dialogs.size(), 2u);
    EXPECT_EQ(prompter.dialogs[1].initialName, "F3J MORNING.csv");
    // The same file as the flight told straight to the writer.
    zor::flight::FlightFiles direct(requestFor(ExportKind::Csv, "/out/direct.csv"));
    ASSERT_TRUE(direct.open());
    tellFlight(direct);
    direct.finish();
    EXPECT_FALSE(fs.get("/out/f3j.csv").empty());
    EXPECT_EQ(fs.get("/out/f3j.csv"), fs.get("/out/direct.csv"));
}

}  // namespace
