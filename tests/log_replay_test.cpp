// SPDX-License-Identifier: GPL-3.0-or-later
#include "telemetry/log_replay.h"

#include "ui/job_dialogs.h"
#include "jobs/job_result.h"
#include "jobs/jobs.h"
#include "jobs/viewer_launch.h"
#include "viewer_support.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

// The line is rebased in place, in a buffer of the replay's own line size, so longer input is cut
// by snprintf first. The base comes in by reference because the first number it meets fixes the
// offset for the calls that follow.
std::string rebased(zor::ReplayBase& base, const std::string& in) {
    char line[REPLAY_LINE_SIZE];
    snprintf(line, sizeof line, "%s", in.c_str());
    base.rebaseTimestamp(line);
    return line;
}

TEST(RebaseTimestamp, Sequences) {
    struct Step {
        const char* in;
        const char* out;
    };
    // The base is the first non-zero number less one, so that number comes out as 1: 50000 gives
    // base 49999, and 50250 then becomes 251. The result is zero-padded to the width the field had
    // in the input, blanks included ("  700" is five wide, hence 00201). A longer result loses its
    // leading digits: 100 - 49999 wraps to 4294917397, which nine places show as 294917397.
    const std::vector<std::vector<Step>> sequences = {
        {
            {"000000000;4200100017;1;Voltage;V", "000000000;4200100017;1;Voltage;V"},  // 0 stays
            {"000050000;4200100017;1;12.5", "000000001;4200100017;1;12.5"},            // base 49999
            {"000050250;4200100017;1;12.6", "000000251;4200100017;1;12.6"},
            {"000000000;4200100017;2;Current;A", "000000000;4200100017;2;Current;A"},
            // A second recording with lower stamps: the wrapped difference, cut to the field.
            {"000000100;4200100017;1;12.7", "294917397;4200100017;1;12.7"},
        },
        {
            {"000000001;a", "000000001;a"},  // base 0 for the whole replay
            {"000000500;b", "000000500;b"},
            {"4294967295;c", "4294967295;c"},  // the whole unsigned range of the field
            {"2147483648;d", "2147483648;d"},
        },
        {
            {"500 no separator", "500 no separator"},  // unchanged, but it sets the base
            {"0000000000600;far", "0000000000600;far"},  // ";" after position 11
            {"000000600;a", "000000101;a"},
            {"  700;b", "00201;b"},                    // blanks before the number
            {"abc;def", "abc;def"},                    // no number
            {";x", ";x"},
            {"", ""},
            {"123456789012", "123456789012"},
            {"1000;c", "0501;c"},
            {"99999999999;d", "04294966796;d"},      // held to 4294967295, minus the base 499
        },
        {
            {"-5;neg", "01;neg"},  // -5 is 0xFFFFFFFB: the base is 0xFFFFFFFA, the distance 1
        },
    };
    for (size_t s = 0; s < sequences.size(); ++s) {
        // A fresh base for each sequence; within one, the steps depend on the base that an earlier
        // step set, so their order matters.
        zor::ReplayBase base;
        for (const auto& step : sequences[s])
            EXPECT_EQ(rebased(base, step.in), step.out) << "sequence " << s << ": " << step.in;
    }
}

// A file system whose files can be read only up to a point.
class ShortReadFiles : public platform::MemoryFiles {
public:
    // Bytes a file yields before it fails. The value is copied when a file is opened, so it must
    // be set before the job runs.
    size_t readable = 0;
    std::unique_ptr<platform::File> openRead(const std::string& path) override {
        auto f = MemoryFiles::openRead(path);
        if (!f) return f;
        return std::make_unique<Failing>(std::move(f), readable);
    }

private:
    class Failing : public platform::File {
    public:
        Failing(std::unique_ptr<platform::File> f, size_t left) : f_(std::move(f)), left_(left) {}
        long read(void* buf, size_t count) override {
            // Running out gives -1, an error, where a normal end of file would give 0. The min
            // below stops one large read from passing the limit, so the cut is exact whatever
            // buffer size the caller uses.
            if (left_ == 0) return -1;
            long n = f_->read(buf, std::min(count, left_));
            if (n > 0) left_ -= static_cast<size_t>(n);
            return n;
        }
        long write(const void*, size_t) override { return -1; }
        // The full size is still reported, so the failure shows only in read().
        int64_t size() override { return f_->size(); }
        bool sync() override { return true; }

    private:
        std::unique_ptr<platform::File> f_;
        size_t left_;
    };
};

// Runs the whole read-from-file job against a simulated viewer: a test stores a log, scripts the
// answer of the open dialog, and compares the job's result with the lines the viewer received.
class Replay : public ViewerFixture {
protected:
    void SetUp() override {
        ViewerFixture::SetUp();
        viewerUp();  // already running, without a target for its alive datagrams
        fs.put(platform::nativePath("/opt/zor/bin/Orvane.exe"), "program");
    }
    // Returns the job's result code, 0 when the whole file was replayed. The dialog answer has to
    // be queued before askAndRun(), which asks for the path at once.
    int32_t replay(const std::string& content) {
        fs.put("/data/flight.log", content);
        prompter.openAnswer("/data/flight.log");
        return askAndRun();
    }
    // What the window does: the open dialog, then the job with the chosen path.
    int32_t askAndRun() {
        testJob().request.path = askReplayPath(testSettings());
        return runJobBody(ReadFromFile);
    }
};

TEST_F(Replay, LineEndsBlankLinesAndCuts) {
    const std::string a = "000050000;4200100017;1;12.5", b = "000050250;4200100017;1;12.6";
    const std::string ra = "000000001;4200100017;1;12.5", rb = "000000251;4200100017;1;12.6";
    const std::string longLine(300, 'x');
    struct Case {
        std::string content;
        Lines sent;
    };
    // Any of CR LF, LF or CR ends a line, and blank lines are skipped. Of the 300 characters in
    // the long line the first 259 are sent and the rest is dropped, not sent as a second line.
    const Case cases[] = {
        {a + "\r\n" + b + "\r\n", {ra, rb}},
        {a + "\n" + b + "\n", {ra, rb}},
        {a + "\r" + b + "\r", {ra, rb}},
        {"\r\n\r\n" + a + "\n\n\n" + b + "\r\n\r\n", {ra, rb}},
        {a + "\n" + b, {ra}},  // the last line has no end: not sent
        {longLine + "\n", {std::string(259, 'x')}},
        // ";" after position 11: sent unchanged, but its number sets the base.
        {"0000000050000;no field\n" + b + "\n", {"0000000050000;no field", rb}},
        {a + "\n" + b + "\n000000100;4200100017;1;12.7\n", {ra, rb, "294917397;4200100017;1;12.7"}},
        {"", {}},
    };
    for (const auto& c : cases) {
        // The viewer's list grows over all cases, so only the part added by this replay is
        // compared. That ra starts at 1 again in case after case also shows that the base does not
        // outlive a replay.
        size_t before = sentLines().size();
        EXPECT_EQ(replay(c.content), 0);
        Lines all = sentLines();
        EXPECT_EQ(Lines(all.begin() + static_cast<long>(before), all.end()), c.sent) << c.content;
    }
    EXPECT_EQ(sim->aliveTarget(), (platform::UdpAddress{platform::IPV4_LOOPBACK, testViewer().myPort()}));
    EXPECT_EQ(countLines("send_UDP retry"), 0);
}

TEST_F(Replay, ReportsAndThePortSetting) {
    settings("UdpPort=8080\n");
    // A port unlike the one in the settings, so the 8080 checked below can only have come from the
    // run reading UdpPort.
    testViewer().setViewerPort(1234);
    EXPECT_EQ(replay("000000001;x\n000000002;y\n"), 0);
    EXPECT_EQ(testViewer().viewerPort(), 8080);
    const auto& lines = debugLines();
    EXPECT_EQ(lines.front(), "StartReadFromFile1");
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "UdpPortOV=8080"), 1);
    EXPECT_EQ(window.status, "FileRead");
    EXPECT_EQ(window.progress, "100 %");
    ASSERT_EQ(prompter.dialogs.size(), 1u);
    EXPECT_EQ(prompter.dialogs[0].filter, "Log files (*.log)|*.log||");
    EXPECT_EQ(prompter.dialogs[0].defaultExtension, "");
}

// Both ways out come before the viewer program is started: a cancelled dialog ends quietly, a
// missing file with an error box.
TEST_F(Replay, DialogCancelledAndFileNotOpened) {
    EXPECT_EQ(askAndRun(), zor::toInt(zor::JobResult::Done));  // no answer: cancelled, nothing to do
    EXPECT_TRUE(prompter.boxesSeen().empty());
    EXPECT_TRUE(launcher.started.empty());
    prompter.openAnswer("/data/missing.log");
    EXPECT_EQ(askAndRun(), zor::toInt(zor::JobResult::FileNotRead));
    auto boxes = prompter.boxesSeen();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Unable open file");
    EXPECT_EQ(boxes[0].icon, platform::Icon::Error);
    EXPECT_TRUE(launcher.started.empty());
}

TEST_F(Replay, ViewerNotReady) {
    launcher.onStart = nullptr;  // the program starts but is never heard from
    EXPECT_EQ(replay("000000001;x\n"), zor::toInt(zor::JobResult::ViewerNotReady));
    auto boxes = prompter.boxesSeen();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Orvane not ready");
    EXPECT_EQ(boxes[0].icon, platform::Icon::Information);
    EXPECT_TRUE(sentLines().empty());
    // The job waits on the test clock, at least 60000 of its ticks, before it gives up, and sends
    // no line meanwhile.
    EXPECT_GE(clock.elapsed(), 60000u);
}

TEST_F(Replay, AReadErrorStopsWithItsBox) {
    ShortReadFiles shortFs;
    // The program has to be put here as well, because setFiles swaps the whole file system and not
    // just the log.
    shortFs.put(platform::nativePath("/opt/zor/bin/Orvane.exe"), "program");
    shortFs.put("/data/flight.log", "000000001;a\n000000002;b\n000000003;c\n");
    // Each line is 12 bytes with its line end, so 24 bytes end exactly after the second and the
    // next read fails.
    shortFs.readable = 24;  // the first two lines
    platform::setFiles(&shortFs);
    prompter.openAnswer("/data/flight.log");
    EXPECT_EQ(askAndRun(), zor::toInt(zor::JobResult::FileNotRead));
    // Put back before the ASSERT below can leave the test, since shortFs is a local and would
    // leave a dangling pointer behind.
    platform::setFiles(&fs);
    EXPECT_EQ(sentLines(), (Lines{"000000001;a", "000000002;b"}));
    auto boxes = prompter.boxesSeen();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "File read error!");
    EXPECT_EQ(boxes[0].icon, platform::Icon::Error);
}

TEST_F(Replay, ABreakStopsBeforeTheNextByte) {
    std::string content;
    for (int i = 1; i <= 50; ++i) content += "00000000" + std::to_string(i % 10) + ";line\n";
    // The request is raised from a timer while the job is running, once the viewer has counted
    // three lines.
    every(1, [this] {
        if (sim->counts().lines >= 3) testJob().cancelRequested = 1;
    });
    EXPECT_EQ(replay(content), zor::toInt(zor::JobResult::Stopped));
    size_t sent = sentLines().size();
    EXPECT_GE(sent, 3u);
    // One more line may go out between the third being counted and the job seeing the request; the
    // other 46 must not.
    EXPECT_LE(sent, 4u);
    testJob().cancelRequested = 0;
}

TEST_F(Replay, ReadsThroughABufferNotTheWholeFile) {
    // Far more than the read buffer: every line still arrives, in order.
    std::string content;
    Lines expect;
    // Stamps start at 1, so the base is 0 and each line is expected back unchanged, without its
    // line end.
    for (int i = 1; i <= 4000; ++i) {
        char line[64];
        snprintf(line, sizeof line, "%09d;4200100017;1;%d.%d", i, i / 10, i % 10);
        content += line;
        content += "\r\n";
        expect.push_back(line);
    }
    // Guards the test itself: if the buffer grew past this content, one read would do and no line
    // would straddle a refill.
    ASSERT_GT(content.size(), REPLAY_READ_BUFFER);
    EXPECT_EQ(replay(content), 0);
    EXPECT_EQ(sentLines(), expect);
}

}  // namespace

namespace {

// Here the request is already there when the job starts, so not even the first line is sent,
// unlike a break that comes during the replay.
TEST_F(Replay, AStopRequestEndsItPartWayAsStopped) {
    testJob().cancelRequested = 1;
    EXPECT_EQ(replay("000000001;a\n000000002;b\n"), zor::toInt(zor::JobResult::Stopped));
    testJob().cancelRequested = 0;
    EXPECT_TRUE(sentLines().empty());
}

}  // namespace
