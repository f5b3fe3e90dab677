// SPDX-License-Identifier: GPL-3.0-or-later
// The job bodies of the subsystems, by id. A new job adds its line here.
#include "jobs/job_runner.h"
#include "jobs/jobs.h"

void installJobBodies(zor::JobRunner& runner) {
    runner.registerBody(zor::JobId::Update, TaskUpdate);
    runner.registerBody(zor::JobId::TestFile, CreateTestFile);
    runner.registerBody(zor::JobId::Download, TaskDownload);
    runner.registerBody(zor::JobId::RealTime, RealTime);
    runner.registerBody(zor::JobId::Replay, ReadFromFile);
    runner.registerBody(zor::JobId::ViewRecording, ViewRecording);
    runner.registerBody(zor::JobId::Info, ReadInfo);
}
