// SPDX-License-Identifier: GPL-3.0-or-later
// The whole update of the demo card from vantrel-sim over a pseudo-terminal,
// in real time, and the record list the CLI prints from it.
#include "child_process.h"

#include "jobs/job_runner.h"
#include "ui/list_views.h"
#include "../context_access.h"
#include "jobs/jobs.h"
#include "jobs/open_link.h"
#include "store/sdc_fat.h"
#include "vantrel/card.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

namespace {

namespace fs = std::filesystem;

const std::string SIM = std::string(ZOR_BUILD_DIR) + "/tools/vantrel-sim";
const std::string CLI = std::string(ZOR_BUILD_DIR) + "/zor-read-cli";

class StoreOverPty : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("zor-store-pty-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        link = (dir / "vantrel").string();
        ASSERT_TRUE(sim.start({SIM, "--link", link}, systest::Child::Err::Capture));
        ASSERT_EQ(sim.readLine(10000).rfind("vantrel-sim: serving on ", 0), 0u) << sim.errors();
    }
    void TearDown() override {
        testLink().closeAdapter();
        sim.stop();
        fs::remove_all(dir);
    }
    FreshContext fresh;  // a fresh link session and card store for each test
    fs::path dir;
    std::string link;
    systest::Child sim;
};

TEST_F(StoreOverPty, UpdateReadsTheWholeDemoCard) {
    testContext().adapterPortOverride = link;
    ASSERT_EQ(runJobBody(TaskUpdate), 0);
    const auto& content = vantrel::demoCard().content;
    ASSERT_EQ(testCard().secTabValid, 1);
    for (int a = 1; a < FAT_AREA_COUNT; ++a) {
        const auto& want = content.areas[a].current;
        ASSERT_EQ(getCntFAT(testCard().fatArea[a]), want.size()) << a;
        for (uint32_t i = 0; i < want.size(); ++i) {
            EXPECT_EQ(getNameFAT(testCard().fatArea[a], i), want[i].name.substr(0, 12));
            EXPECT_EQ(getLenFAT(testCard().fatArea[a], i), want[i].length());
            EXPECT_EQ(getDateTimeFAT(testCard().fatArea[a], i), want[i].dateTime);
        }
    }
    EXPECT_EQ(testCard().mxParCnt, content.areas[0].devices.size());
}

TEST_F(StoreOverPty, CliListsTheTelemetryCatalogue) {
    systest::Child cli;
    ASSERT_TRUE(cli.start({CLI, "--quiet", "--port", link, "list", "telemetry"}, systest::Child::Err::Capture));
    std::vector<std::string> printed;
    for (std::string l; !(l = cli.readLine(20000)).empty();) printed.push_back(l);
    EXPECT_EQ(cli.wait(20000), 0) << cli.errors();

    // What the record list shows for the demo card, rendered here from the card itself.
    testLink().closeAdapter();
    testContext().adapterPortOverride = link;
    ASSERT_EQ(runJobBody(TaskUpdate), 0);
    VectorRecordList want;
    listCatalogue(want, testStore(), CAT_TELEMETRY);
    ASSERT_FALSE(want.lines.empty());
    EXPECT_EQ(printed, want.lines);
}

}  // namespace
