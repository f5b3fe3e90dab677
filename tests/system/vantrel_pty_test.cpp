// SPDX-License-Identifier: GPL-3.0-or-later
// The link end to end: vantrel-sim in its own process on a pseudo-terminal,
// the tool on the kernel's serial driver, in real time.
#include "child_process.h"

#include "../context_access.h"
#include "jobs/open_link.h"
#include "jobs/jobs.h"
#include "link/transactions.h"
#include "store/sdc_fat.h"
#include "vantrel/card.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;

const std::string SIM = std::string(ZOR_BUILD_DIR) + "/tools/vantrel-sim";
const std::string CLI = std::string(ZOR_BUILD_DIR) + "/zor-read-cli";

// The top byte is cast to unsigned before its shift, because a byte of 0x80 or more shifted by 24
// would not fit in an int; the lower three fit. The bytes 14 02 00 00 give 0x0214, which is 532.
uint32_t le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

// Gives each test an empty folder and a closed adapter at the end, but not a simulator: each test
// owns its Child and starts it through startSim, with the options that the test is about.
class VantrelOverPty : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes that run side by side out of each other's folders.
        // An id can come round again, so leftovers under the same name are removed before the
        // folder is made.
        dir = fs::temp_directory_path() / ("zor-pty-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override {
        // The members are destroyed only after TearDown, so the link session is still there to be
        // closed. This also runs when an ASSERT ended the test early.
        testLink().closeAdapter();
        fs::remove_all(dir);
    }
    // Starts the simulator with args and returns the path it serves on.
    std::string startSim(systest::Child& sim, std::vector<std::string> args) {
        args.insert(args.begin(), SIM);
        // EXPECT and not ASSERT, since ASSERT returns without a value and this function returns a
        // string. A failed start therefore goes on to the end, and callers check the result for
        // being empty.
        EXPECT_TRUE(sim.start(args, systest::Child::Err::Capture));
        // Waiting for this line is also what orders the two processes: nobody opens the port
        // before the simulator says it serves on it.
        std::string line = sim.readLine(10000);
        const std::string mark = "vantrel-sim: serving on ";
        EXPECT_EQ(line.rfind(mark, 0), 0u) << line << sim.errors();
        // The length is checked first because substr throws when its start lies past the end of
        // the line.
        return line.size() > mark.size() ? line.substr(mark.size()) : std::string();
    }
    fs::path dir;
    FreshContext fresh;  // a fresh link session and card store for each test
};

TEST_F(VantrelOverPty, CardFileServedByteForByte) {
    const std::string cardPath = (dir / "demo.card").string();
    {
        systest::Child writer;
        // The writer must have ended with 0 before the card file is read here and served below;
        // both sides then start from the same bytes.
        ASSERT_TRUE(writer.start({SIM, "--write-card", cardPath}, systest::Child::Err::Capture));
        ASSERT_EQ(writer.wait(30000), 0) << writer.errors();
    }
    vantrel::CardImage card;
    std::string why;
    ASSERT_TRUE(vantrel::readCardFile(cardPath, card, why)) << why;

    systest::Child sim;
    const std::string link = (dir / "vantrel").string();
    std::string pts = startSim(sim, {"--card", cardPath, "--link", link});
    ASSERT_FALSE(pts.empty());
    EXPECT_EQ(fs::read_symlink(link).string(), pts);

    // The tool, through the link's path as its [Adapter] Port.
    testContext().adapterPortOverride = link;
    // The port override has to be set before this call, which opens the adapter on it.
    ASSERT_EQ(openLink(fresh.ctx), 0);
    ASSERT_EQ(zor::toInt(testStore().readInfoBlock(testLink())), LINK_OK);
    // The length is compared first, and a mismatch ends the test, because the next line builds a
    // range of that length from the buffer.
    ASSERT_EQ(testCard().InfoBlockLen, static_cast<int32_t>(card.infoBlock.size()));
    EXPECT_EQ(std::vector<uint8_t>(testCard().InfoBlock, testCard().InfoBlock + testCard().InfoBlockLen), card.infoBlock);

    LinkExchange ctx;
    initLinkCtx(ctx);
    ASSERT_EQ(zor::toInt(testLink().getSecTab(ctx, 1, testCard().secTab1)), LINK_OK);
    ASSERT_EQ(zor::toInt(testLink().getSecTab(ctx, 2, testCard().secTab2)), LINK_OK);
    EXPECT_EQ(std::vector<uint8_t>(testCard().secTab1, testCard().secTab1 + card.secTab1.size()), card.secTab1);
    EXPECT_EQ(std::vector<uint8_t>(testCard().secTab2, testCard().secTab2 + card.secTab2.size()), card.secTab2);

    // The Telemetry area's current FAT and the first 40 sectors of its data.
    const uint8_t* d = testCard().secTab1 + 4 + 20 * 4;
    // d stands at byte 4 + 20 * 4 = 84 of the table. The FAT's first sector is read from byte 88
    // when the current copy is 2 and from byte 84 otherwise; its sector count is at 92 and the
    // data's first sector at 96.
    uint32_t fat = testCard().secTab2[4] == 2 ? le32(d + 4) : le32(d);
    uint32_t fatCnt = le32(d + 8), data = le32(d + 12);
    // The first pair spells out its type so that the list's type can be deduced; {data, 40} is
    // then converted to it.
    for (auto [first, count] : {std::pair<uint32_t, uint32_t>{fat, fatCnt}, {data, 40}}) {
        std::vector<uint8_t> got(count * SECTOR_SIZE);
        ASSERT_EQ(zor::toInt(testLink().readSectorsTest(ctx, first, count, got.data())), LINK_OK);
        EXPECT_EQ(got, std::vector<uint8_t>(card.sector(first), card.sector(first) + count * SECTOR_SIZE)) << first;
    }
    // Closed before the CLI starts, so that two programs don't read replies from the same port.
    testLink().closeAdapter();

    // The CLI's info command on the same unit.
    systest::Child cli;
    ASSERT_TRUE(cli.start({CLI, "--port", link, "info"}, systest::Child::Err::Capture));
    EXPECT_EQ(cli.wait(20000), 0) << cli.errors();
    EXPECT_NE(cli.rest().find("InfoBlockLen=43\nVantrel VT-2 SD\nV=0x0214\n"), std::string::npos) << cli.rest();

    EXPECT_EQ(sim.stop(), 0) << sim.errors();
    // symlink_status looks at the link itself. A plain exists(link) follows it and would also be
    // false for a link left behind with its target gone.
    EXPECT_FALSE(fs::exists(fs::symlink_status(link)));  // the link goes with the simulator
}

// What the CLI prints for a person and for a script, away from a terminal:
// records or JSON on standard output; on standard error a one-line summary,
// the job's status and debug lines with -v, nothing with --quiet.
TEST_F(VantrelOverPty, CliOutputForPeopleAndScripts) {
    systest::Child sim;
    const std::string link = (dir / "vantrel").string();
    // One simulator serves all the cases, while each case runs a CLI process of its own.
    ASSERT_FALSE(startSim(sim, {"--link", link}).empty());
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        // A Python expression over out (standard output) and err (standard error).
        const char* check;
    };
    const Case cases[] = {
        {{"list", "sound"}, 0,
         "out.splitlines()[1].startswith('  2 03.11.2017 19:34:50  16000B \"ALARM\"') and "
         "re.fullmatch(r'Read the card: 5 entries in Sound in \\d+\\.\\d s\\n', err)"},
        {{"--json", "list", "sound"}, 0,
         "json.loads(out)['records'][1] == {'index': 2, 'date': '2017-11-03', 'time': '19:34:50', "
         "'length': 16000, 'name': 'ALARM'} and json.loads(out)['category'] == 'Sound'"},
        {{"--json", "list", "mx"}, 0, "all(isinstance(d['id1'], int) for d in json.loads(out)['devices'])"},
        {{"--json", "info"}, 0,
         "json.loads(out)['name'] == 'Vantrel VT-2 SD' and json.loads(out)['values'][0] == {'key': 'V', 'value': 532} "
         "and err == ''"},
        {{"-v", "list", "sound"}, 0, "'status: ReadFAT 1/5' in err and 'jobTime=' in err and '\\r' not in err"},
        {{"--quiet", "list", "sound"}, 0, "err == '' and out.count('\\n') == 5"},
        {{"--quiet", "-v", "list", "sound"}, 2, "'exclude each other' in err and out == ''"},
        {{"download", "sound", "2", "-o", (dir / "alarm.wav").string()}, 0,
         "re.fullmatch(r'Saved .*alarm.wav \\(16,000 bytes\\) in \\d+\\.\\d s\\n', err)"},
    };
    for (const auto& c : cases) {
        // The port comes first, so a case's own global options, such as --json, still stand before
        // its command.
        std::vector<std::string> argv = {CLI, "--port", link};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        systest::Child cli;
        ASSERT_TRUE(cli.start(argv, systest::Child::Err::Capture));
        EXPECT_EQ(cli.wait(20000), c.exitCode) << c.check << "\n" << cli.errors();
        // The output reaches Python through files, so quotes and line ends in it need no escaping.
        // Both files are overwritten for each case.
        systest::writeFile((dir / "out").string(), cli.rest());
        systest::writeFile((dir / "err").string(), cli.errors());
        systest::Child py;
        // The check is pasted in as an expression and becomes the exit code, 0 for true. An
        // exception, such as a missing key or broken JSON, also ends Python with 1, and its
        // traceback shows up in py.errors().
        ASSERT_TRUE(py.start({"/usr/bin/env", "python3", "-c",
                              "import json, re, sys\nout = open(sys.argv[1]).read()\nerr = open(sys.argv[2]).read()\n"
                              "sys.exit(0 if (" + std::string(c.check) + ") else 1)",
                              (dir / "out").string(), (dir / "err").string()},
                             systest::Child::Err::Capture));
        EXPECT_EQ(py.wait(10000), 0) << c.check << "\nout: " << cli.rest() << "\nerr: " << cli.errors() << py.errors();
    }
    EXPECT_EQ(sim.stop(), 0) << sim.errors();
}

TEST_F(VantrelOverPty, FailureModeAndMissingPortInTheCli) {
    systest::Child sim;
    // Without --link the CLI is given the pseudo-terminal's own path, as announced by the
    // simulator.
    std::string pts = startSim(sim, {"--fail", "silent"});
    ASSERT_FALSE(pts.empty());
    systest::Child cli;
    ASSERT_TRUE(cli.start({CLI, "--port", pts, "info"}, systest::Child::Err::Capture));
    EXPECT_EQ(cli.wait(20000), 3);  // the unit did not answer
    EXPECT_NE(cli.errors().find("the unit did not answer"), std::string::npos) << cli.errors();
    EXPECT_EQ(sim.stop(), 0);

    systest::Child missing;
    // The folder was made empty for this test, so this path surely does not exist.
    const std::string gone = (dir / "no-such-port").string();
    ASSERT_TRUE(missing.start({CLI, "--port", gone, "info"}, systest::Child::Err::Capture));
    EXPECT_EQ(missing.wait(20000), 1);
    EXPECT_NE(missing.errors().find("USB adapter Error! (rv=102)"), std::string::npos) << missing.errors();
    EXPECT_NE(missing.errors().find(gone + ": No such file or directory"), std::string::npos) << missing.errors();
    EXPECT_NE(missing.errors().find("dialout"), std::string::npos);
}

}  // namespace
