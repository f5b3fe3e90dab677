// SPDX-License-Identifier: GPL-3.0-or-later
// zor-read-cli against vantrel-sim (a pseudo-terminal) and orvane-sim (UDP on
// loopback): a sound saved as .wav, a recording exported to the viewer and
// replayed from the viewer's .log file, live telemetry in real-time mode, and
// the sound upload. What the programs deliver is compared with what the same
// jobs deliver in this process against the simulated unit and viewer.
#include "frontends/cli/exit_codes.h"
#include "child_process.h"
#include "tests/link_viewer_support.h"

#include "telemetry/log_replay.h"

#include <chrono>
#include <filesystem>
#include <sstream>
#include <thread>

namespace {

using systest::Child;
using systest::TempDir;
using Lines = std::vector<std::string>;

const std::string VANTREL = systest::buildPath("tools/vantrel-sim");
const std::string ORVANE = systest::buildPath("tools/orvane-sim");
const std::string CLI = systest::buildPath("zor-read-cli");

Lines linesOf(const std::string& text) {
    Lines out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) {
        if (!l.empty() && l.back() == '\r') l.pop_back();
        out.push_back(l);
    }
    return out;
}

bool isDescriptor(const std::string& l) { return std::count(l.begin(), l.end(), ';') == 4; }

// Reads the real-time job's lines until its frame count ("progress: N")
// shows a first frame. Any count from 1 up will do: a slow reader sees the
// counts merged, so the line "progress: 1" itself may never come, and the
// count wraps. False when no line came for 20 s or none counted a frame
// within 60 s.
bool firstFrameCame(systest::Child& c) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        const std::string l = c.readLine(20000);
        if (l.empty()) return false;
        // "progress: N", a bare count (a percentage of an earlier step ends in " %").
        const std::string n = l.rfind("progress: ", 0) == 0 ? l.substr(10) : "";
        if (!n.empty() && n.find_first_not_of("0123456789") == std::string::npos && std::stoul(n) > 0) return true;
    }
    return false;
}

// The programs in a folder of their own: the unit on a pseudo-terminal, the
// viewer stand-in on a port the system picks, and the CLI beside its
// settings file, whose ProgramPath starts a second orvane-sim that hands the
// tool's port over to the running one.
class Programs : public LinkViewerFixture {
protected:
    void startUnit(std::vector<std::string> extra = {}) { startUnitIn(unitProc, extra); }
    void startUnitIn(Child& unit, std::vector<std::string> extra) {
        std::vector<std::string> argv = {VANTREL, "--link", dir / "vantrel"};
        argv.insert(argv.end(), extra.begin(), extra.end());
        ASSERT_TRUE(unit.start(argv));
        ASSERT_EQ(unit.readLine(10000).rfind("vantrel-sim: serving on ", 0), 0u);
    }
    void startViewerProgram(Child& viewer, const std::string& out, std::vector<std::string> extra = {}) {
        std::vector<std::string> argv = {ORVANE, "--port", "0", "--quiet", "--out", out};
        argv.insert(argv.end(), extra.begin(), extra.end());
        ASSERT_TRUE(viewer.start(argv));
        uint16_t port = systest::listeningPort(viewer.readLine(5000));
        ASSERT_NE(port, 0);
        const std::string launcher = dir / "start viewer.sh";
        systest::writeFile(launcher,
                           "#!/bin/sh\nexec '" + ORVANE + "' --port " + std::to_string(port) + " --quiet \"$@\"\n", true);
        systest::writeFile(dir / "ZOR_Read.ini", "[Orvane]\nIpAddr=127.0.0.1\nUdpPort=" + std::to_string(port) +
                                                     "\nProgramPath=" + launcher + "\n");
    }
    // Starts the CLI in the folder without waiting for it.
    bool startCli(Child& c, const std::vector<std::string>& args, Child::Err err = Child::Err::Merge) {
        std::string cmd = "cd '" + dir.path() + "' && exec ./zor-read-cli -v --port '" + (dir / "vantrel") + "'";
        for (const auto& a : args) cmd += " '" + a + "'";
        return c.start({"/bin/sh", "-c", cmd}, err);
    }
    // Runs the CLI in the folder; its exit code, with its output in output.
    int cli(const std::vector<std::string>& args, std::string& output, int limitMs = 60000) {
        Child c;
        if (!startCli(c, args)) return -1;
        int rc = c.wait(limitMs);
        output = c.rest();
        return rc;
    }
    void SetUp() override {
        LinkViewerFixture::SetUp();
        std::filesystem::copy_file(CLI, dir / "zor-read-cli");
        std::filesystem::permissions(dir / "zor-read-cli", std::filesystem::perms::owner_all);
    }
    void TearDown() override {
        unitProc.stop(SIGTERM);
        LinkViewerFixture::TearDown();
    }
    TempDir dir;
    Child unitProc;
};

TEST_F(Programs, ExportOfARecordingThenItsReplay) {
    // What the export of recording 2 sends, here against the simulated ends.
    viewerUp();
    update();
    ASSERT_EQ(runBody(TaskDownload, CAT_TELEMETRY, 1), 0);
    const Lines expected = sentLines();
    ASSERT_GT(expected.size(), 1000u);

    startUnit();
    Child viewer;
    startViewerProgram(viewer, dir / "received.log");
    std::string out;
    EXPECT_EQ(cli({"export", "2"}, out), 0) << out;
    EXPECT_EQ(viewer.stop(SIGTERM), 0);
    const Lines received = linesOf(systest::readFile(dir / "received.log"));
    EXPECT_EQ(received, expected);
    EXPECT_TRUE(isDescriptor(received.front()));

    // The viewer's file replayed: the same lines again, rebased.
    Child second;
    startViewerProgram(second, dir / "replayed.log");
    EXPECT_EQ(cli({"replay", dir / "received.log"}, out), 0) << out;
    EXPECT_EQ(second.stop(SIGTERM), 0);
    Lines rebased;
    zor::ReplayBase base;
    for (const auto& l : expected) {
        char line[REPLAY_LINE_SIZE];
        snprintf(line, sizeof line, "%s", l.c_str());
        base.rebaseTimestamp(line);
        rebased.push_back(line);
    }
    EXPECT_EQ(linesOf(systest::readFile(dir / "replayed.log")), rebased);

    // An entry that is not there.
    EXPECT_EQ(cli({"export", "9"}, out), cli::toInt(cli::ExitCode::NoSuchEntry));
    EXPECT_NE(out.find("the Telemetry list has 4 entries; there is no entry 9"), std::string::npos) << out;
}

TEST_F(Programs, AnExportToAViewerThatStopsAnsweringFails) {
    // The viewer stays alive but answers only the first lines, then none: the
    // line after them is given up after five attempts, the export stops and
    // the program says so and exits with 6.
    startUnit();
    for (const char* answered : {"1", "40"}) {
        Child viewer;
        startViewerProgram(viewer, dir / "partial.log", {"--answer-lines", answered});
        std::string out;
        EXPECT_EQ(cli({"export", "2"}, out), cli::toInt(cli::ExitCode::ViewerNotReached)) << answered << ": " << out;
        EXPECT_NE(out.find("zor-read-cli: the viewer was not reached; the recording was not exported whole"),
                  std::string::npos)
            << answered << ": " << out;
        viewer.stop(SIGTERM);
        EXPECT_EQ(linesOf(systest::readFile(dir / "partial.log")).size(), std::stoul(answered)) << answered;
        std::filesystem::remove(dir / "partial.log");
    }
}

TEST_F(Programs, CtrlCAndSigtermEndTheProgramWith130And143) {
    // A first signal asks the job to stop and the program ends when it has;
    // a second one, or SIGTERM that the job does not obey within a second,
    // ends it at once.
    startUnit();
    struct Case {
        const char* what;
        std::vector<std::string> viewer;  // orvane-sim's options; empty: no viewer at all
        const char* after;                // the output line after which the signals come
        std::vector<int> signals;
        int code;
    };
    const Case cases[] = {
        {"Ctrl-C in the wait for a viewer that is not there", {}, "status: Starting OV", {SIGINT}, 130},
        {"SIGTERM in the wait for a viewer that is not there", {}, "status: Starting OV", {SIGTERM}, 143},
        {"Ctrl-C twice while the viewer does not answer", {"--answer-lines", "3"}, "status: Export", {SIGINT, SIGINT}, 130},
        {"SIGTERM while the viewer does not answer", {"--answer-lines", "3"}, "status: Export", {SIGTERM}, 143},
    };
    for (const Case& c : cases) {
        Child viewer;
        if (c.viewer.empty())
            systest::writeFile(dir / "ZOR_Read.ini", "[Orvane]\nIpAddr=127.0.0.1\nUdpPort=9\n");
        else
            startViewerProgram(viewer, dir / "stuck.log", c.viewer);
        Child prog;
        ASSERT_TRUE(startCli(prog, {"export", "2"})) << c.what;
        std::string line;
        do line = prog.readLine(20000);
        while (!line.empty() && line.find(c.after) == std::string::npos);
        ASSERT_FALSE(line.empty()) << c.what << ": " << prog.rest();
        const auto t0 = std::chrono::steady_clock::now();
        for (int sig : c.signals) {
            prog.signal(sig);
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        }
        EXPECT_EQ(prog.wait(5000), c.code) << c.what << ": " << prog.rest();
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
        EXPECT_LT(ms, 1800) << c.what;
        if (!c.viewer.empty()) viewer.stop(SIGTERM);
    }
}

TEST_F(Programs, SoundsAsWavFiles) {
    startUnit();
    const auto& sounds = vantrel::demoCard().content.areas[CAT_SOUND].current;
    auto wavOf = [](const std::vector<uint8_t>& item) {
        uint8_t h[WAV_HEADER_SIZE];
        buildWavHeader(h, static_cast<uint32_t>(item.size()));
        return std::string(reinterpret_cast<char*>(h), WAV_HEADER_SIZE) + std::string(item.begin(), item.end());
    };
    std::string out;
    EXPECT_EQ(cli({"download", "sound", "1", "-o", "a.wav"}, out), 0) << out;
    EXPECT_EQ(systest::readFile(dir / "a.wav"), wavOf(sounds[0].bytes));
    // Without -o: the offered name, in the current folder.
    EXPECT_EQ(cli({"download", "sound", "2"}, out), 0) << out;
    EXPECT_EQ(systest::readFile(dir / (sounds[1].name + ".wav")), wavOf(sounds[1].bytes));
    // "-o -": the .wav alone on the standard output (the rest goes to standard error).
    {
        Child c;
        ASSERT_TRUE(startCli(c, {"download", "sound", "3", "-o", "-"}, Child::Err::Capture));
        EXPECT_EQ(c.wait(60000), 0);
        EXPECT_EQ(c.rest(), wavOf(sounds[2].bytes));
        EXPECT_FALSE(std::filesystem::exists(dir / "-"));
    }
    // A file that cannot be written: said so, and a non-zero result.
    EXPECT_EQ(cli({"download", "sound", "1", "-o", "no/such/folder/a.wav"}, out), cli::toInt(cli::ExitCode::FileError));
    EXPECT_NE(out.find("[error] Error: Unable to write file no/such/folder/a.wav"), std::string::npos) << out;
    EXPECT_EQ(cli({"download", "sound", "x"}, out), 2);
    EXPECT_NE(out.find("usage: zor-read-cli download"), std::string::npos) << out;
}

TEST_F(Programs, RealTimeDeliversLiveLines) {
    startUnit({"--live-speed", "2"});
    Child viewer;
    startViewerProgram(viewer, dir / "live.log");
    std::string out;
    EXPECT_EQ(cli({"realtime", "--seconds", "2"}, out), 0) << out;
    EXPECT_EQ(viewer.stop(SIGTERM), 0);
    const Lines live = linesOf(systest::readFile(dir / "live.log"));
    ASSERT_FALSE(live.empty());
    size_t descriptors = 0;
    while (descriptors < live.size() && isDescriptor(live[descriptors])) ++descriptors;
    EXPECT_GE(descriptors, 20u);  // the labels first
    EXPECT_GE(live.size() - descriptors, 30u);
    for (size_t i = descriptors; i < live.size(); ++i) EXPECT_GE(std::count(live[i].begin(), live[i].end(), ';'), 1);
}

TEST_F(Programs, UploadAppendsToFileCopy) {
    systest::writeFile(dir / "sound.raw", std::string(1000, '\x55'));
    std::string out;
    EXPECT_EQ(cli({"upload", dir / "sound.raw"}, out), 0) << out;
    EXPECT_EQ(cli({"upload", dir / "sound.raw"}, out), 0) << out;
    EXPECT_EQ(systest::readFile(dir / "FileCopy.bin"), std::string(2000, '\x55'));
    EXPECT_EQ(cli({"upload", dir / "missing.raw"}, out), cli::toInt(cli::ExitCode::FileError));
    EXPECT_NE(out.find("Unable open file"), std::string::npos) << out;
}

// What a script learns from the exit code when the unit or the adapter fails:
// never 0, and one line on standard error that says what went wrong.
TEST_F(Programs, ExitCodesWhenTheUnitFailsOrTheAdapterIsMissing) {
    const std::vector<std::vector<std::string>> commands = {
        {"info"}, {"update"}, {"list", "telemetry"}, {"export", "1"}, {"download", "sound", "1"}};
    std::string out;
    // No unit started: the port named on the command line does not exist.
    for (const auto& c : commands) {
        EXPECT_EQ(cli(c, out), cli::toInt(cli::ExitCode::AdapterNotOpened)) << c[0] << out;
        EXPECT_NE(out.find("zor-read-cli: the adapter was not opened."), std::string::npos) << out;
        EXPECT_NE(out.find("No such file or directory"), std::string::npos) << out;
        EXPECT_NE(out.find("dialout"), std::string::npos) << out;
    }
    struct Case {
        const char* mode;
        const char* line;
        size_t commands;  // how many of the commands above
    };
    const Case cases[] = {
        {"silent", "zor-read-cli: the unit did not answer", commands.size()},
        // Replies that never complete in time: what a retry happens to catch
        // of a late reply decides how far an update gets, so only the
        // information block (asked once) is asked.
        {"trickle-long", "zor-read-cli: no complete reply from the unit within 2000 ms", 1},
    };
    for (const Case& m : cases) {
        Child unit;
        ASSERT_TRUE(unit.start({VANTREL, "--link", dir / "vantrel", "--fail", m.mode}));
        ASSERT_EQ(unit.readLine(10000).rfind("vantrel-sim: serving on ", 0), 0u);
        for (size_t i = 0; i < m.commands; ++i) {
            const auto& c = commands[i];
            EXPECT_EQ(cli(c, out), cli::toInt(cli::ExitCode::UnitNotAnswering)) << m.mode << " " << c[0] << out;
            EXPECT_NE(out.find(m.line), std::string::npos) << m.mode << " " << c[0] << out;
            EXPECT_EQ(out.find("TELEMETRY"), std::string::npos) << out;  // no catalogue printed
        }
        EXPECT_EQ(unit.stop(SIGTERM), 0);
    }
}

// A unit that spoils the first copy of every request loses the information
// block (it is asked once) but answers every repeated request: the lists and
// the items are read as from a faultless unit, and the exit code is 0.
TEST_F(Programs, AUnitThatSpoilsTheFirstCopyOfEachRequestIsReadWhole) {
    const auto& sounds = vantrel::demoCard().content.areas[CAT_SOUND].current;
    auto runCli = [this](const std::vector<std::string>& args, std::string& out, std::string& err) {
        Child c;
        if (!startCli(c, args, Child::Err::Capture)) return -1;
        int rc = c.wait(60000);
        out = c.rest(), err = c.errors();
        return rc;
    };
    std::string fine, out, err;
    {
        Child unit;
        startUnitIn(unit, {});
        ASSERT_EQ(runCli({"list", "sound"}, fine, err), 0) << err;
        EXPECT_EQ(unit.stop(SIGTERM), 0);
    }
    ASSERT_GE(linesOf(fine).size(), sounds.size());
    const std::vector<std::vector<std::string>> faults = {
        {"--fail", "drop-first", "--rate", "1"},
        {"--fail", "flip", "--rate", "1", "--first-copy"},
        {"--fail", "wrong-seq", "--rate", "1", "--first-copy"},
    };
    for (const auto& fault : faults) {
        SCOPED_TRACE(fault[1]);
        Child unit;
        startUnitIn(unit, fault);
        EXPECT_EQ(runCli({"list", "sound"}, out, err), 0) << err;
        EXPECT_EQ(out, fine);
        EXPECT_NE(err.find("InfoBlockLen=0"), std::string::npos) << err;  // the block was lost indeed
        std::filesystem::remove(dir / "a.wav");
        EXPECT_EQ(runCli({"download", "sound", "1", "-o", "a.wav"}, out, err), 0) << err;
        EXPECT_TRUE(systest::readFile(dir / "a.wav").substr(WAV_HEADER_SIZE) ==
                    std::string(sounds[0].bytes.begin(), sounds[0].bytes.end()));
        EXPECT_EQ(unit.stop(SIGTERM), 0);
    }
}

// A card whose area cannot be read (no current FAT copy named): the areas
// before it serve their commands; a command that needs that area or a later
// part of the card says which and exits 4, and writes nothing.
TEST_F(Programs, ACardWithAnUnreadableAreaServesTheAreasThatWereRead) {
    const auto& content = vantrel::demoCard().content;
    const std::string sound1(content.areas[CAT_SOUND].current[0].bytes.begin(), content.areas[CAT_SOUND].current[0].bytes.end());
    struct Case {
        int bad;  // the area whose current copy is 0
        std::vector<std::string> args;
        int rc;
        const char* says;  // on standard error
    };
    const int unreadable = cli::toInt(cli::ExitCode::CardUnreadable);
    const Case cases[] = {
        {CAT_CONFIG, {"download", "sound", "1", "-o", "a.wav"}, 0, "Saved a.wav"},
        {CAT_CONFIG, {"list", "profile"}, 0, "Read the card"},
        {CAT_CONFIG, {"list", "config"}, unreadable, "zor-read-cli: the card's Config area could not be read"},
        {CAT_CONFIG, {"update"}, unreadable, "zor-read-cli: the card's Telemetry area was not read: the Config area before it could not be read"},
        {CAT_CONFIG, {"list", "mx"}, unreadable, "zor-read-cli: the card's device table was not read: the Config area before it could not be read"},
        {CAT_SOUND, {"list", "profile"}, 0, "Read the card"},
        {CAT_SOUND, {"download", "sound", "1", "-o", "a.wav"}, unreadable, "zor-read-cli: the card's Sound area could not be read"},
    };
    int served = -1;
    std::unique_ptr<Child> unit;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " with area " + std::to_string(c.bad) + " unreadable");
        if (served != c.bad) {
            if (unit) {
                EXPECT_EQ(unit->stop(SIGTERM), 0);
            }
            vantrel::CardImage card = vantrel::demoCard().image;
            card.secTab2[c.bad] = 0;
            const std::vector<uint8_t> file = vantrel::serializeCard(card);
            systest::writeFile(dir / "card.bin", std::string(file.begin(), file.end()));
            unit = std::make_unique<Child>();
            startUnitIn(*unit, {"--card", dir / "card.bin"});
            served = c.bad;
        }
        std::filesystem::remove(dir / "a.wav");
        Child run;
        ASSERT_TRUE(startCli(run, c.args, Child::Err::Capture));
        EXPECT_EQ(run.wait(60000), c.rc) << run.errors();
        EXPECT_NE(run.errors().find(c.says), std::string::npos) << run.errors();
        if (c.args[0] == "download") {
            const bool saved = std::filesystem::exists(dir / "a.wav");
            EXPECT_EQ(saved, c.rc == 0);
            EXPECT_TRUE(!saved || systest::readFile(dir / "a.wav").substr(WAV_HEADER_SIZE) == sound1);
        }
        EXPECT_TRUE(c.rc == 0 || run.rest().empty()) << run.rest();  // no list printed
    }
    EXPECT_EQ(unit->stop(SIGTERM), 0);
}

TEST_F(Programs, AnInterruptedRunDoesNotExitZero) {
    startUnit();
    Child viewer;
    startViewerProgram(viewer, dir / "live.log");
    Child c;
    ASSERT_TRUE(c.start({"/bin/sh", "-c",
                         "cd '" + dir.path() + "' && exec ./zor-read-cli -v --port '" + (dir / "vantrel") + "' realtime"},
                        systest::Child::Err::Merge));
    // Running once the viewer has answered and the unit's first frame came.
    ASSERT_TRUE(firstFrameCame(c)) << "no first frame";
    EXPECT_EQ(c.stop(SIGINT), cli::toInt(cli::ExitCode::Interrupted));
    EXPECT_NE(c.rest().find("zor-read-cli: interrupted"), std::string::npos) << c.rest();
    EXPECT_EQ(viewer.stop(SIGTERM), 0);
}

// SIGTERM is taken like Ctrl-C: the job stops, the files are put in place,
// the summary is printed and the program exits with 143 itself; a program
// that let the signal kill it would show the same 143 to a shell.
TEST_F(Programs, SigtermStopsRealTimeCleanlyAndExits143) {
    startUnit();
    Child c;
    ASSERT_TRUE(startCli(c, {"--no-udp", "realtime", "--csv", "live.csv"}));
    ASSERT_TRUE(firstFrameCame(c)) << "no first frame";
    c.signal(SIGTERM);
    EXPECT_EQ(c.wait(5000), cli::toInt(cli::ExitCode::Terminated)) << c.rest();
    EXPECT_EQ(c.endedBySignal(), 0) << "ended by the signal, not by the program";
    EXPECT_NE(c.rest().find("wrote live.csv"), std::string::npos) << c.rest();
    EXPECT_NE(c.rest().find("data messages"), std::string::npos) << c.rest();
    EXPECT_NE(c.rest().find("zor-read-cli: interrupted"), std::string::npos) << c.rest();
    EXPECT_NE(systest::readFile(dir / "live.csv").find("time_s,time_ms"), std::string::npos);
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
        EXPECT_EQ(e.path().string().find(".part"), std::string::npos) << e.path();
}

TEST_F(Programs, FlightFileExitCodes) {
    // A recording with values but no GPS position.
    systest::writeFile(dir / "nogps.log", "000000000;4200100017;1;Voltage;V\r\n000000000;4200100017;1;12.50;7;\r\n");
    // 600 parameters with one value each: 88 past the limit.
    std::string wide;
    for (int i = 0; i < 600; ++i)
        wide += "0000010" + std::to_string(100 + i % 100) + ";420010000" + std::to_string(1 + i / 200) + ";" +
                std::to_string(1 + i % 200) + ";1.5\r\n";
    systest::writeFile(dir / "wide.log", wide);
    struct Case {
        std::vector<std::string> args;
        cli::ExitCode code;
        const char* line;
    };
    const Case cases[] = {
        {{"convert", "nogps.log", "--csv", "out.csv"}, cli::ExitCode::Done, nullptr},
        {{"convert", "nogps.log", "--gpx", "out.gpx"}, cli::ExitCode::NoPositions, "no GPS positions in this recording"},
        {{"convert", "nogps.log", "--csv", "b.csv", "--kml", "b.kml"}, cli::ExitCode::Done,
         "no GPS positions in this recording"},
        {{"convert", "missing.log", "--csv", "out.csv"}, cli::ExitCode::FileError, "zor-read-cli: unable to open file"},
        {{"convert", "nogps.log", "--csv", "no/such/folder.csv"}, cli::ExitCode::FileError,
         "zor-read-cli: unable to write file"},
        {{"convert", "wide.log", "--csv", "wide.csv"}, cli::ExitCode::Done,
         "more than 512 parameters: 88 values of the parameters past them are in no file"},
    };
    std::string out;
    for (const Case& c : cases) {
        EXPECT_EQ(cli(c.args, out), cli::toInt(c.code)) << c.args[1] << " " << c.args[3] << "\n" << out;
        if (c.line) {
            EXPECT_NE(out.find(c.line), std::string::npos) << out;
        }
    }
}

}  // namespace
