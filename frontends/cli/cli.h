// SPDX-License-Identifier: GPL-3.0-or-later
// The headless front end: the same job bodies through the same job runner,
// with the main thread in the window's part (the status channel's receiving
// end and the 100 ms timer step). Each subcommand lives in its own cmd_*.cpp
// and registers itself with a CliRegistrar.
#pragma once
#include "jobs/job_runner.h"
#include "platform/event_loop.h"
#include "platform/prompts.h"

namespace cliout {
class ProgressLine;
}
namespace zor {
struct AppContext;
}

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct CliOptions {
    bool noUdp = false;
    bool saveDebug = false;
    bool saveUdp = false;
    bool oldParameters = false;
    int retries = 0;        // Retry answers before Cancel
    bool yes = false;       // the answer to Yes/No boxes
    std::string port;       // --port: overrides [Adapter] Port
    bool quiet = false;     // --quiet: errors only on standard error
    bool verbose = false;   // -v: the status, progress and debug lines
    bool json = false;      // --json: list and info as one JSON document
};

// Prints boxes to standard error and answers them from the options. The CLI
// names its files on the command line, so a file dialog is never asked for
// (one that is anyway counts as cancelled).
class ConsolePrompter : public platform::Prompter {
public:
    ConsolePrompter(const CliOptions& o, cliout::ProgressLine& progress)
        : opts_(o), progress_(progress), retriesLeft_(o.retries) {}
    platform::Answer messageBox(const std::string& text, const std::string& caption, platform::Icon icon,
                                platform::Buttons buttons) override;
    bool openFile(const platform::FileDialog& dlg, std::string& path) override;
    bool saveFile(const platform::FileDialog& dlg, std::string& path) override;

private:
    const CliOptions& opts_;
    cliout::ProgressLine& progress_;
    int retriesLeft_;
};

struct CliContext {
    CliOptions opts;
    zor::AppContext* app = nullptr;  // the context main built: the link, the card store, the job runner
    std::vector<std::string> args;  // the subcommand's own arguments
    platform::EventLoop* loop = nullptr;
    platform::LoopStatusWindow* window = nullptr;
    ConsolePrompter* prompter = nullptr;
    cliout::ProgressLine* progress = nullptr;
    // What the next job's percent counts, for the rate on the progress line
    // (0: nothing known); each job start takes and clears it.
    uint64_t nextJobTotal = 0;
    std::string nextJobUnit;
    // The line that ends a command that did what it was asked (" in 0.7 s"
    // is added); nothing when empty.
    std::string summary;
};

struct CliCommand {
    const char* name;
    const char* usage;  // e.g. "test-file"
    const char* help;   // one line
    int (*run)(CliContext& ctx);
    // A command that takes no arguments refuses any (a usage error), so that
    // an option put after it is not passed over in silence.
    bool noArguments = false;
};

struct CliRegistrar {
    explicit CliRegistrar(const CliCommand& cmd);
};

// Starts a job and plays the window's part until it is closed; returns the
// job's result (NoJobBody when the start was refused). Ctrl-C or SIGTERM asks
// the job to stop, and the result is then Stopped (a job that SIGTERM does not
// stop within a second is left and the program ends with 143); the end of
// stopAfterMs, when it is not 0, also asks the job to stop.
zor::JobResult runJobAndWait(CliContext& ctx, zor::JobRequest request, uint32_t stopAfterMs = 0);
// The exit code for a job's result, after one line on standard error that says
// what went wrong (nothing for Done). An interrupted run gives 130 (Ctrl-C) or
// 143 (SIGTERM) whatever the job's result.
int finishWith(const CliContext& ctx, zor::JobResult r);
// After an update that was done: 0 when it read the card's area category
// (and, with deviceTable, the device table); otherwise one line on standard
// error that names what was not read and why, and the exit code for a card
// that could not be read. The update reads the areas in turn and stops at the
// first that fails, so the areas before it still serve their commands.
int needCardParts(CliContext& ctx, int32_t category, bool deviceTable = false);
// One step of the window's 100 ms timer.
void cliTimerStep(CliContext& ctx);
// True once Ctrl-C (SIGINT) or SIGTERM arrived (a second one ends the program at once).
bool cliInterrupted();
