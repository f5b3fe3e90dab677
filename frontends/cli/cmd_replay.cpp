// SPDX-License-Identifier: GPL-3.0-or-later
#include "jobs/job_runner.h"
#include "frontends/cli/cli.h"

#include <cstdio>

namespace {

int run(CliContext& ctx) {
    // An empty name is no file (the window's cancelled dialog), never a replay that was done.
    if (ctx.args.size() != 1 || ctx.args[0].empty()) {
        fprintf(stderr, "usage: zor-read-cli replay FILE\n");
        return 2;
    }
    ctx.summary = "Replayed " + ctx.args[0];
    return finishWith(ctx, runJobAndWait(ctx, {zor::JobId::Replay, 0, 0, ctx.args[0]}));
}

CliRegistrar reg({"replay", "replay FILE", "play a telemetry .log file to the viewer (starts it first)", run});

}  // namespace
