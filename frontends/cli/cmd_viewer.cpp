// SPDX-License-Identifier: GPL-3.0-or-later
#include "frontends/cli/cli.h"
#include "jobs/viewer_launch.h"
#include "frontends/cli/exit_codes.h"

#include <cstdio>

namespace {

int run(CliContext& ctx) {
    if (launchViewer(*ctx.app) == LaunchResult::Started) return 0;
    // Its box said why (not found, or unable to run).
    fprintf(stderr, "zor-read-cli: the viewer program was not started\n");
    return cli::toInt(cli::ExitCode::ViewerNotStarted);
}

CliRegistrar reg({"viewer", "viewer", "start the viewer Orvane with this tool's UDP port", run, true});

}  // namespace
