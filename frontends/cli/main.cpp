// SPDX-License-Identifier: GPL-3.0-or-later
#include "frontends/cli/cli.h"

#include "frontends/cli/exit_codes.h"

#include "jobs/app_context.h"
#include "jobs/settings.h"
#include "platform/status_channel.h"
#include "frontends/cli/output/terminal_text.h"
#include "jobs/viewer_launch.h"
#include "frontends/cli/output/progress_line.h"
#include "platform/console.h"
#include "platform/clock.h"
#include "platform/interrupts.h"
#include "platform/status_window.h"
#include "platform/udp.h"
#include "resources/resource.h"
#include "resources/strings.h"
#include "telemetry/diag_log.h"
#include "telemetry/viewer_link.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

namespace {

std::map<std::string, CliCommand>& commands() {
    static std::map<std::string, CliCommand> m;
    return m;
}

// A job asked to stop by SIGTERM gets this long before the program ends anyway.
constexpr uint32_t TERMINATE_GRACE_MS = 1000;

constexpr size_t HELP_COLUMNS = 80;
constexpr size_t HELP_NAME_COLUMNS = 30;  // "  " + the name column

// "  name  text", the text wrapped at word boundaries so that no line passes
// HELP_COLUMNS, continued under itself; a name too wide for its column puts
// the text on the lines below.
void printHelpEntry(FILE* out, const std::string& name, const std::string& text) {
    std::string line = "  " + name;
    if (line.size() + 1 > HELP_NAME_COLUMNS) {
        fprintf(out, "%s\n", line.c_str());
        line.clear();
    }
    line.resize(HELP_NAME_COLUMNS, ' ');
    size_t at = 0;
    bool first = true;
    while (at < text.size()) {
        size_t room = HELP_COLUMNS - HELP_NAME_COLUMNS;
        size_t end = text.size();
        if (end - at > room) {
            end = text.rfind(' ', at + room);
            if (end == std::string::npos || end <= at) end = at + room;
        }
        if (!first) line = std::string(HELP_NAME_COLUMNS, ' ');
        fprintf(out, "%s%s\n", line.c_str(), text.substr(at, end - at).c_str());
        first = false;
        at = end;
        while (at < text.size() && text[at] == ' ') ++at;
    }
}

void usage(FILE* out) {
    fprintf(out,
            "usage: zor-read-cli [options] COMMAND [args]\n"
            "\n"
            "Reads the Vantrel unit's SD card through the FT232R adapter and feeds the\n"
            "Orvane viewer, without a window. Records go to standard output; a progress\n"
            "line (on a terminal), a summary and errors to standard error.\n"
            "\n"
            "commands:\n");
    for (const auto& [name, cmd] : commands()) printHelpEntry(out, cmd.usage, cmd.help);
    fprintf(out, "\noptions:\n");
    const std::pair<const char*, const char*> options[] = {
        {"--no-udp", "untick \"UDP enable\" (send nothing to the viewer)"},
        {"--save-debug", "tick \"save debug file\" (DBG.LOG)"},
        {"--save-udp", "tick \"save UDP file\" (UDP.LOG)"},
        {"--old-parameters", "tick \"Old parameters\" (values as index and text)"},
        {"--retry N", "answer Retry N times to an error box, then Cancel"},
        {"--yes", "answer Yes to questions (default No)"},
        {"--port PATH", "the adapter's serial device (overrides [Adapter] Port)"},
        {"-v, --verbose", "also print the status, progress and debug lines"},
        {"--quiet", "print errors only"},
        {"--json", "list and info: one JSON document on standard output"},
        {"-V, --version", "print the version and licence"},
        {"--help", "this text"},
    };
    for (const auto& [name, text] : options) printHelpEntry(out, name, text);
    fprintf(out, "\n");
    cli::printExitCodes(out);
    // The folders as they would be chosen, one to a line and never broken, so
    // that a path can be copied whole; nothing is made for --help.
    zor::Settings settings;
    const std::string folders = settings.foldersInUse();
    for (size_t at = 0; at < folders.size();) {
        size_t end = folders.find("; ", at);
        if (end == std::string::npos) end = folders.size();
        fprintf(out, "%s\n", folders.substr(at, end - at).c_str());
        at = end == folders.size() ? end : end + 2;
    }
}

void version() {
    printf("zor-read-cli (ZOR_Read) %s\nLicense GPL-3.0-or-later\n", ZOR_VERSION);
}

const char* iconName(platform::Icon i) {
    switch (i) {
    case platform::Icon::Error: return "error";
    case platform::Icon::Warning: return "warning";
    case platform::Icon::Information: return "information";
    case platform::Icon::Question: return "question";
    }
    return "";
}

}  // namespace

const char* jobLabel(zor::JobId jobId) {
    switch (jobId) {
    case zor::JobId::Update: return "Update";
    case zor::JobId::TestFile: return "Test file";
    case zor::JobId::Download: return "Download";
    case zor::JobId::RealTime: return "RealTime";
    case zor::JobId::Replay: return "Replay";
    case zor::JobId::Info: return "Info";
    case zor::JobId::ViewRecording: break;
    }
    return "Job";
}

CliRegistrar::CliRegistrar(const CliCommand& cmd) { commands()[cmd.name] = cmd; }

bool cliInterrupted() { return platform::interrupts().received() != platform::InterruptKind::None; }

platform::Answer ConsolePrompter::messageBox(const std::string& text, const std::string& caption,
                                             platform::Icon icon, platform::Buttons buttons) {
    progress_.printAbove(std::string("[") + iconName(icon) + "] " + caption + ": " + text);
    switch (buttons) {
    case platform::Buttons::Ok:
        return platform::Answer::Ok;
    case platform::Buttons::YesNo:
        progress_.printAbove(opts_.yes ? "  -> Yes" : "  -> No");
        return opts_.yes ? platform::Answer::Yes : platform::Answer::No;
    case platform::Buttons::RetryCancel:
        if (retriesLeft_ > 0) {
            --retriesLeft_;
            progress_.printAbove("  -> Retry");
            return platform::Answer::Retry;
        }
        progress_.printAbove("  -> Cancel");
        return platform::Answer::Cancel;
    }
    return platform::Answer::Cancel;
}

bool ConsolePrompter::openFile(const platform::FileDialog&, std::string&) { return false; }

bool ConsolePrompter::saveFile(const platform::FileDialog&, std::string&) { return false; }

void cliTimerStep(CliContext& ctx) {
    zor::RuntimeFlags& flags = ctx.app->flags;
    flags.udpEnabled.store(ctx.opts.noUdp ? 0 : 1);
    flags.saveDebugFile.store(ctx.opts.saveDebug ? 1 : 0);
    flags.saveUdpFile.store(ctx.opts.saveUdp ? 1 : 0);
    flags.oldParameters.store(ctx.opts.oldParameters ? 1 : 0);
    // A job that has ended is closed without another look at the viewer
    // socket: what the viewer sends after the job (its alive message) must not
    // hide that the job lost it.
    if (ctx.app->jobs->state() == JOB_FINISHED) {
        ctx.app->jobs->finishJob();
        return;
    }
    ctx.app->viewer->pollViewer();
}

zor::JobResult runJobAndWait(CliContext& ctx, zor::JobRequest request, uint32_t stopAfterMs) {
    zor::JobRunner& jobs = *ctx.app->jobs;
    cliTimerStep(ctx);  // the flags hold before the job reads them
    const zor::JobId jobId = request.id;
    if (jobs.start(std::move(request)) != 0) return zor::JobResult::NoJobBody;
    ctx.progress->start(jobLabel(jobId), ctx.nextJobTotal, ctx.nextJobUnit, platform::clock().tickMs());
    ctx.nextJobTotal = 0;
    ctx.nextJobUnit.clear();
    bool cancelSent = false, interruptSeen = false;
    uint32_t interruptAt = 0;
    // The timer step runs every 100 ms, not after each status message: it
    // polls the viewer socket, which the job's worker reads at the same time.
    const uint32_t started = platform::clock().tickMs();
    uint32_t lastStep = started;
    while (jobs.state() != JOB_IDLE) {
        uint32_t since = platform::clock().tickMs() - lastStep;
        ctx.loop->waitAndProcess(since >= 100 ? 0 : static_cast<int>(100 - since));
        if (cliInterrupted() && !interruptSeen) {
            // The bar goes first, so that a second signal ends the program on a clean line.
            ctx.progress->finish(ctx.opts.quiet ? "" : "stopping...");
            jobs.breakCommand();
            cancelSent = interruptSeen = true;
            interruptAt = platform::clock().tickMs();
        }
        // SIGTERM asks for an end soon: a job that does not stop within the
        // grace time is left behind (a second signal ends the program at once).
        const platform::InterruptKind kind = platform::interrupts().received();
        if (interruptSeen && kind == platform::InterruptKind::Terminate &&
            platform::clock().tickMs() - interruptAt >= TERMINATE_GRACE_MS)
            platform::interrupts().exitNow(platform::interruptExitCode(kind));
        if (stopAfterMs && !cancelSent && platform::clock().tickMs() - started >= stopAfterMs) {
            jobs.breakCommand();
            cancelSent = true;
        }
        if (platform::clock().tickMs() - lastStep >= 100) {
            lastStep = platform::clock().tickMs();
            cliTimerStep(ctx);
        }
    }
    ctx.loop->processPending();
    ctx.progress->clear();
    // An interrupted job ends the command: the next step must not run.
    if (cliInterrupted()) return zor::JobResult::Stopped;
    return jobs.result();
}

int finishWith(const CliContext& ctx, zor::JobResult r) {
    if (cliInterrupted()) {
        fprintf(stderr, "zor-read-cli: interrupted\n");
        return platform::interruptExitCode(platform::interrupts().received());
    }
    if (r == zor::JobResult::Done) return 0;
    if (r == zor::JobResult::LinkNotOpened)
        fprintf(stderr, "zor-read-cli: %s. %s\n", zor::toString(r), ctx.app->link->openHelp().c_str());
    else
        fprintf(stderr, "zor-read-cli: %s\n", zor::toString(r));
    return cli::toInt(cli::exitCodeFor(r));
}

int main(int argc, char** argv) {
    CliContext ctx;
    std::string name;
    // The arguments as UTF-8, so that file names in any script arrive whole.
    const std::vector<std::string> argList = platform::commandArguments(argc, argv);
    const size_t args = argList.size();
    for (size_t i = 0; i < args; ++i) {
        const std::string& a = argList[i];
        if (!name.empty()) {
            ctx.args.push_back(a);
        } else if (a == "--help" || a == "-h") {
            usage(stdout);
            return 0;
        } else if (a == "--version" || a == "-V") {
            version();
            return 0;
        } else if (a == "--no-udp") {
            ctx.opts.noUdp = true;
        } else if (a == "--save-debug") {
            ctx.opts.saveDebug = true;
        } else if (a == "--save-udp") {
            ctx.opts.saveUdp = true;
        } else if (a == "--old-parameters") {
            ctx.opts.oldParameters = true;
        } else if (a == "--yes") {
            ctx.opts.yes = true;
        } else if (a == "--quiet") {
            ctx.opts.quiet = true;
        } else if (a == "-v" || a == "--verbose") {
            ctx.opts.verbose = true;
        } else if (a == "--json") {
            ctx.opts.json = true;
        } else if (a == "--retry" || a == "--port") {
            if (i + 1 >= args) {
                fprintf(stderr, "zor-read-cli: %s needs a value\n", a.c_str());
                return 2;
            }
            const std::string value = argList[++i];
            if (a == "--port") {
                ctx.opts.port = value;
            } else if (value.empty() || value.size() > 9 || value.find_first_not_of("0123456789") != std::string::npos) {
                // Each Retry tries again: a count that is not a number of tries is refused, not read as 0 or as years of tries.
                fprintf(stderr, "zor-read-cli: --retry takes a whole number from 0 to 999999999\n");
                return 2;
            } else {
                ctx.opts.retries = atoi(value.c_str());
            }
        } else if (a.size() > 1 && a[0] == '-') {
            fprintf(stderr, "zor-read-cli: unknown option %s\n", a.c_str());
            usage(stderr);
            return 2;
        } else {
            name = a;
        }
    }
    if (name.empty()) {
        usage(stderr);
        return 2;
    }
    auto it = commands().find(name);
    if (it == commands().end()) {
        fprintf(stderr, "zor-read-cli: unknown command %s\n", name.c_str());
        usage(stderr);
        return 2;
    }
    if (it->second.noArguments && !ctx.args.empty()) {
        fprintf(stderr, "usage: zor-read-cli %s\n", it->second.usage);
        return 2;
    }

    platform::interrupts().install();

    platform::EventLoop loop;
    platform::LoopStatusWindow window(loop);
    if (ctx.opts.quiet && ctx.opts.verbose) {
        fprintf(stderr, "zor-read-cli: --quiet and --verbose exclude each other\n");
        return 2;
    }
    // The bar only where a person watches it, and not between the lines of -v.
    const bool drawBar = !ctx.opts.quiet && !ctx.opts.verbose && platform::isTerminal(platform::Stream::Error);
    cliout::ProgressLine progress(
        drawBar,
        [](const std::string& text) {
            fputs(text.c_str(), stderr);
            fflush(stderr);
        },
        platform::terminalColumns(platform::Stream::Error) - 1, platform::terminalKnowsEscapes());
    ConsolePrompter prompter(ctx.opts, progress);
    std::string lastProgress;
    const bool verbose = ctx.opts.verbose;
    // The card's bytes (names, the information block) reach these lines.
    if (verbose)
        window.onDebug = [](const std::string& l) { fprintf(stderr, "%s\n", showControlBytes(l).c_str()); };
    window.onStatus = [verbose, &progress](const std::string& s) {
        if (verbose && !s.empty()) fprintf(stderr, "status: %s\n", showControlBytes(s).c_str());
        progress.label(showControlBytes(s), platform::clock().tickMs());
    };
    window.onProgress = [verbose, &progress, &lastProgress](const std::string& p) {
        progress.progress(p, platform::clock().tickMs());
        if (!verbose) return;
        // Percentages are shown in steps of ten; other texts as they come.
        int pct = -1;
        if (sscanf(p.c_str(), "%d %%", &pct) == 1 && p.find('%') != std::string::npos) {
            int prev = -1;
            sscanf(lastProgress.c_str(), "%d", &prev);
            if (pct / 10 == prev / 10 && pct != 100) return;
        } else if (p == lastProgress) {
            return;
        }
        lastProgress = p;
        fprintf(stderr, "progress: %s\n", p.c_str());
    };
    platform::setStatusWindow(&window);
    platform::setPrompter(&prompter);
    ctx.loop = &loop;
    ctx.window = &window;
    ctx.prompter = &prompter;
    ctx.progress = &progress;
    zor::AppContext app;
    app.adapterPortOverride = ctx.opts.port;
    installJobBodies(*app.jobs);
    ctx.app = &app;
    // What the program does first: the socket library; without it the
    // program ends, as the window does (nothing to do on POSIX).
    if (!platform::network().startup()) {
        fprintf(stderr, "zor-read-cli: %s\n", loadResourceString(IDP_SOCKETS_INIT_FAILED));
        platform::setStatusWindow(nullptr);
        platform::setPrompter(nullptr);
        return cli::toInt(cli::ExitCode::ViewerNotReached);
    }
    // What the window does when it opens: the log paths, then the viewer socket.
    app.flags.setLogFolder(app.settings.dataFolder());
    openViewerLink(app);

    const uint32_t commandStart = platform::clock().tickMs();
    int rc = it->second.run(ctx);
    loop.processPending();
    if (rc == 0 && !ctx.opts.quiet && !ctx.summary.empty())
        progress.finish(ctx.summary + " in " + cliout::formatDuration(platform::clock().tickMs() - commandStart));
    // Stopped by Ctrl-C or SIGTERM: 130 or 143, whatever the command made of it.
    if (cliInterrupted()) rc = platform::interruptExitCode(platform::interrupts().received());
    app.viewer->close();
    platform::setStatusWindow(nullptr);
    platform::setPrompter(nullptr);
    return rc;
}
