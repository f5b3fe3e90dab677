// SPDX-License-Identifier: GPL-3.0-or-later
#include "link_test_support.h"

#include <numeric>

namespace {

using Adapter = LinkFixture;

// A prompter that plugs the adapter in while the first error box is up and
// answers Retry, then behaves like the scripted one.
class PlugInOnRetry : public platform::ScriptedPrompter {
public:
    explicit PlugInOnRetry(platform::InProcessSerial& s) : serial(s) {}
    platform::Answer messageBox(const std::string& text, const std::string& caption, platform::Icon icon,
                                platform::Buttons buttons) override {
        platform::ScriptedPrompter::messageBox(text, caption, icon, buttons);
        serial.attached = true;
        return platform::Answer::Retry;
    }
    platform::InProcessSerial& serial;
};

TEST_F(Adapter, OpenSetsTheLineAndEachJobReopens) {
    open();
    const platform::SerialLineState& line = serial().line;
    EXPECT_EQ(line.flow, platform::SERIAL_FLOW_NONE);
    EXPECT_EQ(line.dataBits, 8);
    EXPECT_EQ(line.stopBits, platform::SERIAL_STOP_BITS_1);
    EXPECT_EQ(line.parity, platform::SERIAL_PARITY_NONE);
    EXPECT_EQ(line.baud, 250000u);
    EXPECT_EQ(line.latencyMs, 5u);
    EXPECT_EQ(serial().opens, 1);

    open();  // the next job
    EXPECT_EQ(serial().opens, 2);
    EXPECT_EQ(serial().closes, 1);
    EXPECT_EQ(serial().line.baud, 250000u);
    EXPECT_TRUE(prompter.boxesSeen().empty());

    testLink().closeAdapter();
    EXPECT_FALSE(serial().isOpen());
    testLink().closeAdapter();  // twice is harmless
    EXPECT_EQ(serial().closes, 2);
}

TEST_F(Adapter, ErrorBoxRetryAndCancel) {
    struct Case {
        const char* what;
        bool attached, listFails;
        int32_t rv;
        const char* help;  // start of the help line
    };
    const Case cases[] = {
        {"no adapter", false, false, 102, "No FT232R adapter found"},
        {"ports cannot be listed", true, true, 101, "The serial ports could not be listed"},
    };
    for (const auto& c : cases) {
        serial().attached = c.attached;
        serial().listFails = c.listFails;
        prompter.boxes.clear();
        prompter.answer(platform::Answer::Retry);  // one Retry, then Cancel
        EXPECT_EQ(openLink(app), 1) << c.what;
        auto boxes = prompter.boxesSeen();
        ASSERT_EQ(boxes.size(), 2u) << c.what;
        EXPECT_EQ(boxes[0].text, "USB adapter Error! (rv=" + std::to_string(c.rv) + ")");
        EXPECT_EQ(boxes[0].caption, "Error");
        EXPECT_EQ(boxes[0].icon, platform::Icon::Error);
        EXPECT_EQ(boxes[0].buttons, platform::Buttons::RetryCancel);
        EXPECT_EQ(testLink().openHelp().rfind(c.help, 0), 0u) << testLink().openHelp();
        EXPECT_NE(testLink().openHelp().find("dialout"), std::string::npos);
        EXPECT_EQ(testLink().readLinkByte(), -1);
        EXPECT_EQ(testLink().linkInputCount(), 0u);
    }

    // Retry after plugging the adapter in continues the job.
    serial().attached = false;
    serial().listFails = false;
    PlugInOnRetry plugger(serial());
    platform::setPrompter(&plugger);
    EXPECT_EQ(openLink(app), 0);
    EXPECT_EQ(plugger.boxesSeen().size(), 1u);
    EXPECT_EQ(serial().line.baud, 250000u);
    platform::setPrompter(&prompter);
}

TEST_F(Adapter, PortByOverrideOrSetting) {
    // A named port is opened by its path; the description does not matter.
    serial().description = "some other adapter";
    testContext().adapterPortOverride = "inprocess:unit";
    open();
    EXPECT_EQ(testLink().port()->path(), "inprocess:unit");

    testContext().adapterPortOverride = "/dev/ttyUSB7";
    EXPECT_EQ(openLink(app), 1);
    EXPECT_NE(testLink().openHelp().find("/dev/ttyUSB7"), std::string::npos) << testLink().openHelp();
    EXPECT_NE(testLink().openHelp().find("--port"), std::string::npos);

    // Without the override the [Adapter] Port setting names it.
    testContext().adapterPortOverride = "";
    fs.put(platform::nativePath("/opt/zor/ZOR_Read.ini"), "[Orvane]\nUdpPort=8080\n[Adapter]\nPort = inprocess:unit\n");
    EXPECT_EQ(adapterPortChoice(testContext()), "inprocess:unit");
    open();
    EXPECT_EQ(testLink().port()->path(), "inprocess:unit");
}

TEST_F(Adapter, ReaderTakesChunksOf260) {
    open();
    std::vector<uint8_t> bytes(300);
    std::iota(bytes.begin(), bytes.end(), 0);
    serial().deliver(bytes.data(), bytes.size());
    EXPECT_EQ(testLink().linkInputCount(), 300u);
    EXPECT_EQ(testLink().readLinkByte(), 0);
    EXPECT_EQ(testLink().rxChunkLeft(), 259u);
    EXPECT_EQ(serial().pendingBytes(), 40u);
    EXPECT_EQ(testLink().linkInputCount(), 259u);  // the chunk first, the driver's queue after
    for (int i = 1; i < 260; ++i) ASSERT_EQ(testLink().readLinkByte(), i % 256);
    EXPECT_EQ(testLink().linkInputCount(), 40u);
    EXPECT_EQ(testLink().readLinkByte(), 260 % 256);  // the 261st call takes the last 40
    EXPECT_EQ(serial().pendingBytes(), 0u);
    for (int i = 261; i < 300; ++i) ASSERT_EQ(testLink().readLinkByte(), i % 256);
    EXPECT_EQ(testLink().readLinkByte(), -1);
}

TEST_F(Adapter, DrainEmptiesChunkAndQueue) {
    open();
    std::vector<uint8_t> bytes(700, 0x55);
    serial().deliver(bytes.data(), bytes.size());
    testLink().readLinkByte();
    testLink().drainInput();
    EXPECT_EQ(testLink().rxChunkLeft(), 0u);
    EXPECT_EQ(serial().pendingBytes(), 0u);
    EXPECT_EQ(testLink().readLinkByte(), -1);
}

TEST_F(Adapter, FailingDriverCallsReadAsNoBytes) {
    open();
    std::vector<uint8_t> bytes(10, 0x55);
    serial().deliver(bytes.data(), bytes.size());
    serial().statusFails = true;
    EXPECT_EQ(testLink().linkInputCount(), 0u);
    EXPECT_EQ(testLink().readLinkByte(), -1);
    testLink().drainInput();
    serial().statusFails = false;
    serial().readFails = true;  // bytes reported, none read: the drain must still end
    EXPECT_EQ(testLink().readLinkByte(), -1);
    testLink().drainInput();
    EXPECT_EQ(serial().pendingBytes(), 10u);
    // The reply wait neither spins nor hangs on such a driver: it is silence.
    uint8_t buf[REPLY_BUF_SIZE];
    int32_t len;
    uint32_t t0 = clock.tickMs();
    EXPECT_EQ(zor::toInt(testLink().getInfoBlock(ctx, buf, len)), LINK_REPLY_IDLE);
    EXPECT_EQ(clock.tickMs() - t0, 101u);
    serial().readFails = false;
    testLink().drainInput();
    serial().deliver(bytes.data(), bytes.size());
    EXPECT_EQ(testLink().readLinkByte(), 0x55);  // a later call asks the driver again
}

TEST_F(Adapter, ClosedAdapterDoesNothing) {
    const uint8_t frame[] = {1, 2, 3};
    testLink().writeLink(frame, sizeof frame);
    testLink().drainInput();
    EXPECT_EQ(testLink().readLinkByte(), -1);
    EXPECT_EQ(testLink().linkInputCount(), 0u);
    EXPECT_EQ(testLink().fillRxChunk(), -1);
    EXPECT_TRUE(serial().writes.empty());
    uint32_t t0 = clock.tickMs();
    EXPECT_FALSE(testLink().waitLinkInput(2));  // lets the time pass, like the sleep it stands for
    EXPECT_EQ(clock.tickMs() - t0, 2u);
}

TEST_F(Adapter, WaitWakesAtTheFirstByte) {
    open();
    unit().dropNextReplies(1);
    link->peer().deliverAfter(7, {0x3C});
    uint32_t t0 = clock.tickMs();
    EXPECT_FALSE(testLink().waitLinkInput(5));
    EXPECT_EQ(clock.tickMs() - t0, 5u);
    EXPECT_TRUE(testLink().waitLinkInput(100));
    EXPECT_EQ(clock.tickMs() - t0, 7u);
    EXPECT_EQ(testLink().readLinkByte(), 0x3C);
}

// The unit forwards live frames unasked once the tool has switched them on;
// the in-process transport asks the unit's live source when it wants.
TEST_F(Adapter, LiveOutputOfTheUnitArrivesOnTheClock) {
    struct EveryTwentyMs : vantrel::Unit::LiveSource {
        uint64_t produce(uint64_t nowUs, uint8_t kinds, std::vector<vantrel::Transmission>& out) override {
            lastKinds = kinds;
            out.push_back({vantrel::Segment{{0x3C, 2, 9, 0, 0, 48, 0, 0, 0}}});
            return nowUs + 20000;
        }
        uint8_t lastKinds = 0;
    } live;
    unit().setLiveSource(&live);
    open();
    const uint8_t enable[] = {0x3E, 0x02, 0x14, 0x00, 0x0F, 0x16, 0x41, 0x01, 0x00, 0x01,
                              0x42, 0x01, 0x00, 0x01, 0x47, 0x01, 0x00, 0x01, 0x04, 0xA5};
    testLink().writeLink(enable, sizeof enable);
    EXPECT_EQ(live.lastKinds, 7);
    clock.advance(50);  // frames at 0, 20 and 40 ms
    EXPECT_EQ(serial().pendingBytes(), 27u);
    unit().setLiveSource(nullptr);
}

}  // namespace
