// SPDX-License-Identifier: GPL-3.0-or-later
// The flight a view shows, without a window: a fed flight takes what its
// feed holds into the model and onto the export tape up to the tape's limit,
// a new feed starts clean, a .log file is read on a worker and handed over,
// and what the view then says of it.
#include "ui/shown_flight.h"
#include "recording_sink.h"
#include "manual_workers.h"
#include "jobs/settings.h"
#include "ui/flight_view_text.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

using zor::flightview::FileLoad;
using zor::flightview::LoadReport;
using zor::flightview::ShownFlight;
using Source = ShownFlight::Source;

// A source that names itself, a parameter and two messages.
void tellFlight(zor::TelemetrySink& sink) {
    zor::SourceInfo s;
    s.name = "F3J MORNING";
    sink.beginSource(s);
    sink.parameter({0x1234, 7, 0, "Altitude", "m"});
    const zor::SampleValue v1[] = {{0, 1, 1, 1234, "123.4"}};
    sink.data({1000, 0x1234, 7, v1});
    const zor::SampleValue v2[] = {{0, 1, 1, 1240, "124.0"}};
    sink.data({2000, 0x1234, 7, v2});
    sink.endSource();
}

TEST(ShownFlight, FedFlightTakesIntoTheModelAndTheTapeUpToItsLimit) {
    constexpr size_t limit = 300;  // one flight of tellFlight fits, two do not
    ShownFlight f(limit);
    tellFlight(*f.feed());  // nothing is expected yet: the feed keeps nothing
    EXPECT_FALSE(f.take());

    f.expectFeed("Recording 3", false);
    EXPECT_TRUE(f.feeding());
    EXPECT_EQ(f.sourceName(), "Recording 3");
    tellFlight(*f.feed());
    ASSERT_TRUE(f.take());
    EXPECT_FALSE(f.take());  // nothing new
    EXPECT_EQ(f.model().summary().dataMessages, 2u);
    EXPECT_EQ(f.sourceName(), "F3J MORNING");  // the source named itself
    const zor::flightexport::ViewedFlight shown = f.viewed(nullptr);
    EXPECT_TRUE(shown.any);
    EXPECT_EQ(shown.logPath, "");
    ASSERT_NE(shown.tape, nullptr);
    RecordingSink direct, replayed;
    tellFlight(direct);
    shown.tape->replay(replayed);
    EXPECT_EQ(replayed.events, direct.events);

    // Past the tape's limit the model still takes all, the tape says it is full.
    const size_t kept = f.historyBytes();
    tellFlight(*f.feed());
    ASSERT_TRUE(f.take());
    EXPECT_EQ(f.model().summary().dataMessages, 4u);
    EXPECT_EQ(f.historyBytes(), kept);
    EXPECT_TRUE(f.viewed(nullptr).tapeFull);

    f.endFeed();  // the job has ended: nothing more is taken
    EXPECT_FALSE(f.feeding());
    tellFlight(*f.feed());
    EXPECT_FALSE(f.take());
}

TEST(ShownFlight, NewFeedDropsWhatAnEarlierJobLeft) {
    ShownFlight f;
    f.expectFeed("Real-time", true);
    tellFlight(*f.feed());  // never taken: the window did not look before the next job
    f.expectFeed("Recording 4", false);
    EXPECT_FALSE(f.take());
    EXPECT_EQ(f.model().summary().dataMessages, 0u);
    EXPECT_FALSE(f.live());
    EXPECT_EQ(f.historyBytes(), 0u);
}

TEST(ShownFlight, TitleNamesTheSourceAndWhetherItIsLive) {
    struct Case {
        const char* name;
        bool live;
        const char* title;
    };
    for (const Case& c : {Case{"", false, ""}, Case{"demo.log", false, "demo.log"}, Case{"", true, "Live"},
                          Case{"Real-time", true, "Live \u2013 Real-time"}}) {
        ShownFlight f;
        f.expectFeed(c.name, c.live);
        EXPECT_EQ(f.title(), c.title) << c.name << " live " << c.live;
        f.endFeed();  // no longer live
        EXPECT_EQ(f.title(), c.name);
    }
}

TEST(ShownFlight, ExportsWriteFromTheFileOrTheTape) {
    ShownFlight f;
    EXPECT_FALSE(f.viewed(nullptr).any);  // nothing shown yet
    f.begin(Source::LogFile, "/data/demo.log", false);
    EXPECT_EQ(f.viewed(nullptr).logPath, "/data/demo.log");
    EXPECT_FALSE(f.viewed(nullptr).any);  // no data messages yet
    f.expectFeed("Recording 1", false);
    EXPECT_EQ(f.viewed(nullptr).logPath, "");
    const zor::Settings settings;  // only handed on, to remember the export's folder
    EXPECT_EQ(f.viewed(&settings).settings, &settings);
}

TEST(ShownFlight, ListChangesWithItsParametersAndKeepsItsOrder) {
    ShownFlight f;
    f.expectFeed("Recording 5", false);
    zor::TelemetrySink& feed = *f.feed();
    feed.parameter({0x1234, 7, 0, "Receiver", ""});
    feed.parameter({0x1234, 7, 1, "Altitude", "m"});
    feed.parameter({0x0042, 1, 1, "Voltage", "V"});
    ASSERT_TRUE(f.take());
    const std::string shape = f.listSignature();
    const zor::SampleValue v[] = {{1, 1, 1, 1234, "123.4"}};
    feed.data({1000, 0x1234, 7, v});  // data alone: the same list
    ASSERT_TRUE(f.take());
    EXPECT_EQ(f.listSignature(), shape);
    feed.parameter({0x1234, 7, 2, "Climb rate", "m/s"});  // a new parameter: another list
    ASSERT_TRUE(f.take());
    EXPECT_NE(f.listSignature(), shape);

    // Ticked ones come in the list's order (by device), not by index: the
    // climb rate (2) lies in the first device, the voltage (1) in the second.
    ASSERT_EQ(f.model().parameters().size(), 3u);
    std::set<zor::flight::ParameterKey> ticked;
    for (size_t p : {size_t{1}, size_t{2}}) ticked.insert(f.model().parameters()[p].key);
    EXPECT_EQ(f.inListOrder(ticked), (std::vector<size_t>{2, 1}));
    EXPECT_TRUE(f.inListOrder({}).empty());
}

TEST(ShownFlight, LoadReportSaysWhatWentWrong) {
    zor::flight::FlightModel empty, withData;
    tellFlight(withData);
    struct Case {
        zor::flight::LogReadResult result;
        uint64_t notParsed;
        const zor::flight::FlightModel* model;
        LoadReport want;
    };
    using R = zor::flight::LogReadResult;
    const std::string cancelled = zor::flighttext::READ_CANCELLED, none = zor::flighttext::NO_TELEMETRY;
    const std::string lines = zor::flighttext::linesNotRead(2, 7);
    const Case cases[] = {
        {R::NotOpened, 0, &empty, {true, false, false, "Unable to read file /x/demo.log"}},
        {R::ReadError, 5, &withData, {true, false, false, "Unable to read file /x/demo.log"}},
        {R::Read, 0, &withData, {false, false, false, ""}},
        {R::Read, 2, &withData, {false, false, false, lines}},
        {R::Read, 0, &empty, {false, false, true, none}},
        {R::Stopped, 2, &empty, {false, true, true, cancelled + " " + none + " " + lines}},
    };
    for (const Case& c : cases) {
        FileLoad load("/x/demo.log");
        load.result = c.result;
        load.stats.notParsed = c.notParsed;
        load.stats.firstNotParsed = 7;
        const LoadReport r = zor::flightview::reportOf(load, *c.model);
        EXPECT_EQ(r.failed, c.want.failed) << c.want.text;
        EXPECT_EQ(r.stopped, c.want.stopped) << c.want.text;
        EXPECT_EQ(r.noTelemetry, c.want.noTelemetry) << c.want.text;
        EXPECT_EQ(r.text, c.want.text);
    }
}

using ShownFlightLoad = ManualWorkersFixture;

TEST_F(ShownFlightLoad, FileIsReadOnAWorkerAndHandedOverOnceRead) {
    ShownFlight f;
    f.begin(Source::LogFile, "/missing.log", false);
    ASSERT_TRUE(f.startLoad(3));
    EXPECT_TRUE(f.loading());
    EXPECT_EQ(f.finishedLoad(), nullptr);  // the worker has not read it yet
    const zor::flight::FlightModel* before = &f.model();
    ASSERT_TRUE(threads.runNext());
    const std::shared_ptr<FileLoad> load = f.finishedLoad();
    ASSERT_NE(load, nullptr);
    EXPECT_FALSE(f.loading());
    EXPECT_NE(&f.model(), before);  // the worker's model is the flight's now
    EXPECT_TRUE(zor::flightview::reportOf(*load, f.model()).failed);
}

TEST_F(ShownFlightLoad, CancelStopsTheWorkerAndAnotherSourceDropsTheLoad) {
    ShownFlight f;
    f.begin(Source::LogFile, "/a.log", false);
    ASSERT_TRUE(f.startLoad(3));
    f.stopLoad();  // Cancel: the read stops, what it read is still handed over
    EXPECT_TRUE(f.load()->cancel.load());
    EXPECT_TRUE(f.loading());
    f.expectFeed("Recording 2", false);  // another source: the load is gone
    EXPECT_FALSE(f.loading());
    ASSERT_TRUE(threads.runNext());  // the worker ends into a load nobody looks at
    EXPECT_EQ(f.finishedLoad(), nullptr);

    platform::RefusingThreads refusing;
    platform::setThreads(&refusing);
    f.begin(Source::LogFile, "/b.log", false);
    EXPECT_FALSE(f.startLoad(3));
    EXPECT_FALSE(f.loading());
}

}  // namespace
