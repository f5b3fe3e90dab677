// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/main_dialog.h"

#include "app/job_runner.h"
#include "app/jobs/job_result.h"

// The index is the category number, so "Sound" must stay at 2 and "Telemetry" at 4.
const char* const CATEGORY_NAMES[FAT_AREA_COUNT] = {"Mx", "Profile", "Sound", "Config", "Telemetry"};

// The debug window's check box outranks the layout: while it is checked, even the list layout gets
// the full size.
WindowSize windowSizeFor(WindowLayout layout, bool debugWindowChecked) {
    if (debugWindowChecked) return FULL_WINDOW;
    return layout == WindowLayout::List ? LIST_WINDOW : NARROW_WINDOW;
}

DownloadView downloadViewFor(int category) {
    switch (category) {
    case CAT_SOUND: return {true, "Save to file"};
    case CAT_TELEMETRY: return {true, "Download to OV"};
    default: return {false, ""};
    }
}

// Holds for the same two categories that downloadViewFor answers with true, so a category added to
// one belongs in the other too.
bool selectionEnablesDownload(int category) { return category == CAT_SOUND || category == CAT_TELEMETRY; }

namespace {

// The name a job goes by in the status field.
const char* nameOfJob(int32_t jobId) {
    switch (jobId) {
    case JOB_TASK_UPDATE: return "Read SD card";
    case JOB_CREATE_TEST_FILE: return "Test file";
    case JOB_TASK_DOWNLOAD: return "Download";
    case JOB_REAL_TIME: return "RealTime";
    case JOB_READ_FROM_FILE: return "Read from file";
    case JOB_VIEW_RECORDING: return "Flight view";
    }
    return "Job";
}

}  // namespace

// Every path starts from an empty report and fills in only what the user should see; a result that
// is none of the three handled first becomes a text such as "Download failed (rv=N)".
FinishedJobReport finishedJobReport(int32_t jobId, int32_t category, const std::string& path, int32_t result) {
    using zor::JobResult, zor::toInt;
    FinishedJobReport r;
    // Only a saved Sound file is announced on success. A path without a separator is shown whole,
    // because npos + 1 wraps to 0.
    if (result == toInt(JobResult::Done)) {
        // The file's name alone: the status field is short, and the user
        // chose the folder a moment ago.
        if (jobId == JOB_TASK_DOWNLOAD && category == CAT_SOUND && !path.empty())
            r.statusText = "Saved " + path.substr(path.find_last_of("/\\") + 1);
        return r;
    }
    if (result == toInt(JobResult::LinkNotOpened) || result == toInt(JobResult::Stopped)) return r;
    r.statusText = std::string(nameOfJob(jobId)) + " failed (rv=" + std::to_string(result) + ")";
    // Only a download raises the error box, and FileNotWritten is excepted: it leaves just the
    // status text.
    r.errorBox = jobId == JOB_TASK_DOWNLOAD && result != toInt(JobResult::FileNotWritten);
    return r;
}
