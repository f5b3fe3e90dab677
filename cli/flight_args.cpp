// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/flight_args.h"

#include "cli/exit_codes.h"

#include "platform/host_time.h"

#include <cstdio>

using zor::flight::FlightFileRequest;
using zor::flight::FlightFilesReport;
using zor::flight::FlightFilesResult;

// Arguments that are not file options collect in rest, which replaces args only on success. After
// a false return args is unchanged, but request may already hold some paths.
bool takeFlightFileArgs(std::vector<std::string>& args, FlightFileRequest& request) {
    std::vector<std::string> rest;
    for (size_t i = 0; i < args.size(); ++i) {
        std::string* target = args[i] == "--csv"   ? &request.csvPath
                              : args[i] == "--gpx" ? &request.gpxPath
                              : args[i] == "--kml" ? &request.kmlPath
                                                   : nullptr;
        if (!target) {
            rest.push_back(args[i]);
            continue;
        }
        // An empty path in request means the file was not asked for. So an empty FILE is refused,
        // and a path already set shows that the option was given twice.
        if (i + 1 >= args.size() || args[i + 1].empty() || !target->empty()) {
            fprintf(stderr, "zor-read-cli: %s needs one FILE\n", args[i].c_str());
            return false;
        }
        *target = args[++i];
        if (*target == "-" && target != &request.csvPath) {
            fprintf(stderr, "zor-read-cli: only the CSV can go to standard output\n");
            return false;
        }
    }
    args = rest;
    if (request.csvPath == "-") {
        // The flush is part of the answer: fwrite may only fill stdio's buffer, and an error in
        // passing the bytes on would show up later.
        request.toStdout = [](const char* p, size_t n) { return fwrite(p, 1, n, stdout) == n && fflush(stdout) == 0; };
        // The process number keeps the spool files of two runs at the same time apart.
        request.stdoutSpool = platform::temporaryFolder() + "/zor-read-" +
                              std::to_string(platform::processNumber()) + ".csv";
    }
    request.time.localToUtc = [](const zor::flight::CivilTime& c) {
        return platform::localToUtcMs(c.year, c.month, c.day, c.hours, c.minutes, c.seconds);
    };
    return true;
}

int reportFlightFiles(const FlightFileRequest& request, const FlightFilesReport& report, bool quiet) {
    switch (report.result) {
    case FlightFilesResult::Written:
        break;
    case FlightFilesResult::NoPositions:
        fprintf(stderr, "no GPS positions in this recording\n");
        // With a CSV asked for, missing positions are only reported: the summary below still
        // prints and the result is 0.
        if (request.csvPath.empty()) return cli::toInt(cli::ExitCode::NoPositions);
        break;
    case FlightFilesResult::NotCreated:
    case FlightFilesResult::NotWritten:
        fprintf(stderr, "zor-read-cli: unable to write file %s\n", report.failedPath.c_str());
        return cli::toInt(cli::ExitCode::FileError);
    }
    if (!quiet) {
        // Names just the files that exist now: "-" went to standard output, and without positions
        // the CSV alone was written.
        for (const std::string* p : {&request.csvPath, &request.gpxPath, &request.kmlPath})
            if (!p->empty() && *p != "-" &&
                !(report.result == FlightFilesResult::NoPositions && p != &request.csvPath))
                fprintf(stderr, "wrote %s\n", p->c_str());
        fprintf(stderr, "%llu data messages, %llu values, %llu track points\n",
                static_cast<unsigned long long>(report.dataMessages), static_cast<unsigned long long>(report.samples),
                static_cast<unsigned long long>(report.points));
    }
    return 0;
}
