// SPDX-License-Identifier: GPL-3.0-or-later
// zor-soak: the fault-injection soak of the tool, run on demand (its short
// form is part of the test suite). It drives the tool's own code in this
// process against vantrel-sim and orvane-sim as separate programs and against
// in-memory doubles, with faults switched on, and checks every outcome
// against the truth (the card, the viewer's record, the files on disk).
// Exits 0 when every promise held, 1 otherwise, and prints a table.
#include "soak_support.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

void usage() {
    printf(
        "usage: zor-soak [--short] [--part link|vanish|card|viewer|files]... [--seed N]\n"
        "                [--link-runs N] [--card-runs N] [--vanish-runs N] [--viewer-lines N] [--no-mounts]\n"
        "\n"
        "Runs the fault-injection soak: the device link over a pseudo-terminal against\n"
        "vantrel-sim with every failure mode at 1%%, 5%%, 10%% and 30%% (updates and sound\n"
        "downloads), the adapter vanishing mid-read, damaged cards on the virtual clock,\n"
        "the viewer link against orvane-sim and a process spraying forged datagrams, and\n"
        "the files in a read-only folder and on a full disk (real tmpfs when this process\n"
        "may mount one). --short is the quick form the test suite runs.\n");
}

}  // namespace

int main(int argc, char** argv) {
    soak::Options o;
    std::vector<std::string> parts;
    std::string sprayTarget, forgeFrom = "127.0.0.2";
    double spraySeconds = 30;
    double sprayRate = -1;  // datagrams per second; 0 as fast as it goes; below 0 the soak's own pace
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto next = [&]() -> std::string {
            if (i + 1 >= argc) {
                fprintf(stderr, "zor-soak: %s needs a value\n", a.c_str());
                exit(2);
            }
            return argv[++i];
        };
        if (a == "--short") o.shortForm = true;
        else if (a == "--part") parts.push_back(next());
        else if (a == "--seed") o.seed = std::strtoull(next().c_str(), nullptr, 10);
        else if (a == "--link-runs") o.linkRunsPerConfig = std::atoi(next().c_str());
        else if (a == "--card-runs") o.cardRuns = std::atoi(next().c_str());
        else if (a == "--vanish-runs") o.vanishRuns = std::atoi(next().c_str());
        else if (a == "--viewer-lines") o.viewerLines = std::atoi(next().c_str());
        else if (a == "--no-mounts") o.mounts = false;
        else if (a == "--spray") sprayTarget = next();
        else if (a == "--forge-from") forgeFrom = next();
        else if (a == "--seconds") spraySeconds = std::atof(next().c_str());
        else if (a == "--rate") sprayRate = std::atof(next().c_str());
        else if (a == "--help" || a == "-h") {
            usage();
            return 0;
        } else {
            fprintf(stderr, "zor-soak: unknown option %s\n", a.c_str());
            usage();
            return 2;
        }
    }
    if (!sprayTarget.empty()) return soak::sprayMain(sprayTarget, forgeFrom, spraySeconds, sprayRate);
    if (parts.empty()) parts = {"card", "files", "link", "vanish", "viewer"};

    std::vector<soak::Tally> tallies;
    const time_t start = time(nullptr);
    for (const std::string& p : parts) {
        fprintf(stderr, "zor-soak: part %s\n", p.c_str());
        const time_t t0 = time(nullptr);
        soak::Tally t;
        FreshContext fresh;  // each part starts on a fresh application context (its settings found anew)
        if (p == "link") t = soak::linkSoak(o);
        else if (p == "vanish") t = soak::vanishSoak(o);
        else if (p == "card") t = soak::cardSoak(o);
        else if (p == "viewer") t = soak::viewerSoak(o);
        else if (p == "files") t = soak::filesSoak(o);
        else {
            fprintf(stderr, "zor-soak: unknown part %s\n", p.c_str());
            return 2;
        }
        t.notes += "took " + std::to_string(time(nullptr) - t0) + " s";
        tallies.push_back(std::move(t));
    }

    int problems = 0;
    printf("\n%-14s %6s  %s\n", "part", "runs", "what was fed / outcomes / longest wait / memory / problems");
    for (const soak::Tally& t : tallies) {
        printf("%-14s %6d  %s\n", t.name.c_str(), t.runs, t.fed.c_str());
        printf("%-14s %6s  outcomes: %s\n", "", "", t.outcomeText().c_str());
        if (t.longestWaitMs > 0) printf("%-14s %6s  longest time without a request: %.0f ms\n", "", "", t.longestWaitMs);
        if (!t.memory.empty()) printf("%-14s %6s  memory: %s\n", "", "", t.memory.c_str());
        if (!t.notes.empty()) printf("%-14s %6s  %s\n", "", "", t.notes.c_str());
        printf("%-14s %6s  %s\n", "", "", t.problems.empty() ? "all held" : "PROBLEMS:");
        for (const std::string& p : t.problems) printf("%-14s %6s    - %s\n", "", "", p.c_str());
        problems += static_cast<int>(t.problems.size());
    }
    printf("zor-soak: %d problem(s), %ld s in all\n", problems, static_cast<long>(time(nullptr) - start));
    return problems == 0 ? 0 : 1;
}
