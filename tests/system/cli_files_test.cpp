// SPDX-License-Identifier: GPL-3.0-or-later
// zor-read-cli as a program that writes files and lives in a shell: the
// flight files of `convert` written as `download -o` writes a .wav (links,
// FIFOs, devices, read-only files, long names, several outputs together),
// a pipe that closes, Ctrl-C and SIGTERM while a file is converted, the
// progress line on a terminal, --version and --help. Everything runs in a
// folder of the test's own; no unit or viewer is needed.
#include "child_process.h"
#include "frontends/cli/exit_codes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <thread>

namespace {

using systest::Child;
using systest::TempDir;
namespace fs = std::filesystem;

const std::string CLI = systest::buildPath("zor-read-cli");

// A .log file of n messages of one device (a voltage), and when gps is set
// a second device with positions.
std::string logOf(size_t n, bool gps) {
    std::string log = "000000000;4200100017;1;Voltage;V\r\n";
    if (gps) log += "000000000;4301000003;1;Latitude;\r\n000000000;4301000003;2;Longitude;\r\n";
    char line[96];
    for (size_t i = 1; i <= n; ++i) {
        snprintf(line, sizeof line, "%09zu;4200100017;1;12.%02zu;7;\r\n", i * 10, i % 100);
        log += line;
        if (gps) {
            snprintf(line, sizeof line, "%09zu;4301000003;1;48.%07zu;2;11.%07zu\r\n", i * 10, 1374300 + i % 1000,
                     5754900 + i % 1000);
            log += line;
        }
    }
    return log;
}

// A device to write to: as the superuser, who may replace anything, a node of
// our own in folder (so that a program that replaces it harms nothing);
// otherwise the system's, which a program cannot replace.
std::string device(const std::string& folder, const char* name, unsigned minor) {
    if (geteuid() != 0) return std::string("/dev/") + name;
    const std::string path = folder + "/" + name;
    return mknod(path.c_str(), S_IFCHR | 0666, makedev(1, minor)) == 0 ? path : std::string();
}

std::vector<std::string> partFiles(const std::string& folder) {
    std::vector<std::string> parts;
    for (const auto& e : fs::directory_iterator(folder))
        if (e.path().filename().string().find(".part") != std::string::npos) parts.push_back(e.path().string());
    return parts;
}

class CliFiles : public ::testing::Test {
protected:
    void SetUp() override {
        fs::copy_file(CLI, dir / "zor-read-cli");
        fs::permissions(dir / "zor-read-cli", fs::perms::owner_all);
        fs::create_directory(dir / "tmp");
        systest::writeFile(dir / "a.log", logOf(3, false));
        systest::writeFile(dir / "gps.log", logOf(20, true));
    }
    // The command line run in the folder (TMPDIR its tmp/), as sh sees it.
    std::string command(const std::vector<std::string>& args, const std::string& env = "") {
        std::string cmd = "cd '" + dir.path() + "' && TMPDIR='" + (dir / "tmp") + "' " + env + " exec ./zor-read-cli";
        for (const auto& a : args) cmd += " '" + a + "'";
        return cmd;
    }
    bool start(Child& c, const std::vector<std::string>& args, Child::Err err = Child::Err::Merge) {
        return c.start({"/bin/sh", "-c", command(args)}, err);
    }
    int cli(const std::vector<std::string>& args, std::string& output) {
        Child c;
        if (!start(c, args)) return -1;
        int rc = c.wait(60000);
        output = c.rest();
        return rc;
    }
    TempDir dir;
};

TEST_F(CliFiles, AnOutputThatNamesTheInputOrAnotherOutputIsAUsageError) {
    fs::create_symlink("a.log", dir / "link.log");
    fs::create_hard_link(dir / "a.log", dir / "hard.log");
    const std::string log = systest::readFile(dir / "a.log");
    struct Case {
        std::vector<std::string> args;
        const char* says;
    };
    const Case cases[] = {
        {{"--csv", "a.log"}, "a.log is the input file a.log"},
        {{"--gpx", "./a.log"}, "./a.log is the input file a.log"},
        {{"--kml", "link.log"}, "link.log is the input file a.log"},
        {{"--csv", "hard.log"}, "hard.log is the input file a.log"},
        {{"--csv", "x", "--gpx", "x"}, "x is asked for twice"},
        {{"--csv", "x", "--kml", "./x"}, "x and ./x are the same file"},
        // An option is never a file name: "./-name" names such a file.
        {{"--kml", "--csv"}, "--kml needs one FILE"},
        {{"--csv", "-x"}, "--csv needs one FILE"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"convert", "a.log"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        std::string out;
        EXPECT_EQ(cli(args, out), cli::toInt(cli::ExitCode::Usage)) << c.says << "\n" << out;
        EXPECT_NE(out.find(c.says), std::string::npos) << out;
        EXPECT_EQ(systest::readFile(dir / "a.log"), log) << c.says;
        for (const char* made : {"x", "--csv", "-x"}) EXPECT_FALSE(fs::exists(dir / made)) << c.says;
        EXPECT_TRUE(fs::is_symlink(dir / "link.log"));
    }
    EXPECT_TRUE(partFiles(dir.path()).empty());
}

TEST_F(CliFiles, FlightFilesAreWrittenAsADownloadedWavIs) {
    std::string out;
    ASSERT_EQ(cli({"convert", "a.log", "--csv", "expected.csv"}, out), 0) << out;
    const std::string csv = systest::readFile(dir / "expected.csv");
    ASSERT_NE(csv.find("12.03"), std::string::npos);
    // A CSV alone has no track points to count.
    EXPECT_EQ(out.find("track points"), std::string::npos) << out;

    // A symbolic link stays; the file it leads to is replaced.
    systest::writeFile(dir / "real.csv", "old");
    fs::create_symlink("real.csv", dir / "link.csv");
    EXPECT_EQ(cli({"convert", "a.log", "--csv", "link.csv"}, out), 0) << out;
    EXPECT_TRUE(fs::is_symlink(dir / "link.csv"));
    EXPECT_EQ(systest::readFile(dir / "real.csv"), csv);

    // An existing file keeps its permissions; a read-only one is refused and kept.
    systest::writeFile(dir / "mine.csv", "old");
    fs::permissions(dir / "mine.csv", fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(cli({"convert", "a.log", "--csv", "mine.csv"}, out), 0) << out;
    EXPECT_EQ(systest::readFile(dir / "mine.csv"), csv);
    EXPECT_EQ(fs::status(dir / "mine.csv").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    systest::writeFile(dir / "kept.csv", "old");
    const fs::perms readOnly = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
    fs::permissions(dir / "kept.csv", readOnly);
    EXPECT_EQ(cli({"convert", "a.log", "--csv", "kept.csv"}, out), cli::toInt(cli::ExitCode::FileError)) << out;
    EXPECT_NE(out.find("unable to write file kept.csv: the file is read-only"), std::string::npos) << out;
    EXPECT_EQ(systest::readFile(dir / "kept.csv"), "old");
    EXPECT_EQ(fs::status(dir / "kept.csv").permissions() & fs::perms::all, readOnly);

    // A FIFO is written in place and stays a FIFO.
    ASSERT_EQ(mkfifo((dir / "pipe.csv").c_str(), 0600), 0);
    const int fifo = open((dir / "pipe.csv").c_str(), O_RDONLY | O_NONBLOCK);  // a reader that never waits
    ASSERT_GE(fifo, 0);
    EXPECT_EQ(cli({"convert", "a.log", "--csv", "pipe.csv"}, out), 0) << out;
    std::string fromFifo;
    char b[4096];
    for (ssize_t n; (n = read(fifo, b, sizeof b)) > 0;) fromFifo.append(b, static_cast<size_t>(n));
    close(fifo);
    EXPECT_EQ(fromFifo, csv);
    EXPECT_TRUE(fs::is_fifo(dir / "pipe.csv"));

    // A device is written in place, never replaced (also for the superuser).
    fs::create_directory(dir / "dev");
    const std::string null = device(dir / "dev", "null", 3);
    ASSERT_FALSE(null.empty());
    EXPECT_EQ(cli({"convert", "a.log", "--csv", null}, out), 0) << out;
    EXPECT_TRUE(fs::is_character_file(null));

    // Names the file system takes are taken: the part file's name is
    // shortened, not the file's.
    for (size_t length : {251u, 255u}) {
        const std::string name = std::string(length - 4, 'n') + ".csv";
        EXPECT_EQ(cli({"convert", "a.log", "--csv", name}, out), 0) << length << out;
        EXPECT_EQ(systest::readFile(dir / name), csv) << length;
    }
    // A folder that is not there: the reason, before anything is read.
    EXPECT_EQ(cli({"convert", "a.log", "--csv", "no/such/f.csv"}, out), cli::toInt(cli::ExitCode::FileError));
    EXPECT_NE(out.find("unable to write file no/such/f.csv: No such file or directory"), std::string::npos) << out;
    EXPECT_TRUE(partFiles(dir.path()).empty());
    EXPECT_TRUE(fs::is_empty(dir / "tmp"));
}

TEST_F(CliFiles, SeveralOutputsArePutInPlaceAllOrNone) {
    // The GPX cannot be written (a full device): the old CSV stays as it was.
    systest::writeFile(dir / "out.csv", "old");
    fs::create_directory(dir / "dev");
    const std::string full = device(dir / "dev", "full", 7);
    ASSERT_FALSE(full.empty());
    std::string out;
    EXPECT_EQ(cli({"convert", "gps.log", "--csv", "out.csv", "--gpx", full}, out),
              cli::toInt(cli::ExitCode::FileError))
        << out;
    EXPECT_NE(out.find(full + ": No space left on device"), std::string::npos) << out;
    EXPECT_TRUE(fs::is_character_file(full));
    EXPECT_EQ(systest::readFile(dir / "out.csv"), "old");
    // A KML whose folder is missing is found before the input is read.
    EXPECT_EQ(cli({"convert", "gps.log", "--csv", "out.csv", "--kml", "none/t.kml"}, out),
              cli::toInt(cli::ExitCode::FileError));
    EXPECT_NE(out.find("none/t.kml: No such file or directory"), std::string::npos) << out;
    EXPECT_EQ(systest::readFile(dir / "out.csv"), "old");
    // All of them when each can be written.
    EXPECT_EQ(cli({"convert", "gps.log", "--csv", "out.csv", "--gpx", "t.gpx", "--kml", "t.kml"}, out), 0) << out;
    EXPECT_NE(systest::readFile(dir / "out.csv"), "old");
    EXPECT_NE(out.find("20 track points"), std::string::npos) << out;
    EXPECT_TRUE(fs::exists(dir / "t.gpx") && fs::exists(dir / "t.kml"));
    EXPECT_TRUE(partFiles(dir.path()).empty());
    EXPECT_TRUE(fs::is_empty(dir / "tmp"));
}

TEST_F(CliFiles, CsvIntoAPipeThatClosesEndsAsAPipelineProgramDoes) {
    systest::writeFile(dir / "big.log", logOf(300000, false));  // 9 MB of CSV, more than a pipe holds
    Child c;
    ASSERT_TRUE(start(c, {"convert", "big.log", "--csv", "-"}, Child::Err::Capture));
    EXPECT_EQ(c.readLine(60000), "time_s,time_ms,Voltage [V]\r");
    c.closeOutput();  // `| head -1`
    c.wait(60000);
    EXPECT_EQ(c.endedBySignal(), SIGPIPE) << c.errors();
    EXPECT_TRUE(fs::is_empty(dir / "tmp")) << "the CSV waiting for standard output is left behind";
    EXPECT_TRUE(c.errors().empty()) << c.errors();
}

TEST_F(CliFiles, ConvertStopsAtTheFirstSignalAndLeavesNothing) {
    systest::writeFile(dir / "big.log", logOf(1000000, true));  // 65 MB
    struct Case {
        const char* what;
        std::vector<int> signals;
        int code;
        bool atOnce;  // the second signal ends the program in its handler
    };
    const Case cases[] = {
        {"Ctrl-C", {SIGINT}, 130, false},
        {"SIGTERM", {SIGTERM}, 143, false},
        // Whichever of the two the handler takes as the second ends the program.
        {"Ctrl-C, then SIGTERM at once", {SIGINT, SIGTERM}, 0, true},
    };
    for (const Case& c : cases) {
        Child prog;
        ASSERT_TRUE(start(prog, {"convert", "big.log", "--csv", "out.csv", "--gpx", "out.gpx"}));
        // Reading once its part files are there.
        for (int i = 0; i < 2000 && partFiles(dir.path()).size() < 2; ++i) usleep(2000);
        ASSERT_EQ(partFiles(dir.path()).size(), 2u) << c.what;
        const auto t0 = std::chrono::steady_clock::now();
        for (int sig : c.signals) prog.signal(sig);
        const int code = prog.wait(10000);
        if (c.code) {
            EXPECT_EQ(code, c.code) << c.what << ": " << prog.rest();
        } else {
            EXPECT_TRUE(code == 130 || code == 143) << c.what << ": " << code;
        }
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
        EXPECT_LT(ms, 1000) << c.what;
        EXPECT_EQ(prog.endedBySignal(), 0) << c.what;
        if (!c.atOnce) {
            EXPECT_NE(prog.rest().find("zor-read-cli: interrupted"), std::string::npos) << prog.rest();
        }
        EXPECT_EQ(prog.rest().find("wrote"), std::string::npos) << c.what << ": " << prog.rest();
        EXPECT_FALSE(fs::exists(dir / "out.csv")) << c.what;
        EXPECT_FALSE(fs::exists(dir / "out.gpx")) << c.what;
        EXPECT_TRUE(partFiles(dir.path()).empty()) << c.what;
        EXPECT_TRUE(fs::is_empty(dir / "tmp")) << c.what;
    }
}

// Standard error on a pseudo-terminal of the given width and TERM.
class Terminal {
public:
    explicit Terminal(unsigned short columns) {
        master_ = posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
        struct winsize ws {};
        ws.ws_col = columns;
        ws.ws_row = 24;
        ioctl(master_, TIOCSWINSZ, &ws);
        slave_ = ptsname(master_);
        // Kept open here, so that what the program wrote stays readable after it ended.
        slaveFd_ = open(slave_.c_str(), O_RDWR | O_NOCTTY);
    }
    ~Terminal() {
        if (slaveFd_ >= 0) close(slaveFd_);
        if (master_ >= 0) close(master_);
    }
    const std::string& slave() const { return slave_; }
    std::string drain() {
        std::string all;
        char b[4096];
        for (;;) {
            pollfd p{master_, POLLIN, 0};
            if (poll(&p, 1, 100) <= 0) break;
            ssize_t n = read(master_, b, sizeof b);
            if (n <= 0) break;
            all.append(b, static_cast<size_t>(n));
        }
        return all;
    }

private:
    int master_ = -1, slaveFd_ = -1;
    std::string slave_;
};

TEST_F(CliFiles, ConvertShowsItsProgressLineOnATerminal) {
    systest::writeFile(dir / "big.log", logOf(400000, true));
    struct Case {
        const char* term;
        unsigned short columns;
        bool escapes;
    };
    const Case cases[] = {{"xterm", 80, true}, {"dumb", 80, false}, {"xterm", 1, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.term) + " " + std::to_string(c.columns));
        Terminal tty(c.columns);
        ASSERT_FALSE(tty.slave().empty());
        Child prog;
        ASSERT_TRUE(prog.start({"/bin/sh", "-c",
                                command({"convert", "big.log", "--csv", "out.csv"}, std::string("TERM=") + c.term) +
                                    " 2>'" + tty.slave() + "'"}));
        // The terminal is read while the program runs, so that it never waits on a full one.
        std::string screen;
        std::atomic<bool> ended{false};
        std::thread reader([&] {
            while (!ended) screen += tty.drain();
            screen += tty.drain();
        });
        EXPECT_EQ(prog.wait(60000), 0);
        ended = true;
        reader.join();
        EXPECT_NE(screen.find("wrote out.csv"), std::string::npos) << screen;
        // Each drawing starts with a carriage return; the terminal's own
        // "erase to the end" only where TERM says it knows it.
        EXPECT_EQ(screen.find("\x1b[K") != std::string::npos, c.escapes) << screen;
        std::vector<std::string> drawings;
        for (size_t at = screen.find('\r'); at != std::string::npos; at = screen.find('\r', at + 1)) {
            size_t end = screen.find_first_of("\r\n\x1b", at + 1);
            drawings.push_back(screen.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1));
        }
        bool bar = false;
        for (const std::string& d : drawings) {
            EXPECT_LE(d.size(), static_cast<size_t>(c.columns)) << d;
            bar = bar || d.rfind(c.columns == 1 ? "C" : "Convert  [", 0) == 0;
        }
        EXPECT_TRUE(bar) << screen;
    }
}

TEST_F(CliFiles, VersionAndHelp) {
    for (const char* option : {"--version", "-V"}) {
        Child c;
        ASSERT_TRUE(start(c, {option}, Child::Err::Capture));
        EXPECT_EQ(c.wait(10000), 0) << option;
        EXPECT_EQ(c.rest(), std::string("zor-read-cli (ZOR_Read) ") + ZOR_VERSION + "\nLicense GPL-3.0-or-later\n");
    }
    Child help;
    ASSERT_TRUE(start(help, {"--help"}, Child::Err::Capture));
    EXPECT_EQ(help.wait(10000), 0);
    const std::string text = help.rest();
    EXPECT_NE(text.find("-V, --version"), std::string::npos);
    size_t lines = 0;
    for (size_t at = 0, nl; (nl = text.find('\n', at)) != std::string::npos; at = nl + 1, ++lines)
        EXPECT_LE(nl - at, 80u) << text.substr(at, nl - at);
    EXPECT_GT(lines, 20u);
}

}  // namespace
