// SPDX-License-Identifier: GPL-3.0-or-later
// The parameters a flight view ticks, without a window: the first numbers
// of a flight, a device's box, "Untick all", and the ticks remembered per
// device in the settings file and given back when a flight with that device
// is shown again.
#include "test_support.h"

#include "ui/parameter_ticks.h"
#include "ui/shown_flight.h"

#include <string>
#include <vector>

namespace {

using zor::flightview::DeviceTicks;
using zor::flightview::ParameterTicks;
using zor::flightview::ShownFlight;

struct Param {
    uint16_t id1, id2;
    uint32_t index;
    const char* label;
    const char* unit;
    bool number;  // a value arrives (a number), or only its descriptor
};

// A GPS (its name, three numbers and one parameter without values) and a
// battery (its name and two numbers).
const std::vector<Param> FLIGHT = {
    {1, 2, 0, "GPS", "", false},         {1, 2, 1, "Alt", "m", true},  {1, 2, 2, "Speed", "km/h", true},
    {1, 2, 3, "Climb", "m/s", true},     {1, 2, 4, "Sats", "", false}, {3, 4, 0, "Battery", "", false},
    {3, 4, 1, "Voltage", "V", true},     {3, 4, 2, "Current", "A", true},
};

// Shows the flight's parameters in f (a new fed flight begun by the caller).
void feed(ShownFlight& f, const std::vector<Param>& params) {
    zor::TelemetrySink& sink = *f.feed();
    for (const Param& p : params) sink.parameter({p.id1, p.id2, p.index, p.label, p.unit});
    for (const Param& p : params) {
        if (!p.number) continue;
        const zor::SampleValue v[] = {zor::typedSample(p.index, 8, 1, 15)};  // 1.5
        sink.data({1000, p.id1, p.id2, v});
    }
    ASSERT_TRUE(f.take());
}

// The ticked parameters' labels in the list's order.
std::vector<std::string> tickedLabels(const ShownFlight& f, const ParameterTicks& t) {
    std::vector<std::string> out;
    for (size_t p : t.inListOrder()) out.push_back(f.model().parameters()[p].label);
    return out;
}

size_t named(const ShownFlight& f, const std::string& label) {
    const auto& params = f.model().parameters();
    for (size_t p = 0; p < params.size(); ++p)
        if (params[p].label == label) return p;
    ADD_FAILURE() << "no parameter " << label;
    return 0;
}

// A flight shown in a view: begin, feed, arrange, as a view does it.
void show(ShownFlight& f, ParameterTicks& t, const std::vector<Param>& params = FLIGHT) {
    t.begin();
    f.expectFeed("Recording 1", false);
    feed(f, params);
    t.arrange();
}

using ParameterTicksFixture = ProcessFixture;

TEST(ParameterTicks, FirstNumbersDeviceBoxesAndUntickAll) {
    ShownFlight f;
    ParameterTicks t(f);  // no settings: nothing is remembered
    show(f, t);
    // The first three numbers; parameters without values are none.
    EXPECT_EQ(tickedLabels(f, t), (std::vector<std::string>{"Alt", "Speed", "Climb"}));
    EXPECT_EQ(t.device(0), DeviceTicks::Some);
    EXPECT_EQ(t.device(1), DeviceTicks::None);
    // Arranged again (the list changed): what the user unticked stays so.
    EXPECT_TRUE(t.set(named(f, "Alt"), false));
    EXPECT_FALSE(t.set(named(f, "Alt"), false));  // nothing changed
    t.arrange();
    EXPECT_EQ(tickedLabels(f, t), (std::vector<std::string>{"Speed", "Climb"}));

    // A device's box ticks all of its parameters; once all are, it unticks them.
    t.toggleDevice(1);
    EXPECT_EQ(t.device(1), DeviceTicks::All);
    EXPECT_EQ(tickedLabels(f, t), (std::vector<std::string>{"Speed", "Climb", "Voltage", "Current"}));
    t.set(named(f, "Voltage"), false);
    t.toggleDevice(1);  // some ticked: all again
    EXPECT_EQ(t.device(1), DeviceTicks::All);
    t.toggleDevice(1);
    EXPECT_EQ(t.device(1), DeviceTicks::None);
    t.toggleDevice(7);  // no such device
    EXPECT_EQ(t.device(7), DeviceTicks::None);
    EXPECT_FALSE(t.set(99, true));  // no such parameter

    t.untickAll();
    EXPECT_TRUE(t.inListOrder().empty());
    EXPECT_EQ(t.device(0), DeviceTicks::None);
    EXPECT_FALSE(t.unsaved());  // without settings there is nothing to write

    // Another flight starts with the first numbers again.
    show(f, t);
    EXPECT_EQ(tickedLabels(f, t), (std::vector<std::string>{"Alt", "Speed", "Climb"}));
}

TEST_F(ParameterTicksFixture, TicksAreRememberedPerDeviceAndGivenBack) {
    ShownFlight f;
    ParameterTicks t(f, &testSettings());
    show(f, t);
    EXPECT_FALSE(t.unsaved());  // the first numbers are not the user's choice: nothing written
    EXPECT_EQ(testSettings().readString("TickedParameters", "GPS", "none"), "none");
    t.set(named(f, "Alt"), false);
    t.set(named(f, "Sats"), true);
    t.set(named(f, "Voltage"), true);
    EXPECT_TRUE(t.unsaved());
    t.save();
    EXPECT_FALSE(t.unsaved());
    EXPECT_EQ(testSettings().readString("TickedParameters", "GPS"), "Speed,Climb,Sats");
    EXPECT_EQ(testSettings().readString("TickedParameters", "Battery"), "Voltage");

    // The same devices again: their ticks, not the first numbers.
    show(f, t);
    EXPECT_EQ(tickedLabels(f, t), (std::vector<std::string>{"Speed", "Climb", "Sats", "Voltage"}));

    // "Untick all" is remembered, and written when the next flight begins.
    t.untickAll();
    t.begin();
    EXPECT_EQ(testSettings().readString("TickedParameters", "GPS", "none"), "");
    f.expectFeed("Recording 2", false);
    // A device never remembered gets the first numbers, the others their ticks.
    feed(f, {{1, 2, 0, "GPS", "", false}, {1, 2, 1, "Alt", "m", true}, {5, 6, 0, "Vario", "", false},
             {5, 6, 1, "Climb", "m/s", true}});
    t.arrange();
    EXPECT_EQ(tickedLabels(f, t), (std::vector<std::string>{"Climb"}));  // the vario's
}

TEST_F(ParameterTicksFixture, RememberedTickIsTakenOnceWhenTheParameterAppears) {
    ShownFlight f;
    ParameterTicks t(f, &testSettings());
    testSettings().write({{"TickedParameters", "GPS", "Alt"}});
    t.begin();
    f.expectFeed("Live", true);
    feed(f, {{1, 2, 0, "GPS", "", false}, {1, 2, 1, "Alt", "m", true}, {1, 2, 2, "Speed", "km/h", true}});
    t.arrange();
    EXPECT_EQ(tickedLabels(f, t), (std::vector<std::string>{"Alt"}));
    t.set(named(f, "Alt"), false);  // the user's choice outlasts the next arrangement
    feed(f, {{1, 2, 3, "Climb", "m/s", true}});
    t.arrange();
    EXPECT_TRUE(t.inListOrder().empty());
}

TEST_F(ParameterTicksFixture, NamesThatMeanSomethingInTheFileReadBackAsWritten) {
    const std::vector<Param> odd = {{1, 2, 0, "Rx; [left]=1", "", false},
                                    {1, 2, 1, "A,B", "V", true},
                                    {1, 2, 2, "C", "V", true},
                                    {1, 2, 3, "%20 \"q\"", "", true},
                                    {3, 4, 1, "", "", true}};  // a device without a name, a parameter without a label
    ShownFlight f;
    ParameterTicks t(f, &testSettings());
    show(f, t, odd);
    ASSERT_EQ(t.inListOrder().size(), 3u);
    t.set(named(f, "C"), false);
    t.set(named(f, "%20 \"q\""), false);
    t.set(named(f, ""), true);
    t.save();
    show(f, t, odd);
    EXPECT_EQ(tickedLabels(f, t), (std::vector<std::string>{"A,B", ""}));
    // Every key and value of the section reads back from the file as it was written.
    const std::string text = testSettings().readText();
    EXPECT_NE(text.find("[TickedParameters]"), std::string::npos) << text;
    EXPECT_EQ(text.find("Rx; [left]"), std::string::npos) << text;
}

}  // namespace
