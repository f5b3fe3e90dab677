// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/cli.h"
#include "app/viewer_launch.h"

#include <cstdio>

namespace {

int run(CliContext& ctx) {
    if (!ctx.args.empty()) {
        fprintf(stderr, "usage: zor-read-cli viewer\n");
        return 2;
    }
    // Exit code 1 covers every launch result but LAUNCH_STARTED; a stray argument gives 2 and
    // nothing is launched.
    return launchViewer(*ctx.app) == LAUNCH_STARTED ? 0 : 1;
}

CliRegistrar reg({"viewer", "viewer", "start the viewer Orvane with this tool's UDP port", run});

}  // namespace
