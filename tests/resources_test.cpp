// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/main_dialog.h"
#include "resources/dialogs.h"
#include "resources/resource.h"
#include "resources/strings.h"

#include <gtest/gtest.h>

#include <set>

namespace {

TEST(Resources, DialogUnitsMapToPixelsAt96Dpi) {
    struct Case {
        int x, y, cx, cy;
        PixelRect px;
    };
    const Case cases[] = {
        {0, 0, 648, 316, {0, 0, 972, 514}},           // the whole main dialog: 513.5 rounds up
        {105, 36, 260, 168, {158, 59, 390, 273}},     // record list: 157.5 and 58.5 round up
        {15, 47, 64, 24, {23, 76, 96, 39}},           // a two-line button
        {196, 10, 69, 81, {294, 16, 104, 132}},       // the combo box with its list
    };
    for (const auto& c : cases) {
        PixelRect r = mapDialogRect(c.x, c.y, c.cx, c.cy);
        EXPECT_EQ(r.x, c.px.x) << c.x;
        EXPECT_EQ(r.y, c.px.y) << c.y;
        EXPECT_EQ(r.width, c.px.width) << c.cx;
        EXPECT_EQ(r.height, c.px.height) << c.cy;
    }
}

TEST(Resources, TemplatesAndStrings) {
    const DialogResource* main = findDialog(IDD_ZOR_READ_DIALOG);
    ASSERT_NE(main, nullptr);
    EXPECT_STREQ(main->caption, " ZOR_Read");
    EXPECT_EQ(main->cx, 648);
    EXPECT_EQ(main->cy, 316);
    EXPECT_EQ(main->style & DS_MINIMIZEBOX, DS_MINIMIZEBOX);
    EXPECT_EQ(main->controlCount, 29);
    // Every addressed control has its own id.
    std::set<int> ids;
    for (int i = 0; i < main->controlCount; ++i)
        if (main->controls[i].id != IDC_STATIC) {
            EXPECT_TRUE(ids.insert(main->controls[i].id).second);
        }

    const DialogResource* about = findDialog(IDD_ABOUTBOX);
    ASSERT_NE(about, nullptr);
    EXPECT_STREQ(about->caption, "About ZOR_Read");
    EXPECT_EQ(findDialog(101), nullptr);

    EXPECT_STREQ(loadResourceString(IDS_ABOUTBOX), "&About ZOR_Read...");
    EXPECT_STREQ(loadResourceString(IDP_SOCKETS_INIT_FAILED), "Windows sockets initialization failed.");
    EXPECT_STREQ(loadResourceString(999), "");
}

TEST(MainWindowRules, SizeRule) {
    struct Case {
        WindowLayout layout;
        bool debugWindow;
        int w, h;
    };
    const Case cases[] = {
        {WindowLayout::Narrow, false, 150, 420},
        {WindowLayout::List, false, 580, 420},
        {WindowLayout::Narrow, true, 978, 539},
        {WindowLayout::List, true, 978, 539},
    };
    for (const auto& c : cases) {
        WindowSize s = windowSizeFor(c.layout, c.debugWindow);
        EXPECT_EQ(s.width, c.w);
        EXPECT_EQ(s.height, c.h);
    }
}

TEST(MainWindowRules, DownloadPerCategory) {
    struct Case {
        int category;
        bool shown;
        const char* caption;
    };
    const Case cases[] = {
        {CAT_MX, false, ""}, {CAT_PROFILE, false, ""},
        {CAT_SOUND, true, "Save to file"}, {CAT_CONFIG, false, ""},
        {CAT_TELEMETRY, true, "Download to OV"}, {-1, false, ""},
    };
    for (const auto& c : cases) {
        DownloadView v = downloadViewFor(c.category);
        EXPECT_EQ(v.shown, c.shown) << c.category;
        if (v.shown) {
            EXPECT_STREQ(v.caption, c.caption);
        }
        EXPECT_EQ(selectionEnablesDownload(c.category), c.shown) << c.category;
    }
}

}  // namespace
