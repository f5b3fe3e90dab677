// The job bodies of the subsystems, by id. A new job adds its line here.
#include "app/job_runner.h"

void installJobBodies() {
    registerJobBody(JOB_CREATE_TEST_FILE, CreateTestFile);
}
