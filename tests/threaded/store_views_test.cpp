// SPDX-License-Identifier: GPL-3.0-or-later
// The record list rendered on the window thread while the update job replaces
// the store's buffers on a worker: every rendering shows a category as it was
// before the update or as it is after it, never a mix.
#include "../context_access.h"
#include "jobs/job_runner.h"
#include "ui/list_views.h"
#include "jobs/jobs.h"
#include "store/sdc_fat.h"
#include "vantrel/in_process.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

vantrel::CardImage changedCard() {
    vantrel::CardContent content = vantrel::demoCard().content;
    for (auto& e : content.areas[CAT_TELEMETRY].current) e.name = "NEW_" + e.name.substr(0, 8);
    for (auto& e : content.areas[CAT_SOUND].current) e.dateTime += 1;
    for (auto& d : content.areas[CAT_MX].devices)
        for (auto& p : d.params) p.label = "N" + p.label.substr(0, 10);
    vantrel::CardImage image;
    std::string why;
    EXPECT_TRUE(vantrel::layOutCard(content, image, why)) << why;
    return image;
}

std::vector<std::vector<std::string>> renderAll() {
    std::vector<std::vector<std::string>> out;
    for (int32_t c = 0; c < FAT_AREA_COUNT; ++c) {
        VectorRecordList list;
        showCategoryView(list, testStore(), c);
        out.push_back(list.lines);
    }
    return out;
}

std::vector<std::vector<std::string>> updateAndRender(const vantrel::CardImage& card) {
    vantrel::SimulatedLink link(card);
    testLink().closeAdapter();  // the port of the unit before
    EXPECT_EQ(runJobBody(TaskUpdate), 0);
    return renderAll();
}

TEST(StoreViews, RenderingDuringAnUpdateSeesBeforeOrAfter) {
    FreshContext fresh;
    const vantrel::CardImage cardB = changedCard();
    const auto after = updateAndRender(cardB);
    const auto before = updateAndRender(vantrel::demoCard().image);
    for (int c : {0, 2, 4}) ASSERT_NE(before[c], after[c]) << c;

    vantrel::SimulatedLink link(cardB);
    testLink().closeAdapter();
    std::atomic<bool> done{false};
    std::thread worker([&] {
        EXPECT_EQ(runJobBody(TaskUpdate), 0);
        done = true;
    });
    do {
        auto now = renderAll();
        for (int c = 0; c < FAT_AREA_COUNT; ++c)
            EXPECT_TRUE(now[c] == before[c] || now[c] == after[c]) << "category " << c;
    } while (!done);
    worker.join();
    EXPECT_EQ(renderAll(), after);
}

}  // namespace
