// The job bodies of the subsystems, by id. A new job adds its line here.
#include "app/job_runner.h"
#include "app/jobs/jobs.h"

void installJobBodies() {
    registerJobBody(JOB_TASK_UPDATE, TaskUpdate);
    registerJobBody(JOB_CREATE_TEST_FILE, CreateTestFile);
    registerJobBody(JOB_TASK_DOWNLOAD, TaskDownload);
    registerJobBody(JOB_REAL_TIME, RealTime);
    registerJobBody(JOB_READ_FROM_FILE, ReadFromFile);
    registerJobBody(JOB_VIEW_RECORDING, ViewRecording);
}
