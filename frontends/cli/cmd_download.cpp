// SPDX-License-Identifier: GPL-3.0-or-later
// `download sound N [-o FILE]`, `download telemetry N` and `export N`: the
// update job, then the download job for entry N of the list (1 = first).
#include "jobs/app_context.h"
#include "jobs/job_runner.h"
#include "frontends/cli/cli.h"
#include "frontends/cli/exit_codes.h"
#include "frontends/cli/flight_args.h"
#include "frontends/cli/output/progress_line.h"
#include "store/download.h"
#include "store/sdc_fat.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// N as a positive whole number, or 0.
uint32_t entryNumber(const std::string& s) {
    if (s.empty() || s.size() > 9 || s.find_first_not_of("0123456789") != std::string::npos) return 0;
    return static_cast<uint32_t>(strtoul(s.c_str(), nullptr, 10));
}

// The update job, then a check that entry n of the category's list exists: 0
// when it does, else the exit code (with one line on standard error).
int updateFor(CliContext& ctx, int32_t category, uint32_t n) {
    const char* list = category == CAT_SOUND ? "Sound" : "Telemetry";
    zor::JobResult r = runJobAndWait(ctx, {zor::JobId::Update});
    if (r != zor::JobResult::Done || cliInterrupted()) return finishWith(ctx, r);
    // A recording's lines need the device table for their labels.
    if (int rc = needCardParts(ctx, category, category == CAT_TELEMETRY); rc != 0) return rc;
    uint32_t count;
    {
        auto card = ctx.app->store->view();
        count = getCntFAT(card->fatArea[category]);
    }
    if (n > count) {
        fprintf(stderr, "zor-read-cli: the %s list has %u entr%s; there is no entry %u\n", list, count,
                count == 1 ? "y" : "ies", n);
        return cli::toInt(cli::ExitCode::NoSuchEntry);
    }
    // The read's percent counts the item's bytes.
    auto card = ctx.app->store->view();
    ctx.nextJobTotal = getLenFAT(card->fatArea[category], n - 1);
    ctx.nextJobUnit = "B";
    return 0;
}

int download(CliContext& ctx, int32_t category, uint32_t n, const std::string& file) {
    int rc = updateFor(ctx, category, n);
    if (rc != 0) return rc;
    // A sound goes to FILE, or under the name the window offers, in the current folder.
    std::string path;
    if (category == CAT_SOUND) path = file.empty() ? wavDefaultName(*ctx.app->store, n - 1, CAT_SOUND) : file;
    zor::JobResult r = runJobAndWait(
        ctx, {zor::JobId::Download, category, static_cast<int32_t>(n - 1), path});
    if ((r == zor::JobResult::ViewerNotReady || r == zor::JobResult::ViewerLost) && !cliInterrupted()) {
        fprintf(stderr, "zor-read-cli: the viewer was not reached; the recording was not exported whole\n");
        return cli::toInt(cli::ExitCode::ViewerNotReached);
    }
    const std::string bytes = " (" + cliout::groupThousands(ctx.progress->state().total) + " bytes)";
    ctx.summary = category == CAT_SOUND ? "Saved " + path + bytes : "Exported recording " + std::to_string(n) + bytes + " to the viewer";
    return finishWith(ctx, r);
}

int downloadCommand(CliContext& ctx) {
    const char* usage = "usage: zor-read-cli download sound N [-o FILE] | download telemetry N\n";
    std::string what, file;
    uint32_t n = 0;
    bool haveFile = false;
    for (size_t i = 0; i < ctx.args.size(); ++i) {
        const std::string& a = ctx.args[i];
        if (a == "-o" && i + 1 < ctx.args.size() && !haveFile && isFileArgument(ctx.args[i + 1])) {
            file = ctx.args[++i];
            haveFile = true;
        } else if (what.empty()) {
            what = a;
        } else if (n == 0 && entryNumber(a) != 0) {
            n = entryNumber(a);
        } else {
            fputs(usage, stderr);
            return 2;
        }
    }
    if (n == 0 || (what != "sound" && what != "telemetry") || (haveFile && (what != "sound" || file.empty()))) {
        fputs(usage, stderr);
        return 2;
    }
    return download(ctx, what == "sound" ? CAT_SOUND : CAT_TELEMETRY, n, file);
}

int exportCommand(CliContext& ctx) {
    zor::flight::FlightFileRequest request;
    std::vector<std::string> args = ctx.args;
    if (!takeFlightFileArgs(args, request)) return 2;
    uint32_t n = args.size() == 1 ? entryNumber(args[0]) : 0;
    if (n == 0) {
        fprintf(stderr, "usage: zor-read-cli export N [--csv FILE] [--gpx FILE] [--kml FILE]\n");
        return 2;
    }
    if (!request.any()) return download(ctx, CAT_TELEMETRY, n, "");
    if (int rc = checkFlightOutputs(request, {}); rc != 0) return rc;
    // To flight files only: the viewer is neither started nor fed.
    zor::flight::FlightFiles files(request);
    if (!files.open()) return reportFlightFiles(request, files.report(), ctx.opts.quiet);
    int rc = updateFor(ctx, CAT_TELEMETRY, n);
    if (rc != 0) return rc;
    zor::JobRequest exportJob(zor::JobId::Download, CAT_TELEMETRY, static_cast<int32_t>(n - 1));
    exportJob.flightFiles = &files;
    exportJob.toViewer = false;
    zor::JobResult r = runJobAndWait(ctx, std::move(exportJob));
    if (r != zor::JobResult::Done) return finishWith(ctx, r);
    ctx.summary = "Exported recording " + std::to_string(n) + " (" + cliout::groupThousands(ctx.progress->state().total) +
                  " bytes) to flight files";
    rc = reportFlightFiles(request, files.finish(), ctx.opts.quiet);
    return rc != 0 ? rc : finishWith(ctx, r);
}

CliRegistrar regDownload({"download", "download sound|telemetry N",
                          "read the records, then save sound N as .wav (-o FILE) or send recording N to the viewer",
                          downloadCommand});
CliRegistrar regExport({"export", "export N [--csv|--gpx|--kml FILE]",
                        "read the records, then send telemetry recording N to the viewer, or to flight files",
                        exportCommand});

}  // namespace
