// SPDX-License-Identifier: GPL-3.0-or-later
// The programs themselves: orvane-sim on its own and handing over to a
// running instance, the real launcher, and zor-read-cli replaying a file to
// orvane-sim through its settings and the viewer launch.
#include "child_process.h"
#include "frontends/cli/exit_codes.h"
#include "orvane/orvane.h"
#include "platform/interrupts.h"
#include "platform/process.h"
#include "platform/udp.h"

#include <gtest/gtest.h>

#include <cctype>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

using systest::Child;
using systest::TempDir;

const std::string SIM = systest::buildPath("tools/orvane-sim");
const std::string CLI = systest::buildPath("zor-read-cli");

// Starts orvane-sim on a port that the system picks; returns the port.
uint16_t startSim(Child& sim, std::vector<std::string> extra) {
    std::vector<std::string> argv = {SIM, "--port", "0", "--quiet"};
    argv.insert(argv.end(), extra.begin(), extra.end());
    if (!sim.start(argv)) return 0;
    return systest::listeningPort(sim.readLine(5000));
}

// Waits up to limitMs of real time for one datagram on sock.
std::string receive(platform::UdpSocket& sock, int limitMs, platform::UdpAddress& from) {
    char buf[2048];
    for (int waited = 0; waited < limitMs; waited += 50) {
        int err = 0;
        long n = sock.receiveFrom(buf, sizeof buf, from, err);
        if (n > 0) return std::string(buf, static_cast<size_t>(n));
        sock.waitReadable(50);
    }
    return "";
}

TEST(OrvaneSimProgram, AnswersAndPrintsItsCountsOnExit) {
    Child sim;
    uint16_t port = startSim(sim, {});
    ASSERT_NE(port, 0);
    std::unique_ptr<platform::UdpSocket> tool;
    ASSERT_EQ(platform::realNetwork().open({platform::IPV4_LOOPBACK, 0}, tool), platform::UdpOpenResult::Ok);
    const std::string good = ">1SF0001,T;000012345;4200100017;1;12.5;2;-3;$4507";
    const std::string sends[] = {good, good, ">1SF0002,T;x;$0000"};
    for (const auto& s : sends) tool->sendTo(s.data(), s.size(), {platform::IPV4_LOOPBACK, port});
    platform::UdpAddress from;
    EXPECT_EQ(receive(*tool, 3000, from), orvane::ackDatagram(1));
    EXPECT_EQ(receive(*tool, 3000, from), orvane::ackDatagram(1));
    EXPECT_EQ(from.port, port);
    EXPECT_EQ(sim.stop(SIGTERM), 0);
    EXPECT_NE(sim.rest().find("orvane-sim: envelopes good=2 bad=1 repeated=1, lines recorded=1"), std::string::npos)
        << sim.rest();
}

TEST(OrvaneSimProgram, ASecondInstanceHandsOverAndEnds) {
    Child first;
    uint16_t port = startSim(first, {});
    ASSERT_NE(port, 0);
    std::unique_ptr<platform::UdpSocket> tool;
    ASSERT_EQ(platform::realNetwork().open({platform::IPV4_LOOPBACK, 0}, tool), platform::UdpOpenResult::Ok);
    Child second;
    ASSERT_TRUE(second.start({SIM, "--port", std::to_string(port), "-J",
                              "--QAlive=127.0.0.1:" + std::to_string(tool->localPort())}));
    EXPECT_EQ(second.wait(5000), 0);
    platform::UdpAddress from;
    EXPECT_EQ(receive(*tool, 3000, from), orvane::aliveDatagram());
    EXPECT_EQ(from.port, port) << "the running instance took over";
    EXPECT_EQ(first.stop(SIGINT), 0);
}

TEST(RealLauncher, StartsFromAnArgumentVectorAndLeavesNoChild) {
    TempDir dir;
    // A path that a shell would read as several words and a command.
    const std::string prog = dir / "my \"viewer\"; touch pwned";
    const std::string record = dir / "args.txt";
    systest::writeFile(prog, "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > '" + record + "'\n", true);
    ASSERT_TRUE(platform::realProcesses().start({prog, "-J", "--QAlive=127.0.0.1:4242"}));
    for (int i = 0; i < 200 && systest::readFile(record).empty(); ++i) usleep(10000);
    EXPECT_EQ(systest::readFile(record), "-J\n--QAlive=127.0.0.1:4242\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "pwned"));
    EXPECT_FALSE(std::filesystem::exists("pwned"));
    // The program is not a child of this process: nothing to reap, no zombie.
    int st = 0;
    EXPECT_EQ(waitpid(-1, &st, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
    // What cannot run is reported.
    EXPECT_FALSE(platform::realProcesses().start({dir.path(), "-J"}));  // a folder
    EXPECT_FALSE(platform::realProcesses().start({dir / "missing", "-J"}));
    systest::writeFile(dir / "plain.txt", "not a program");
    EXPECT_FALSE(platform::realProcesses().start({dir / "plain.txt"}));
}

// zor-read-cli in a folder of its own, with its settings file beside it.
class CliInFolder : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::copy_file(CLI, dir / "zor-read-cli");
        std::filesystem::permissions(dir / "zor-read-cli", std::filesystem::perms::owner_all);
    }
    int run(const std::vector<std::string>& args, std::string& output) {
        std::vector<std::string> argv = {dir / "zor-read-cli"};
        argv.insert(argv.end(), args.begin(), args.end());
        Child cli;
        if (!cli.start(argv, systest::Child::Err::Merge)) return -1;
        int rc = cli.wait(60000);
        output = cli.rest();
        return rc;
    }
    TempDir dir;
};

TEST_F(CliInFolder, ReplayPlaysAFileToTheViewerStandIn) {
    Child sim;
    uint16_t port = startSim(sim, {"--out", dir / "received.log"});
    ASSERT_NE(port, 0);
    // The viewer program is a script that starts orvane-sim on the same port:
    // it finds the port taken and hands the tool's port to the running one.
    const std::string launcher = dir / "start viewer.sh";
    systest::writeFile(launcher, "#!/bin/sh\nexec '" + SIM + "' --port " + std::to_string(port) + " --quiet \"$@\"\n",
                       true);
    systest::writeFile(dir / "ZOR_Read.ini",
                       "[Orvane]\nIpAddr=127.0.0.1\nUdpPort=" + std::to_string(port) + "\nProgramPath=" + launcher + "\n");
    systest::writeFile(dir / "flight.log",
                       "000000000;4200100017;1;Voltage;V\r\n"
                       "000050000;4200100017;1;12.5\r\n"
                       "\r\n"
                       "000050250;4200100017;1;12.6\n"
                       "000050500;4200100017;1;12.7\r\n"
                       "000050750;4200100017;1;12.8");  // no line end: not sent
    std::string out;
    EXPECT_EQ(run({"--quiet", "replay", dir / "flight.log"}, out), 0) << out;
    EXPECT_EQ(sim.stop(SIGTERM), 0);
    EXPECT_EQ(systest::readFile(dir / "received.log"),
              "000000000;4200100017;1;Voltage;V\r\n"
              "000000001;4200100017;1;12.5\r\n"
              "000000251;4200100017;1;12.6\r\n"
              "000000501;4200100017;1;12.7\r\n");
    EXPECT_NE(sim.rest().find("lines recorded=4"), std::string::npos) << sim.rest();
}

TEST_F(CliInFolder, ViewerStartsTheProgramWithTheToolsPort) {
    const std::string prog = dir / "Orvane's viewer";
    const std::string record = dir / "args.txt";
    systest::writeFile(prog, "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > '" + record + "'\n", true);
    systest::writeFile(dir / "ZOR_Read.ini", "[Orvane]\nProgramPath=" + prog + "\n");
    std::string out;
    EXPECT_EQ(run({"viewer"}, out), 0) << out;
    for (int i = 0; i < 200 && systest::readFile(record).empty(); ++i) usleep(10000);
    std::string args = systest::readFile(record);
    ASSERT_EQ(args.rfind("-J\n--QAlive=127.0.0.1:", 0), 0u) << args;
    EXPECT_GT(atoi(args.c_str() + strlen("-J\n--QAlive=127.0.0.1:")), 0);

    // A folder is found but cannot run.
    systest::writeFile(dir / "ZOR_Read.ini", "[Orvane]\nProgramPath=" + dir.path() + "\n");
    const int notStarted = cli::toInt(cli::ExitCode::ViewerNotStarted);
    EXPECT_EQ(run({"viewer"}, out), notStarted);
    EXPECT_NE(out.find("Orvane.exe unable to run."), std::string::npos) << out;
    EXPECT_NE(out.find("zor-read-cli: the viewer program was not started\n"), std::string::npos) << out;

    // Nothing there, nothing beside the executable.
    systest::writeFile(dir / "ZOR_Read.ini", "[Orvane]\nProgramPath=" + (dir / "missing") + "\n");
    EXPECT_EQ(run({"-v", "viewer"}, out), notStarted);  // -v: the debug lines too
    EXPECT_NE(out.find("[error] Error: Orvane.exe not found.\n"), std::string::npos) << out;  // the box
    EXPECT_NE(out.find("\nError: Orvane.exe not found.\n"), std::string::npos) << out;          // the debug line
}

// What the command line does not say in full is refused with 2 and a line
// that says what is wrong, before any adapter, viewer or file is touched: a
// script that passes an empty variable or an option after the command must
// not be told "done".
TEST_F(CliInFolder, ACommandLineNotUnderstoodIsAUsageError) {
    systest::writeFile(dir / "ZOR_Read.ini", "[Adapter]\nPort=" + (dir / "no-adapter") + "\n");
    struct Case {
        std::vector<std::string> args;
        const char* says;
    };
    const Case cases[] = {
        {{"replay", ""}, "usage: zor-read-cli replay FILE"},
        {{"info", "--json"}, "usage: zor-read-cli info"},
        {{"update", "extra"}, "usage: zor-read-cli update"},
        {{"test-file", "x"}, "usage: zor-read-cli test-file"},
        {{"info", "--retry"}, "usage: zor-read-cli info"},
        {{"--retry"}, "zor-read-cli: --retry needs a value"},
        {{"info", "--port"}, "usage: zor-read-cli info"},
        {{"--port"}, "zor-read-cli: --port needs a value"},
        {{"--retry", "abc", "info"}, "zor-read-cli: --retry takes a whole number from 0"},
        {{"--retry", "-1", "info"}, "zor-read-cli: --retry takes a whole number from 0"},
        {{"--retry", "99999999999", "info"}, "zor-read-cli: --retry takes a whole number from 0"},
    };
    for (const Case& c : cases) {
        std::string out;
        EXPECT_EQ(run(c.args, out), cli::toInt(cli::ExitCode::Usage)) << c.says << "\n" << out;
        EXPECT_NE(out.find(c.says), std::string::npos) << out;
        EXPECT_EQ(out.find("USB adapter Error"), std::string::npos) << c.says << ": the adapter was looked for\n" << out;
    }
    std::string out;
    EXPECT_EQ(run({"--retry", "2", "info"}, out), cli::toInt(cli::ExitCode::AdapterNotOpened)) << out;
}

// The exit codes are told three times: by --help, in README.md's table and in
// the manual page. Each code's meaning reads the same in all three.
TEST_F(CliInFolder, ExitCodesReadTheSameInHelpReadmeAndManualPage) {
    std::string help;
    ASSERT_EQ(run({"--help"}, help), 0);
    // --help wraps long meanings: compare with the blanks run together.
    auto oneSpaced = [](const std::string& s) {
        std::string out;
        for (char c : s)
            if (!(c == ' ' || c == '\n') || (!out.empty() && out.back() != ' ')) out += c == '\n' ? ' ' : c;
        return out;
    };
    const std::string helpText = oneSpaced(help);
    const std::string readme = systest::readFile(std::string(ZOR_SOURCE_DIR) + "/README.md");
    const std::string page = systest::readFile(std::string(ZOR_SOURCE_DIR) + "/packaging/zor-read-cli.1");
    ASSERT_FALSE(readme.empty());
    ASSERT_FALSE(page.empty());
    EXPECT_NE(helpText.find("exit codes:"), std::string::npos) << help;
    // Every code of the table and the interrupt's codes (this system's).
    std::vector<cli::ExitCodeMeaning> told(std::begin(cli::EXIT_CODE_MEANINGS), std::end(cli::EXIT_CODE_MEANINGS));
    told.push_back({platform::interruptExitCodesText().codes, platform::interruptExitCodesText().meaning});
    for (const cli::ExitCodeMeaning& m : told) {
        const std::string codes = m.codes, meaning = m.meaning;
        EXPECT_NE(helpText.find(" " + codes + " " + meaning + " "), std::string::npos) << codes << "\n" << help;
        EXPECT_NE(readme.find("\n| " + codes + " | " + meaning), std::string::npos) << codes;
        EXPECT_NE(page.find(".B " + codes + "\n" + meaning + "\n"), std::string::npos) << codes;
    }
    // No code told in one place only.
    for (size_t at = 0; (at = readme.find("\n| ", at)) != std::string::npos; ++at) {
        const std::string codes = readme.substr(at + 3, readme.find(" |", at + 3) - at - 3);
        if (codes.empty() || !isdigit(static_cast<unsigned char>(codes[0]))) continue;
        bool known = false;
        for (const cli::ExitCodeMeaning& m : told) known = known || codes == m.codes;
        EXPECT_TRUE(known) << "README.md tells exit code " << codes;
    }
    // The part's lines fit 80 columns.
    std::istringstream lines(help.substr(help.find("exit codes:")));
    for (std::string l; std::getline(lines, l) && !l.empty();) EXPECT_LE(l.size(), 80u) << l;
}

}  // namespace
