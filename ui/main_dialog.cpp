// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/main_dialog.h"

#include "jobs/job_runner.h"

const char* const CATEGORY_NAMES[FAT_AREA_COUNT] = {"Mx", "Profile", "Sound", "Config", "Telemetry"};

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

bool selectionEnablesDownload(int category) { return category == CAT_SOUND || category == CAT_TELEMETRY; }

namespace {

// The name a job goes by in the status field.
const char* nameOfJob(zor::JobId jobId) {
    switch (jobId) {
    case zor::JobId::Update: return "Read SD card";
    case zor::JobId::TestFile: return "Test file";
    case zor::JobId::Download: return "Download";
    case zor::JobId::RealTime: return "RealTime";
    case zor::JobId::Replay: return "Read from file";
    case zor::JobId::ViewRecording: return "Flight view";
    case zor::JobId::Info: break;
    }
    return "Job";
}

}  // namespace

FinishedJobReport finishedJobReport(const zor::JobRequest& job, zor::JobResult result) {
    using zor::JobResult;
    FinishedJobReport r;
    if (result == JobResult::Done) {
        // The file's name alone: the status field is short, and the user
        // chose the folder a moment ago.
        if (job.id == zor::JobId::Download && job.category == CAT_SOUND && !job.path.empty())
            r.statusText = "Saved " + job.path.substr(job.path.find_last_of("/\\") + 1);
        return r;
    }
    // What the user chose (Cancel in the adapter's Retry/Cancel box, a stop
    // asked for) is no failure: the status stays "Idle", no box.
    if (result == JobResult::LinkNotOpened || result == JobResult::Stopped) return r;
    r.statusText = std::string(nameOfJob(job.id)) + " failed (rv=" + std::to_string(zor::toInt(result)) + ")";
    // A file not written had its box already.
    r.errorBox = job.id == zor::JobId::Download && result != JobResult::FileNotWritten;
    return r;
}
