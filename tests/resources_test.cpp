// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/flight_export.h"
#include "jobs/job_runner.h"
#include "jobs/job_result.h"
#include "ui/main_dialog.h"
#include "resources/dialogs.h"
#include "resources/resource.h"
#include "resources/strings.h"

#include <gtest/gtest.h>

#include <set>

namespace {

// Checks fixed resource tables and small decision functions by calling them directly and comparing
// their plain return values, with no window opened. Rules that turn on several inputs run through
// local case tables, one row per combination, and most of those checks print the row's inputs when
// they fail. The remaining tests look up dialogs and strings by id, or build export names,
// requests and outcome texts one at a time. The tests share no state, so their order does not
// matter.
TEST(Resources, DialogUnitsMapToPixelsAt96Dpi) {
    struct Case {
        int x, y, cx, cy;
        PixelRect px;
    };
    // Horizontal values scale by 1.5 and vertical ones by 1.625, and a half rounds up. In the
    // button row 15 gives 22.5 and so 23, while 47 gives 76.375 and so 76, which shows that
    // fractions are not simply raised.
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
    // The test has to stop here on null, since the lines below read through the pointer.
    ASSERT_NE(main, nullptr);
    EXPECT_STREQ(main->caption, " ZOR_Read");
    EXPECT_EQ(main->cx, 648);
    EXPECT_EQ(main->cy, 316);
    // Masking first lets the template carry other style bits; only the bits of this one must all
    // be set.
    EXPECT_EQ(main->style & DS_MINIMIZEBOX, DS_MINIMIZEBOX);
    EXPECT_EQ(main->controlCount, 29);
    // Every addressed control has its own id.
    std::set<int> ids;
    for (int i = 0; i < main->controlCount; ++i)
        if (main->controls[i].id != IDC_STATIC) {
            // insert reports false in second when the id is already in the set, so a duplicate
            // fails at the control that repeats it. IDC_STATIC is left out because several
            // controls may share it.
            EXPECT_TRUE(ids.insert(main->controls[i].id).second);
        }

    const DialogResource* about = findDialog(IDD_ABOUTBOX);
    ASSERT_NE(about, nullptr);
    EXPECT_STREQ(about->caption, "About ZOR_Read");
    // An id without a template gives null, so callers can tell it from a found dialog.
    EXPECT_EQ(findDialog(101), nullptr);

    EXPECT_STREQ(loadResourceString(IDS_ABOUTBOX), "&About ZOR_Read...");
    EXPECT_STREQ(loadResourceString(IDP_SOCKETS_INIT_FAILED), "Windows sockets initialization failed.");
    // An unknown string id gives an empty string and not null; EXPECT_STREQ would tell the two
    // apart.
    EXPECT_STREQ(loadResourceString(999), "");
}

TEST(MainWindowRules, SizeRule) {
    struct Case {
        WindowLayout layout;
        bool debugWindow;
        int w, h;
    };
    // The debug window overrides the layout: both layouts then give 978 by 539. Without it only
    // the width differs, 150 against 580, at the same height of 420.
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
        // The caption counts only for a visible download, so the empty captions in the other rows
        // are not compared.
        if (v.shown) {
            EXPECT_STREQ(v.caption, c.caption);
        }
        // Both functions must agree for each category, -1 included, or the view and the selection
        // would contradict each other about the download.
        EXPECT_EQ(selectionEnablesDownload(c.category), c.shown) << c.category;
    }
}

// What a window tells when its timer closes a finished job: the user's own
// choices are no failure, a download's failure also gets a box unless its
// file had its box already, and a saved sound names its file alone.
TEST(MainWindowRules, FinishedJobReport) {
    using zor::JobId, zor::JobResult;
    struct Case {
        JobId job;
        int32_t category;
        const char* path;
        JobResult result;
        const char* status;
        bool box;
    };
    // The rv number in a text is the numeric value of the result. LinkNotOpened and Stopped leave
    // the status empty although the job did not end as Done. Both path separators are cut, so
    // either sound path reports just beep.wav.
    const Case cases[] = {
        {JobId::Download, CAT_SOUND, "C:\\Sounds\\beep.wav", JobResult::Done, "Saved beep.wav", false},
        {JobId::Download, CAT_SOUND, "/home/p/beep.wav", JobResult::Done, "Saved beep.wav", false},
        {JobId::Download, CAT_SOUND, "", JobResult::Done, "", false},  // the dialog was cancelled
        {JobId::Download, CAT_TELEMETRY, "", JobResult::Done, "", false},
        {JobId::Download, CAT_SOUND, "x.wav", JobResult::ItemNotRead, "Download failed (rv=4)", true},
        {JobId::Download, CAT_SOUND, "x.wav", JobResult::FileNotWritten, "Download failed (rv=5)", false},
        {JobId::Update, 0, "", JobResult::UnitSilent, "Read SD card failed (rv=9)", false},
        {JobId::Replay, 0, "a.log", JobResult::FileNotRead, "Read from file failed (rv=12)", false},
        {JobId::Update, 0, "", JobResult::LinkNotOpened, "", false},
        {JobId::RealTime, 0, "", JobResult::Stopped, "", false},
        {JobId::Info, 0, "", JobResult::NoJobBody, "Job failed (rv=-1)", false},
    };
    for (const auto& c : cases) {
        const FinishedJobReport r = finishedJobReport(zor::JobRequest(c.job, c.category, 0, c.path), c.result);
        EXPECT_EQ(r.statusText, c.status) << zor::toInt(c.job) << " " << zor::toInt(c.result);
        EXPECT_EQ(r.errorBox, c.box) << zor::toInt(c.job) << " " << zor::toInt(c.result);
    }
}

// The flight files a window offers for a recording: the name proposed for
// a card's name, and what is told after writing.
TEST(MainWindowRules, FlightExportForms) {
    using namespace zor::flightexport;
    // The name is built from the last path component without its extension, plus the extension of
    // the kind. Each character unfit for a file name becomes one underscore, so the control
    // character and the star after C give two. An empty name falls back to flight.
    EXPECT_EQ(proposedName("F3J_MORNING", ExportKind::Csv), "F3J_MORNING.csv");
    EXPECT_EQ(proposedName("dir/flight.log", ExportKind::Gpx), "flight.gpx");
    EXPECT_EQ(proposedName("A:B?C\x01*", ExportKind::Kml), "A_B_C__.kml");
    EXPECT_EQ(proposedName("C:\\dir\\name.x", ExportKind::Csv), "name.csv");
    EXPECT_EQ(proposedName("", ExportKind::Csv), "flight.csv");
    // A request fills only the path of its own kind, and a CSV request asks for no track.
    const auto csv = requestFor(ExportKind::Csv, "a.csv");
    EXPECT_EQ(csv.csvPath, "a.csv");
    EXPECT_FALSE(csv.trackAsked());
    const auto kml = requestFor(ExportKind::Kml, "a.kml");
    EXPECT_EQ(kml.kmlPath, "a.kml");
    EXPECT_TRUE(kml.csvPath.empty() && kml.gpxPath.empty());

    // A freshly made report stands for success, so its outcome names the written path and is no
    // error.
    zor::flight::FlightFilesReport report;
    EXPECT_EQ(outcomeOf(report, "C:\\f.csv").text, "Written: C:\\f.csv");
    EXPECT_FALSE(outcomeOf(report, "f.csv").error);
    report.result = zor::flight::FlightFilesResult::NoPositions;
    EXPECT_EQ(outcomeOf(report, "f.gpx").text, "no GPS positions in this recording");
    report.result = zor::flight::FlightFilesResult::NotWritten;
    // The same report is reused, so the failed path is set along with the result that needs it.
    report.failedPath = "f.kml";
    EXPECT_EQ(outcomeOf(report, "f.kml").text, "Unable to write file f.kml");
    EXPECT_TRUE(outcomeOf(report, "f.kml").error);
}

}  // namespace
