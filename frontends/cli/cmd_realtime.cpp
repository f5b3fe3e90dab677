// SPDX-License-Identifier: GPL-3.0-or-later
// `realtime [--seconds S] [--csv|--gpx|--kml FILE]`: real-time mode until
// Ctrl-C, or for S seconds; then the job is asked to stop and waited for.
// With flight files it records them too (without the viewer under --no-udp).
#include "jobs/app_context.h"
#include "frontends/cli/cli.h"
#include "frontends/cli/flight_args.h"
#include "frontends/cli/output/progress_line.h"
#include "platform/host_time.h"

#include <cstdio>
#include <cstdlib>

namespace {

// The real-time job; its summary counts the frames.
zor::JobResult realTime(CliContext& ctx, zor::JobRequest request, uint32_t limitMs) {
    zor::JobResult r = runJobAndWait(ctx, std::move(request), limitMs);
    ctx.summary = "RealTime: " + cliout::groupThousands(ctx.progress->state().done) + " frames";
    return r;
}

int run(CliContext& ctx) {
    zor::flight::FlightFileRequest request;
    std::vector<std::string> args = ctx.args;
    if (!takeFlightFileArgs(args, request)) return 2;
    uint32_t limitMs = 0;
    if (args.size() == 2 && args[0] == "--seconds") {
        char* end = nullptr;
        double s = strtod(args[1].c_str(), &end);
        if (end == args[1].c_str() || *end != '\0' || !(s > 0) || s > 4000000) {
            fprintf(stderr, "zor-read-cli: --seconds takes a number of seconds above 0\n");
            return 2;
        }
        limitMs = static_cast<uint32_t>(s * 1000 + 0.5);
        if (limitMs == 0) limitMs = 1;
    } else if (!args.empty()) {
        fprintf(stderr, "usage: zor-read-cli realtime [--seconds S] [--csv FILE] [--gpx FILE] [--kml FILE]\n");
        return 2;
    }
    ctx.nextJobUnit = "frames";
    if (!request.any()) return finishWith(ctx, realTime(ctx, {zor::JobId::RealTime}, limitMs));
    if (int rc = checkFlightOutputs(request, {}); rc != 0) return rc;

    // Recorded while streaming: rows reach the part file as they come; the
    // files get their names when the stream stops (Ctrl-C, --seconds, a lost unit).
    request.live = true;
    request.time.hasFallback = true;  // without GPS times: the session's start
    request.time.fallbackUtcMs = platform::wallClockUtcMs();
    zor::flight::FlightFiles files(request);
    if (!files.open()) return reportFlightFiles(request, files.report(), ctx.opts.quiet);
    zor::JobRequest live(zor::JobId::RealTime);
    live.flightFiles = &files;
    live.toViewer = !ctx.opts.noUdp;
    zor::JobResult r = realTime(ctx, std::move(live), limitMs);
    int filesRc = reportFlightFiles(request, files.finish(), ctx.opts.quiet);
    return r == zor::JobResult::Done && filesRc != 0 ? filesRc : finishWith(ctx, r);
}

CliRegistrar reg({"realtime", "realtime [--seconds S] [--csv|--gpx|--kml FILE]",
                  "forward the unit's live telemetry to the viewer (and flight files) until Ctrl-C (or for S seconds)",
                  run});

}  // namespace
