// SPDX-License-Identifier: GPL-3.0-or-later
// `convert FILE.log --csv FILE --gpx FILE --kml FILE`: a telemetry .log file
// (the viewer's line format, either value form) to flight files. Needs no
// unit and no viewer. It runs on the main thread and looks at Ctrl-C and
// SIGTERM after each piece of the file: the first one stops the reading and
// no file is put in place (the part files go); a second one ends the program
// at once, and the part files still go.
#include "frontends/cli/cli.h"
#include "frontends/cli/exit_codes.h"
#include "frontends/cli/flight_args.h"
#include "frontends/cli/output/progress_line.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/host_time.h"
#include "platform/interrupts.h"

#include <cstdio>

namespace {

int run(CliContext& ctx) {
    const char* usage = "usage: zor-read-cli convert FILE.log [--csv FILE] [--gpx FILE] [--kml FILE]\n";
    zor::flight::FlightFileRequest request;
    std::vector<std::string> args = ctx.args;
    if (!takeFlightFileArgs(args, request)) return 2;
    if (args.size() != 1 || !request.any()) {
        fputs(usage, stderr);
        return 2;
    }
    const std::string& log = args[0];
    // Before anything is read: no output may name the input or another output,
    // and each must be writable.
    if (int rc = checkFlightOutputs(request, {log}); rc != 0) return rc;
    // Without GPS times, the track's times come from the file's: it was
    // written as the flight went, so its last write is the last message.
    request.time.hasFallback = platform::fileModifiedUtcMs(log, request.time.fallbackUtcMs);
    request.time.fallbackIsEnd = true;
    const int64_t size = platform::files().size(log);
    ctx.progress->start("Convert", size > 0 ? static_cast<uint64_t>(size) : 0, "B", platform::clock().tickMs());
    zor::flight::ConvertOutcome out = zor::flight::convertLogFile(log, request, [&ctx](uint64_t done) {
        ctx.progress->count(done, platform::clock().tickMs());
        return !cliInterrupted();
    });
    ctx.progress->clear();
    if (out.read == zor::flight::LogReadResult::Stopped) return finishWith(ctx, zor::JobResult::Stopped);
    if (out.read == zor::flight::LogReadResult::NotOpened && out.files.result == zor::flight::FlightFilesResult::Written) {
        fprintf(stderr, "zor-read-cli: unable to open file %s: %s\n", log.c_str(), platform::files().lastError().c_str());
        return cli::toInt(cli::ExitCode::FileError);
    }
    int rc = reportFlightFiles(request, out.files, ctx.opts.quiet);
    if (out.stats.notParsed > 0)
        fprintf(stderr, "%llu of %llu lines could not be read and were skipped (the first is line %llu)\n",
                static_cast<unsigned long long>(out.stats.notParsed), static_cast<unsigned long long>(out.stats.lines),
                static_cast<unsigned long long>(out.stats.firstNotParsed));
    if (rc == 0 && out.read == zor::flight::LogReadResult::ReadError) {
        fprintf(stderr, "zor-read-cli: a read error ended %s early\n", log.c_str());
        return cli::toInt(cli::ExitCode::FileError);
    }
    return rc;
}

CliRegistrar reg({"convert", "convert FILE.log --csv|--gpx|--kml FILE",
                  "a telemetry .log file to CSV, GPX and KML files (\"-\": CSV to standard output)", run});

}  // namespace
