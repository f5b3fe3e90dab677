// SPDX-License-Identifier: GPL-3.0-or-later
#include "test_support.h"

#include <string>

namespace {

using StatusChannel = ProcessFixture;

// Each length goes through all three channels. 258 and 259 come back whole while 260 and 300 both
// come back as 259, which pins the cut to the exact character.
TEST_F(StatusChannel, LengthRuleCutsAt259) {
    struct Case {
        size_t len;
        size_t shown;
    };
    const Case cases[] = {{0, 0}, {258, 258}, {259, 259}, {260, 259}, {300, 259}};
    for (const auto& c : cases) {
        std::string text(c.len, 'x');
        postDebugLine(text.c_str());
        postStatusText(text.c_str());
        postProgressText(text.c_str());
        // Called for its effect, with the result dropped: the posts must have reached the window
        // before its fields are read.
        debugLines();
        // An assertion that ends the test, since back() on an empty vector is undefined.
        ASSERT_FALSE(window.lines.empty());
        EXPECT_EQ(window.lines.back().size(), c.shown) << c.len;
        EXPECT_EQ(window.status.size(), c.shown) << c.len;
        EXPECT_EQ(window.progress.size(), c.shown) << c.len;
    }
}

TEST_F(StatusChannel, ListFollowsTheLastLineOnlyWhileItIsSelected) {
    postDebugLine("a");
    postDebugLine("b");
    debugLines();
    EXPECT_EQ(window.selection, 1);  // from an empty list on, each new line is selected
    window.debugSelect(0);          // the user picks an earlier line
    postDebugLine("c");
    debugLines();
    EXPECT_EQ(window.selection, 0);
    window.debugSelect(2);  // and the last one again
    appendCountLine(0);
    // Index 2 was the last of three lines, so the appended fourth line takes the selection to 3.
    EXPECT_EQ(window.selection, 3);
    EXPECT_EQ(window.lines, (std::vector<std::string>{"a", "b", "c", "sdcFat.getCntFAT=0"}));
}

TEST_F(StatusChannel, NoLineIsLostOrTornWhenMoreThanTenWait) {
    // All 35 lines are posted before the first read, so they have to wait together.
    for (int i = 0; i < 35; ++i) postDebugLineF("line %d", i);
    const auto& lines = debugLines();
    ASSERT_EQ(lines.size(), 35u);
    for (int i = 0; i < 35; ++i) EXPECT_EQ(lines[i], "line " + std::to_string(i));
}

TEST_F(StatusChannel, UnshownTextsAreReplacedByTheLatest) {
    for (int i = 0; i <= 100; ++i) postPercent(i);
    postStatusText("Update");
    postStatusText("Idle");
    loop.processPending();
    EXPECT_EQ(window.progress, "100 %");
    // 101 percentages were posted without a loop pass between them, yet the window was updated
    // once.
    EXPECT_EQ(window.progressUpdates, 1);
    EXPECT_EQ(window.status, "Idle");
    // A lower value after 100 must still show: the latest post counts, not the highest.
    postPercent(0);
    loop.processPending();
    EXPECT_EQ(window.progress, "0 %");
}

TEST_F(StatusChannel, SendDebugValueFormsAndOverflow) {
    sendDebugValue("len=", -5);  // the window thread itself: handled at once
    EXPECT_EQ(window.lines.back(), "len=-5");
    std::string longText(1980, 'y');
    sendDebugValue(longText.c_str(), 7);
    // On overflow the label is replaced by the error text, but the value 7 is kept.
    EXPECT_EQ(window.lines.back(), "Error Overflow:7");
}

TEST_F(StatusChannel, UnknownKindShowsABox) {
    EXPECT_EQ(handleStatusPost(7, 0), 0);
    auto boxes = prompter.boxesSeen();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "wParam=7 lParam=0");
    EXPECT_EQ(boxes[0].icon, platform::Icon::Information);
    EXPECT_TRUE(window.lines.empty());
}

TEST_F(StatusChannel, PostsWithoutAWindowAreDropped) {
    platform::setStatusWindow(nullptr);
    postDebugLine("lost");
    postStatusText("lost");
    sendDebugValue("lost", 1);
    platform::setStatusWindow(&window);
    postDebugLine("kept");
    // Comparing the whole list shows that the earlier line was dropped, not held until a window
    // was set again.
    EXPECT_EQ(debugLines(), std::vector<std::string>{"kept"});
}

}  // namespace
