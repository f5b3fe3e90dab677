// SPDX-License-Identifier: GPL-3.0-or-later
#include "frontends/cli/flight_args.h"

#include "frontends/cli/exit_codes.h"

#include "platform/host_time.h"
#include "platform/output_file.h"

#include <cstdio>

using zor::flight::FlightFileRequest;
using zor::flight::FlightFilesReport;
using zor::flight::FlightFilesResult;

// Handles the --csv, --gpx and --kml options for the commands that write flight files.
// takeFlightFileArgs comes first and moves the options out of the argument list into the request;
// checkFlightOutputs then tests the paths before the command starts its work; reportFlightFiles
// turns the final report into messages and an exit code. A lone "-" counts as a file argument and
// means standard output, which only the CSV may use.
bool isFileArgument(const std::string& word) { return word == "-" || (!word.empty() && word[0] != '-'); }

bool takeFlightFileArgs(std::vector<std::string>& args, FlightFileRequest& request) {
    std::vector<std::string> rest;
    for (size_t i = 0; i < args.size(); ++i) {
        // Points at the request's own field, so one path of code serves all three options; null
        // marks a word that is kept for the command to judge.
        std::string* target = args[i] == "--csv"   ? &request.csvPath
                              : args[i] == "--gpx" ? &request.gpxPath
                              : args[i] == "--kml" ? &request.kmlPath
                                                   : nullptr;
        if (!target) {
            rest.push_back(args[i]);
            continue;
        }
        // A field that is already filled means the option was given twice. In "--csv --gpx a" the
        // word after --csv starts with '-', so it is refused rather than taken as a file name.
        if (i + 1 >= args.size() || !isFileArgument(args[i + 1]) || !target->empty()) {
            fprintf(stderr, "zor-read-cli: %s needs one FILE (a name that starts with '-' is given as ./NAME)\n",
                    args[i].c_str());
            return false;
        }
        *target = args[++i];
        if (*target == "-" && target != &request.csvPath) {
            fprintf(stderr, "zor-read-cli: only the CSV can go to standard output\n");
            return false;
        }
    }
    // Replaced only once every word has been accepted; after a false return args is unchanged,
    // though request may be partly filled.
    args = rest;
    if (request.csvPath == "-") {
        // Each piece is flushed, so that a failed write to standard output shows up in this call's
        // result and not later.
        request.toStdout = [](const char* p, size_t n) { return fwrite(p, 1, n, stdout) == n && fflush(stdout) == 0; };
        // The process number keeps two runs at the same time from sharing one spool file.
        request.stdoutSpool = platform::temporaryFolder() + "/zor-read-" +
                              std::to_string(platform::processNumber()) + ".csv";
    }
    request.time.localToUtc = [](const zor::flight::CivilTime& c) {
        return platform::localToUtcMs(c.year, c.month, c.day, c.hours, c.minutes, c.seconds);
    };
    return true;
}

int checkFlightOutputs(const FlightFileRequest& request, const std::vector<std::string>& inputs) {
    std::vector<std::string> outputs;
    for (const std::string* p : {&request.csvPath, &request.gpxPath, &request.kmlPath})
        if (!p->empty()) outputs.push_back(*p);
    std::string why;
    // why is a whole message for Clash, but for NotWritable it completes the words "unable to
    // write file".
    switch (platform::checkOutputs(outputs, inputs, why)) {
    case platform::OutputsCheck::Ok:
        return 0;
    case platform::OutputsCheck::Clash:
        fprintf(stderr, "zor-read-cli: %s\n", why.c_str());
        return cli::toInt(cli::ExitCode::Usage);
    case platform::OutputsCheck::NotWritable:
        fprintf(stderr, "zor-read-cli: unable to write file %s\n", why.c_str());
        return cli::toInt(cli::ExitCode::FileError);
    }
    return cli::toInt(cli::ExitCode::Usage);
}

int reportFlightFiles(const FlightFileRequest& request, const FlightFilesReport& report, bool quiet) {
    if (report.valuesPastLimit > 0)
        fprintf(stderr, "more than %zu parameters: %llu values of the parameters past them are in no file\n",
                zor::flight::ParameterTable::MAX_PARAMETERS, static_cast<unsigned long long>(report.valuesPastLimit));
    switch (report.result) {
    case FlightFilesResult::Written:
        break;
    case FlightFilesResult::NoPositions:
        fprintf(stderr, "no GPS positions in this recording\n");
        // With --gpx alone this ends with code 8. With --csv as well, the CSV still counts as
        // success: the code goes on, names only the CSV as written and returns 0.
        if (request.csvPath.empty()) return cli::toInt(cli::ExitCode::NoPositions);
        break;
    case FlightFilesResult::NotCreated:
    case FlightFilesResult::NotWritten:
        // The failed path stands in when the report gives no reason.
        fprintf(stderr, "zor-read-cli: unable to write file %s\n",
                (report.why.empty() ? report.failedPath : report.why).c_str());
        return cli::toInt(cli::ExitCode::FileError);
    }
    if (!quiet) {
        for (const std::string* p : {&request.csvPath, &request.gpxPath, &request.kmlPath})
            if (!p->empty() && *p != "-" &&
                !(report.result == FlightFilesResult::NoPositions && p != &request.csvPath))
                fprintf(stderr, "wrote %s\n", p->c_str());
        // Track points only when a track was asked for: a CSV alone has none to count.
        std::string points;
        if (request.trackAsked())
            points = ", " + std::to_string(static_cast<unsigned long long>(report.points)) + " track points";
        fprintf(stderr, "%llu data messages, %llu values%s\n", static_cast<unsigned long long>(report.dataMessages),
                static_cast<unsigned long long>(report.samples), points.c_str());
    }
    return 0;
}
