// SPDX-License-Identifier: GPL-3.0-or-later
#include "jobs/job_runner.h"
#include "frontends/cli/cli.h"

#include <cstdio>

namespace {

// Runs the test job and, only when it ends Done, names the file on standard error before the
// result is turned into the exit code.
int run(CliContext& ctx) {
    zor::JobResult r = runJobAndWait(ctx, {zor::JobId::TestFile});
    if (r == zor::JobResult::Done) fprintf(stderr, "wrote %s\n", testFilePath().c_str());
    return finishWith(ctx, r);
}

CliRegistrar reg({"test-file", "test-file", "run the test job: write 102 lines to test.txt in the temporary folder", run, true});

}  // namespace
