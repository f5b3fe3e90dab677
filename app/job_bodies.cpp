// SPDX-License-Identifier: GPL-3.0-or-later
// The job bodies of the subsystems, by id. A new job adds its line here.
#include "app/job_runner.h"
#include "app/jobs/jobs.h"

void installJobBodies(zor::JobRunner& runner) {
    runner.registerBody(JOB_TASK_UPDATE, TaskUpdate);
    runner.registerBody(JOB_CREATE_TEST_FILE, CreateTestFile);
    runner.registerBody(JOB_TASK_DOWNLOAD, TaskDownload);
    runner.registerBody(JOB_REAL_TIME, RealTime);
    runner.registerBody(JOB_READ_FROM_FILE, ReadFromFile);
    runner.registerBody(JOB_VIEW_RECORDING, ViewRecording);
    runner.registerBody(JOB_INFO, ReadInfo);
}
