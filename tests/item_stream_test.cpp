// SPDX-License-Identifier: GPL-3.0-or-later
// The recorded item stream: the frame assembler, the texts of display, PPM
// and status frames, the handling by source, and the export to the viewer
// stand-in on the in-memory network.
#include "link_viewer_support.h"
#include "recording_sink.h"

#include "store/mx_par.h"
#include "telemetry/decoder.h"
#include "telemetry/item_stream.h"
#include "vantrel/demo_flights.h"
#include "vantrel/telemetry_encoder.h"

#include <cstring>

namespace {

using Bytes = std::vector<uint8_t>;
using Lines = std::vector<std::string>;

ItemFrame frameOf(const Bytes& bytes) {
    ItemFrame f{};
    for (uint8_t b : bytes) putItemByte(f, b);
    return f;
}

Bytes itemFrame(uint8_t source, const Bytes& body, uint32_t ts, uint8_t start = ITEM_START) {
    Bytes out;
    EXPECT_TRUE(vantrel::appendItemFrame(out, start, 7, source, body, ts));
    return out;
}

TEST(PutItemByte, Sequences) {
    struct Case {
        const char* what;
        Bytes bytes;
        std::vector<int32_t> results;
    };
    const Case cases[] = {
        {"bytes before the first start mark", {0x00, 0x55, 0xF1, 0xF0, 0x00, 0x08, 0xA0, 1, 2, 3, 4}, {3, 3, 3, 0, 0, 0, 0, 0, 0, 0, 1}},
        {"the other start mark", {0xDF, 0x00, 0x09, 0xE0, 0x42, 1, 2, 3, 4}, {0, 0, 0, 0, 0, 0, 0, 0, 1}},
        {"length byte 5", {0xF0, 0x00, 0x05, 0xA0, 0x11}, {0, 0, 0, 0, 1}},
        {"length byte 3 completes with it", {0xF0, 0x00, 0x03}, {0, 0, 1}},
        {"a start mark inside a frame is a byte of it", {0xF0, 0xF0, 0x09, 0xF0, 0xDF, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0, 1}},
    };
    for (const Case& c : cases) {
        ItemFrame f{};
        std::vector<int32_t> got;
        for (uint8_t b : c.bytes) got.push_back(static_cast<int32_t>(putItemByte(f, b)));
        EXPECT_EQ(got, c.results) << c.what;
    }

    // A length byte of 0, 1 or 2 never completes: the assembler fills up,
    // drops the next byte and starts again after it.
    for (uint8_t len : {0, 1, 2}) {
        ItemFrame f{};
        putItemByte(f, 0xF0);
        putItemByte(f, 0x00);
        putItemByte(f, len);
        for (int i = 3; i < ITEM_FRAME_BUF_SIZE; ++i) ASSERT_EQ(putItemByte(f, static_cast<uint8_t>(i)), ItemByte::Taken);
        EXPECT_EQ(f.count, ITEM_FRAME_BUF_SIZE);
        EXPECT_EQ(putItemByte(f, 0xF0), ItemByte::BufferFull);
        EXPECT_EQ(f.count, 0);
        EXPECT_EQ(putItemByte(f, 0x12), ItemByte::Dropped);
        EXPECT_EQ(putItemByte(f, 0xDF), ItemByte::Taken);
    }
}

TEST(ItemFrame, FieldsAndTexts) {
    ItemFrame f = frameOf({0xF0, 0x00, 0x05, 0xA0, 0x11});
    EXPECT_EQ(itemBodyLength(f), 0);
    EXPECT_EQ(itemSource(f), 0);  // shorter than 8 bytes: no source
    EXPECT_EQ(itemTimestamp(f), 0u);

    f = frameOf(itemFrame(SRC_RF_LCD, {0x0C, 'A', 'L', 'T', '\n', '1', 0x00, 0xB0, '2'}, 0x01020304));
    EXPECT_EQ(itemBodyLength(f), 9);
    EXPECT_EQ(itemSource(f), SRC_RF_LCD);
    EXPECT_EQ(itemTimestamp(f), 0x01020304u);
    char text[ITEM_TEXT_SIZE];
    EXPECT_EQ(lcdText(text, f), 9);
    EXPECT_STREQ(text, " ALT 1 \xB0" "2");

    EXPECT_EQ(itemHexText(text, f, ITEM_HEX_LIMIT), 17 * 3);
    EXPECT_STREQ(text, " F0 07 11 A1 0C 41 4C 54 0A 31 00 B0 32 04 03 02 01");
    // A piece goes on while the text is shorter than the limit - 16.
    EXPECT_EQ(itemHexText(text, f, 20), 6);
    EXPECT_STREQ(text, " F0 07");
    EXPECT_EQ(itemHexText(text, f, 16), 0);
}

TEST(PpmText, Channels) {
    auto channels = [](uint8_t head, std::vector<uint16_t> values, int extraBytes = 0) {
        Bytes body = {head};
        for (uint16_t v : values) {
            body.push_back(static_cast<uint8_t>(v));
            body.push_back(static_cast<uint8_t>(v >> 8));
        }
        body.insert(body.end(), static_cast<size_t>(extraBytes), 0x40);
        ItemFrame f = frameOf(itemFrame(SRC_PPM, body, 1));
        char text[ITEM_TEXT_SIZE];
        int32_t n = ppmText(f, text);
        EXPECT_EQ(n, static_cast<int32_t>(strlen(text)));
        return std::string(text);
    };
    EXPECT_EQ(channels(0x22, {12000, 8000, 16000, 0}), " 1.5000 1.0000 2.0000 0.0000");
    EXPECT_EQ(channels(0x21, {12000, 12000, 12000, 12000}), " CntError2 1.5000 1.5000 1.5000 1.5000");
    EXPECT_EQ(channels(0x32, {12000, 12000, 12000, 12000}), " CntError1 1.5000 1.5000 1.5000 1.5000");
    EXPECT_EQ(channels(0x12, {65535, 1}), " CntError1 CntError2 8.1919 0.0001");
    // A last value without its high byte: the missing byte reads 0, not the time stamp.
    EXPECT_EQ(channels(0x20, {12000, 8000}, 1), " 1.5000 1.0000 0.0080");
    EXPECT_EQ(channels(0x20, {}), " CntError2");
}

TEST(ItemHandlingTable, Sources) {
    struct Row {
        uint8_t source;
        ItemText text;
        const char* head;
        bool decode;
    };
    const Row rows[] = {
        {0xA0, ItemText::None, nullptr, true},           {0xA1, ItemText::Lcd, "\r\nRF LCD:", false},
        {0xB0, ItemText::None, nullptr, true},           {0xB1, ItemText::Lcd, "\r\nExt LCD:", false},
        {0xC0, ItemText::Ppm, "\r\nPPM:", false},        {0xD0, ItemText::Hex, "\r\nRF status:", true},
        {0xD1, ItemText::Hex, "\r\nRF test:", true},     {0xE0, ItemText::Hex, "\r\nVT status:", true},
    };
    for (const Row& r : rows) {
        const ItemHandling* h = itemHandling(r.source);
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(h->text, r.text);
        EXPECT_EQ(h->head ? std::string(h->head) : "", r.head ? std::string(r.head) : "");
        EXPECT_EQ(h->decode, r.decode);
    }
    for (int s : {0x00, 0x77, 0xA2, 0xC1, 0xF0, 0xFF}) EXPECT_EQ(itemHandling(static_cast<uint8_t>(s)), nullptr);
}

// ---- the export ----

const uint16_t ID1 = 42001, ID2 = 17;

Bytes dataMessage(int32_t value) {
    return vantrel::MessageBuilder::data(ID1, ID2).number(1, 2, value, 2).build();
}

class Export : public LinkViewerFixture {
protected:
    void SetUp() override {
        LinkViewerFixture::SetUp();
        viewerUp();
    }
    int32_t exportBytes(const Bytes& b) { return zor::toInt(exportItemToOv(app, b.data(), static_cast<uint32_t>(b.size()))); }
    std::string dbg() { return fs.get(platform::nativePath("/opt/zor/DBG.LOG")); }

    // One frame of every source, a frame of an unknown one and one of length 5.
    Bytes everySource() {
        Bytes s;
        auto add = [&s](const Bytes& f) { s.insert(s.end(), f.begin(), f.end()); };
        add(itemFrame(0xA0, vantrel::descriptorMessage(ID1, ID2, 1, "Voltage", "V"), 0));
        add(itemFrame(0xA0, dataMessage(1250), 100));
        add(itemFrame(0xA1, {0x0C, 'R', 'F', 0x00}, 100));
        add(itemFrame(0xB0, dataMessage(1251), 200));
        add(itemFrame(0xB1, {'E', 'X', 'T'}, 200));
        add(itemFrame(0xC0, vantrel::ppmBody({12000, 12000}), 300));
        add(itemFrame(0xD0, dataMessage(1252), 400, ITEM_START_ALT));
        add(itemFrame(0xD1, dataMessage(1253), 500, ITEM_START_ALT));
        add(itemFrame(0xE0, dataMessage(1254), 600, ITEM_START_ALT));
        add(itemFrame(0x77, {1, 2}, 700));
        add({0xF0, 0x00, 0x05, 0xA0, 0x11});
        return s;
    }
    const Lines everySourceLines = {
        "000000000;4200100017;1;Voltage;V",   "000000100;4200100017;1;1;2;1250", "000000200;4200100017;1;1;2;1251",
        "000000400;4200100017;1;1;2;1252",    "000000500;4200100017;1;1;2;1253", "000000600;4200100017;1;1;2;1254",
    };
};

TEST_F(Export, EmptyItem) {
    EXPECT_EQ(exportBytes({}), 0);
    const auto& lines = debugLines();
    EXPECT_EQ(lines.front(), "exportItemToOv, len=0");
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "UdpPortOV=8080"), 1);
    EXPECT_EQ(window.status, "Export");
    EXPECT_EQ(window.progress, "0 %");
    EXPECT_TRUE(sentLines().empty());
    EXPECT_EQ(launcher.started.size(), 1u);  // the viewer is started all the same
}

TEST_F(Export, EveryFrameByItsSource) {
    testFlags().saveDebugFile = 1;
    Bytes item = {0x00, 0x13};  // dropped in front of the first start mark
    Bytes rest = everySource();
    item.insert(item.end(), rest.begin(), rest.end());
    item.insert(item.end(), {0xF0, 0x00, 0x20, 0xA0});  // left incomplete at the end: ignored
    EXPECT_EQ(exportBytes(item), 0);
    EXPECT_EQ(sentLines(), everySourceLines);

    // DBG.LOG: the frame texts in order, among the decoder's own entries.
    const std::string log = dbg();
    const char* pieces[] = {
        "\r\nRF LCD: RF ",
        "\r\nExt LCD:EXT",
        "\r\n F0 07 0D C0 20 E0 2E E0 2E 2C 01 00 00\r\nPPM: 1.5000 1.5000",
        "\r\nRF status: DF 07",
        "\r\nRF test: DF 07",
        "\r\nVT status: DF 07",
        "\r\nItemSource=0x77",
        "\r\nItemSource=0x00",
    };
    size_t at = 0;
    for (const char* p : pieces) {
        size_t found = log.find(p, at);
        ASSERT_NE(found, std::string::npos) << p << "\nin\n" << log;
        at = found + strlen(p);
    }
    // A status frame's text is written before the frame is decoded.
    char hex[ITEM_TEXT_SIZE];
    itemHexText(hex, frameOf(itemFrame(0xD0, dataMessage(1252), 400, ITEM_START_ALT)), ITEM_HEX_LIMIT);
    EXPECT_NE(log.find(std::string("\r\nRF status:") + hex + "\r\nHidden message deCrypt:"), std::string::npos);
    EXPECT_EQ(log.find("ItemSource=0xA1"), std::string::npos);
}

TEST_F(Export, WithoutSaveDebugFileStillDecodes) {
    testFlags().saveDebugFile = 0;
    EXPECT_EQ(exportBytes(everySource()), 0);
    EXPECT_EQ(sentLines(), everySourceLines);
    EXPECT_FALSE(fs.has(platform::nativePath("/opt/zor/DBG.LOG")));
}

TEST_F(Export, ASecondExportSendsTheClearedDescriptorsAgain) {
    testStore().allocMxPar(1);
    testStore().setMxPar(ID1, 0, ID2, "Battery", "");
    testStore().setMxPar(ID1, 1, ID2, "Voltage", "V");
    const Bytes item = itemFrame(0xA0, dataMessage(1250), 100);
    EXPECT_EQ(exportBytes(item), 0);
    EXPECT_EQ(exportBytes(item), 0);
    EXPECT_EQ(sentLines(), (Lines{"000000000;4200100017;0;Battery;", "000000000;4200100017;1;Voltage;V",
                                  "000000100;4200100017;1;1;2;1250", "000000000;4200100017;1;Voltage;V",
                                  "000000100;4200100017;1;1;2;1250"}));
}

// What one audience was told of the device table is its own: flight files
// (or a flight view) are told the device's name each time, and the viewer,
// told nothing by them, still gets it with its first export.
TEST_F(Export, EachAudienceIsToldTheDeviceTableOfItsOwn) {
    testStore().allocMxPar(1);
    testStore().setMxPar(ID1, 0, ID2, "Battery", "");
    testStore().setMxPar(ID1, 1, ID2, "Voltage", "V");
    const Bytes item = itemFrame(0xA0, dataMessage(1250), 100);
    for (int run = 0; run < 2; ++run) {
        RecordingSink files;
        EXPECT_EQ(exportItemToFlightFiles(app, item.data(), static_cast<uint32_t>(item.size()), "F", 0, files, testJob()), zor::JobResult::Done);
        EXPECT_EQ(files.events, (Lines{"begin F", "parameter 42001:17 0 Battery []", "parameter 42001:17 1 Voltage [V]",
                                       "data 100 42001:17 1=1/2/1250/12.50", "end"}))
            << "run " << run;
    }
    EXPECT_EQ(exportBytes(item), 0);
    EXPECT_EQ(sentLines(), (Lines{"000000000;4200100017;0;Battery;", "000000000;4200100017;1;Voltage;V",
                                  "000000100;4200100017;1;1;2;1250"}));
}

TEST_F(Export, ThePortSettingIsTakenWhileUdpIsEnabled) {
    fs.put(platform::nativePath("/opt/zor/ZOR_Read.ini"), "[Orvane]\nUdpPort=8080\n");
    testViewer().setViewerPort(1234);
    EXPECT_EQ(exportBytes({}), 0);
    EXPECT_EQ(testViewer().viewerPort(), 8080);
}

TEST_F(Export, TheViewerLostStopsTheWalk) {
    testFlags().saveDebugFile = 1;
    testFlags().udpEnabled = 0;  // the first line that is sent gives the viewer up
    EXPECT_EQ(exportBytes(everySource()), zor::toInt(zor::JobResult::ViewerLost));
    EXPECT_EQ(countLines("OvStatus Error"), 1);
    EXPECT_TRUE(sentLines().empty());
    EXPECT_EQ(dbg().find("RF LCD"), std::string::npos);  // nothing after the first frame was read
}

TEST_F(Export, ViewerNotReady) {
    stopTimers();
    sim.reset();  // nobody answers
    launcher.onStart = nullptr;
    EXPECT_EQ(exportBytes(everySource()), zor::toInt(zor::JobResult::ViewerNotReady));
    auto boxes = prompter.boxesSeen();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Orvane not ready");
    EXPECT_EQ(boxes[0].icon, platform::Icon::Information);
    EXPECT_GE(clock.elapsed(), 60000u);
}

TEST_F(Export, AViewerThatStopsAnsweringEndsTheExport) {
    // The viewer stays alive (its alive message every second sets viewerAlive
    // again) but leaves every line after the first ones unanswered: the first
    // line given up ends the export, which costs one line's attempts only.
    for (uint32_t answered : {1u, 3u}) {
        stopTimers();
        sim.reset();
        orvane::Options o;
        o.answerLines = answered;
        startViewer(o);
        every(100, [] { testViewer().pollViewer(); });
        debugLines();
        window.lines.clear();
        const uint64_t t0 = clock.elapsed();
        EXPECT_EQ(exportBytes(everySource()), zor::toInt(zor::JobResult::ViewerLost)) << answered;
        EXPECT_EQ(sentLines().size(), answered);
        EXPECT_EQ(countLines("send_UDP retry"), SEND_ATTEMPTS) << answered;
        EXPECT_EQ(countLines("OvStatus Error"), 1) << answered;
        EXPECT_LT(clock.elapsed() - t0, 2u * SEND_ATTEMPTS * ATTEMPT_MIN_MS) << answered << ": one line's attempts, not one per line left";
    }
}

TEST_F(Export, ABreakEndsTheExport) {
    testJob().cancelRequested = 1;
    EXPECT_EQ(exportBytes(everySource()), zor::toInt(zor::JobResult::Stopped));
    EXPECT_TRUE(sentLines().empty());
    EXPECT_TRUE(prompter.boxesSeen().empty());
    testJob().cancelRequested = 0;
}

TEST_F(Export, AnyBytesStayInsideTheBuffers) {
    testFlags().saveDebugFile = 1;
    uint64_t x = 88172645463325252ull;
    Bytes item(300000);
    for (auto& b : item) {
        x ^= x << 13, x ^= x >> 7, x ^= x << 17;
        // Mostly start marks, sources that are handled and short lengths,
        // so that many frames complete.
        static const uint8_t common[] = {0xF0, 0xDF, 0xA0, 0xA1, 0xB1, 0xC0, 0xD0, 0xE0, 0x08, 0x0C, 0x20, 0x40};
        b = (x >> 60) < 6 ? common[(x >> 8) % sizeof common] : static_cast<uint8_t>(x);
    }
    EXPECT_EQ(exportBytes(item), 0);
    const std::string log = dbg();  // many frames of every kind were handled
    for (const char* head : {"RF LCD:", "PPM:", "RF status:", "VT status:", "ItemSource=0x"})
        EXPECT_NE(log.find(head), std::string::npos) << head;
}

TEST_F(Export, DownloadOfARecordingExportsEveryTelemetryMessage) {
    update();
    const auto& entry = vantrel::demoCard().content.areas[CAT_TELEMETRY].current[0];
    // What the recording holds: descriptor and data messages, by source.
    size_t descriptors = 0, data = 0;
    for (size_t p = 0; p + 8 <= entry.bytes.size(); p += entry.bytes[p + 2]) {
        uint8_t src = entry.bytes[p + 3];
        if (src != 0xA0 && src != 0xB0 && src != 0xD0 && src != 0xD1 && src != 0xE0) continue;
        (entry.bytes[p + 4] >> 6 == 0 ? descriptors : data)++;
    }
    testJob().request.category = CAT_TELEMETRY;
    testJob().request.entryIndex = 0;
    EXPECT_EQ(runJobBody(TaskDownload), 0);
    Lines lines = sentLines();
    // A descriptor line has five fields, a data line at least six.
    auto fields = [](const std::string& l) { return std::count(l.begin(), l.end(), ';') + 1; };
    size_t dataLines = 0;
    for (const auto& l : lines) dataLines += fields(l) >= 6;
    // Each data message gives one data line; each descriptor message one
    // descriptor line, and the device table's descriptor lines come before a
    // device's first data line.
    EXPECT_EQ(dataLines, data);
    EXPECT_GT(lines.size(), descriptors + data);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(fields(lines.front()), 5);
    EXPECT_EQ(countLines("send_UDP retry"), 0);
    EXPECT_EQ(window.progress, "100 %");
}

}  // namespace
