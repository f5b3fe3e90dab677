// `realtime [--seconds S]`: real-time mode until Ctrl-C, or for S seconds;
// then the job is asked to stop and waited for.
#include "app/job_runner.h"
#include "cli/cli.h"

#include <cstdio>
#include <cstdlib>

namespace {

int run(CliContext& ctx) {
    uint32_t limitMs = 0;
    if (ctx.args.size() == 2 && ctx.args[0] == "--seconds") {
        char* end = nullptr;
        double s = strtod(ctx.args[1].c_str(), &end);
        if (end == ctx.args[1].c_str() || *end != '\0' || !(s > 0) || s > 4000000) {
            fprintf(stderr, "zor-read-cli: --seconds takes a number of seconds above 0\n");
            return 2;
        }
        limitMs = static_cast<uint32_t>(s * 1000 + 0.5);
        if (limitMs == 0) limitMs = 1;
    } else if (!ctx.args.empty()) {
        fprintf(stderr, "usage: zor-read-cli realtime [--seconds S]\n");
        return 2;
    }
    return finishWith(runJobAndWait(ctx, JOB_REAL_TIME, 0, 0, {}, limitMs));
}

CliRegistrar reg({"realtime", "realtime [--seconds S]",
                  "forward the unit's live telemetry to the viewer until Ctrl-C (or for S seconds)", run});

}  // namespace
