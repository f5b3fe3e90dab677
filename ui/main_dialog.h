// SPDX-License-Identifier: GPL-3.0-or-later
// The rules of the main window that do not depend on the window system: the
// categories of the combo box, the window-size rule, what "Download" shows
// for each category. The Qt window (frontends/qt) applies them to its controls;
// showCategoryView (ui/list_views.h) fills the record list.
#pragma once
#include "store/sdc_fat.h"

#include <cstdint>
#include <string>

namespace zor {
struct JobRequest;
enum class JobResult : int32_t;
}  // namespace zor

// The combo box's entries, one for each area of the card, in its order (CAT_MX
// ... CAT_TELEMETRY).
extern const char* const CATEGORY_NAMES[FAT_AREA_COUNT];  // "Mx" ... "Telemetry"

constexpr int STATUS_TIMER_PERIOD_MS = 100;

// The layouts a caller asks for; "Debug window" ticked overrides both.
enum class WindowLayout {
    Narrow,  // the left column: at start, after RealTime or ReadFromFile started
    List,    // with the record list: after TaskUpdate started
};

struct WindowSize {
    int width, height;  // outer size in pixels, frame and caption included
};
constexpr WindowSize NARROW_WINDOW = {150, 420};
constexpr WindowSize LIST_WINDOW = {580, 420};
constexpr WindowSize FULL_WINDOW = {978, 539};

WindowSize windowSizeFor(WindowLayout layout, bool debugWindowChecked);

struct DownloadView {
    bool shown;
    const char* caption;  // when shown
};
// "Download" for a combo-box index (-1 for none): hidden, or shown and
// disabled with "Save to file" (Sound) or "Download to OV" (Telemetry).
DownloadView downloadViewFor(int category);
// Whether a selection in the record list enables "Download".
bool selectionEnablesDownload(int category);

// What the window tells when its timer closes a finished job. What the user
// chose (Cancel in the adapter's Retry/Cancel box, a stop asked for) is no
// failure: nothing more is told and the status stays "Idle". A failure is
// "<job> failed (rv=N)" in the status field (the job's name: "Read SD card",
// "Download", "RealTime"...), and a box too for a download
// (unless the download's file could not be written: that had its box
// already). A sound's download that chose a file says "Saved <file name>".
struct FinishedJobReport {
    std::string statusText;  // "" when the status field stays as it is
    bool errorBox = false;   // statusText also in an error box
};
FinishedJobReport finishedJobReport(const zor::JobRequest& job, zor::JobResult result);
