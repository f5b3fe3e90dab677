/*
 * Runs one console command in place of the window: options are parsed, the command is looked up in
 * a table filled by CliRegistrar objects, and the status window, prompter, viewer link and
 * application context are set up around its run function. Commands that need a job call
 * runJobAndWait, which starts it and then turns the event loop, with cliTimerStep every 100 ms,
 * until the shared jobBlock is idle. finishWith turns the job's result into a message and an exit
 * code. An interrupt overrides the result at each of these stages.
 */
#include "cli/cli.h"

#include "cli/exit_codes.h"

#include "app/app_context.h"
#include "app/job_runner.h"
#include "app/runtime_flags.h"
#include "app/settings.h"
#include "app/status_channel.h"
#include "app/terminal_text.h"
#include "platform/clock.h"
#include "platform/interrupts.h"
#include "platform/status_window.h"
#include "telemetry/diag_log.h"
#include "telemetry/viewer_link.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

namespace {

// The map is a local static because registrars in other source files run during static
// initialization, in no fixed order between files; the first call creates it, whoever makes it.
std::map<std::string, CliCommand>& commands() {
    static std::map<std::string, CliCommand> m;
    return m;
}

// A job asked to stop by SIGTERM gets this long before the program ends anyway.
constexpr uint32_t TERMINATE_GRACE_MS = 1000;

void usage(FILE* out) {
    fprintf(out,
            "usage: zor-read-cli [options] COMMAND [args]\n"
            "\n"
            "Reads the Vantrel unit's SD card through the FT232R adapter and feeds the\n"
            "Orvane viewer, without a window. Debug lines go to standard error.\n"
            "\n"
            "commands:\n");
    for (const auto& [name, cmd] : commands()) fprintf(out, "  %-28s %s\n", cmd.usage, cmd.help);
    fprintf(out,
            "\n"
            "options:\n"
            "  --no-udp            untick \"UDP enable\" (send nothing to the viewer)\n"
            "  --save-debug        tick \"save debug file\" (DBG.LOG)\n"
            "  --save-udp          tick \"save UDP file\" (UDP.LOG)\n"
            "  --old-parameters    tick \"Old parameters\" (values as index and text)\n"
            "  --retry N           answer Retry N times to an error box, then Cancel\n"
            "  --yes               answer Yes to questions (default No)\n"
            "  --port PATH         the adapter's serial device (overrides [Adapter] Port)\n"
            "  --quiet             print no debug lines\n"
            "  --help              this text\n"
            "\n");
    fprintf(out, "%s\n", foldersInUse().c_str());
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

// Runs before main. A second command registered under the same name replaces the first.
CliRegistrar::CliRegistrar(const CliCommand& cmd) { commands()[cmd.name] = cmd; }

// Stays true after the signal, as it reads what was received and resets nothing; runJobAndWait,
// finishWith and main each rely on asking it again.
bool cliInterrupted() { return platform::interrupts().received() != platform::InterruptKind::None; }

// Answers from the options without waiting for input, and prints the choice so that the log shows
// it. With two retries left, three RetryCancel boxes get Retry, Retry, Cancel; the count is shared
// by all boxes of the run, not renewed for each.
platform::Answer ConsolePrompter::messageBox(const std::string& text, const std::string& caption,
                                             platform::Icon icon, platform::Buttons buttons) {
    fprintf(stderr, "[%s] %s: %s\n", iconName(icon), caption.c_str(), text.c_str());
    switch (buttons) {
    case platform::Buttons::Ok:
        return platform::Answer::Ok;
    case platform::Buttons::YesNo:
        fprintf(stderr, "  -> %s\n", opts_.yes ? "Yes" : "No");
        return opts_.yes ? platform::Answer::Yes : platform::Answer::No;
    case platform::Buttons::RetryCancel:
        if (retriesLeft_ > 0) {
            --retriesLeft_;
            fprintf(stderr, "  -> Retry\n");
            return platform::Answer::Retry;
        }
        fprintf(stderr, "  -> Cancel\n");
        return platform::Answer::Cancel;
    }
    return platform::Answer::Cancel;
}

bool ConsolePrompter::openFile(const platform::FileDialog&, std::string&) { return false; }

bool ConsolePrompter::saveFile(const platform::FileDialog&, std::string&) { return false; }

// One tick of the window's timer: copies the options to the shared flags, then either closes an
// ended job or polls the viewer.
void cliTimerStep(CliContext& ctx) {
    udpEnabled.store(ctx.opts.noUdp ? 0 : 1);
    saveDebugFile.store(ctx.opts.saveDebug ? 1 : 0);
    saveUdpFile.store(ctx.opts.saveUdp ? 1 : 0);
    oldParameters.store(ctx.opts.oldParameters ? 1 : 0);
    // A job that has ended is closed without another look at the viewer
    // socket: what the viewer sends after the job (its alive message) must not
    // hide that the job lost it.
    if (jobBlock.jobState.load(std::memory_order_acquire) == JOB_FINISHED) {
        // runJobAndWait waits for JOB_IDLE, not JOB_FINISHED, so a finished job still needs this
        // step before the wait can end.
        finishJob();
        return;
    }
    pollViewer();
}

// Starts a job and blocks until it is idle. A stopAfterMs of 0 means no time limit. Both the limit
// and an interrupt only ask the job to stop; the loop goes on until it has done so.
zor::JobResult runJobAndWait(CliContext& ctx, int32_t jobId, int32_t category, int32_t entryIndex,
                             const std::string& path, uint32_t stopAfterMs) {
    cliTimerStep(ctx);  // the flags hold before the job reads them
    if (startJob(jobId, category, entryIndex, path) != 0) return zor::JobResult::NoJobBody;
    // cancelSent keeps the time limit from asking again after any earlier request; interruptSeen
    // makes the reaction to a signal happen once, even when the limit had already asked.
    bool cancelSent = false, interruptSeen = false;
    uint32_t interruptAt = 0;
    // The timer step runs every 100 ms, not after each status message: it
    // polls the viewer socket, which the job's worker reads at the same time.
    const uint32_t started = platform::clock().tickMs();
    uint32_t lastStep = started;
    while (jobBlock.jobState.load(std::memory_order_acquire) != JOB_IDLE) {
        // Unsigned subtraction stays right when the 32-bit tick wraps: from 4294967290 to 10 it
        // gives 16 ms.
        uint32_t since = platform::clock().tickMs() - lastStep;
        // Waits no longer than the rest of the 100 ms step: 30 ms after the last one the limit is
        // 70, and a late step gets 0.
        ctx.loop->waitAndProcess(since >= 100 ? 0 : static_cast<int>(100 - since));
        if (cliInterrupted() && !interruptSeen) {
            fprintf(stderr, "stopping...\n");
            breakCommand();
            cancelSent = interruptSeen = true;
            interruptAt = platform::clock().tickMs();
        }
        // SIGTERM asks for an end soon: a job that does not stop within the
        // grace time is left behind (a second signal ends the program at once).
        const platform::InterruptKind kind = platform::interrupts().received();
        // Ctrl-C alone does not end the program here; it waits for the job however long that
        // takes.
        if (interruptSeen && kind == platform::InterruptKind::Terminate &&
            platform::clock().tickMs() - interruptAt >= TERMINATE_GRACE_MS)
            platform::interrupts().exitNow(platform::interruptExitCode(kind));
        if (stopAfterMs && !cancelSent && platform::clock().tickMs() - started >= stopAfterMs) {
            breakCommand();
            cancelSent = true;
        }
        if (platform::clock().tickMs() - lastStep >= 100) {
            // Counted from now rather than by adding 100, so a long delay is followed by one step,
            // not a burst of them.
            lastStep = platform::clock().tickMs();
            cliTimerStep(ctx);
        }
    }
    // Handles what was still queued when the job went idle, before its result goes back to the
    // command.
    ctx.loop->processPending();
    // An interrupted job ends the command: the next step must not run.
    if (cliInterrupted()) return zor::JobResult::Stopped;
    return static_cast<zor::JobResult>(jobBlock.result.load());
}

// The interrupt is tested before the result, so a job that ended as Done is still reported as
// interrupted. The help text for LinkNotOpened comes from the application context, which main sets
// before the command runs.
int finishWith(zor::JobResult r) {
    if (cliInterrupted()) {
        fprintf(stderr, "zor-read-cli: interrupted\n");
        return platform::interruptExitCode(platform::interrupts().received());
    }
    if (r == zor::JobResult::Done) return 0;
    if (r == zor::JobResult::LinkNotOpened)
        fprintf(stderr, "zor-read-cli: %s. %s\n", zor::toString(r), zor::appContext().link->openHelp().c_str());
    else
        fprintf(stderr, "zor-read-cli: %s\n", zor::toString(r));
    return cli::toInt(cli::exitCodeFor(r));
}

// Options count only before the command name; everything after it goes to the command untouched,
// so in "realtime --seconds 5" the last two words become ctx.args.
int main(int argc, char** argv) {
    CliContext ctx;
    std::string name;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (!name.empty()) {
            ctx.args.push_back(a);
        } else if (a == "--help" || a == "-h") {
            usage(stdout);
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
        } else if ((a == "--retry" || a == "--port") && i + 1 < argc) {
            // As the last word, --retry or --port has no value and falls through to the unknown
            // option message. atoi turns text without a leading number into 0.
            if (a == "--retry")
                ctx.opts.retries = atoi(argv[++i]);
            else
                ctx.opts.port = argv[++i];
        } else if (a.size() > 1 && a[0] == '-') {
            fprintf(stderr, "zor-read-cli: unknown option %s\n", a.c_str());
            usage(stderr);
            return 2;
        } else {
            // A lone "-" also ends up here, since an option needs more than one character.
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

    // Comes after the early returns and before the command can start a job, so a signal during the
    // job is seen by cliInterrupted().
    platform::interrupts().install();

    platform::EventLoop loop;
    platform::LoopStatusWindow window(loop);
    ConsolePrompter prompter(ctx.opts);
    std::string lastProgress;
    // The card's bytes (names, the information block) reach these lines.
    if (!ctx.opts.quiet)
        window.onDebug = [](const std::string& l) { fprintf(stderr, "%s\n", showControlBytes(l).c_str()); };
    window.onStatus = [](const std::string& s) {
        if (!s.empty()) fprintf(stderr, "status: %s\n", showControlBytes(s).c_str());
    };
    window.onProgress = [&lastProgress](const std::string& p) {
        // Percentages are shown in steps of ten; other texts as they come.
        int pct = -1;
        // sscanf returns 1 once the number is read, whether or not a percent sign follows, hence
        // the separate search for it.
        if (sscanf(p.c_str(), "%d %%", &pct) == 1 && p.find('%') != std::string::npos) {
            int prev = -1;
            sscanf(lastProgress.c_str(), "%d", &prev);
            // After 40 %, 41 to 49 are dropped and 50 is printed; 100 always passes. With no
            // number printed before, prev is -1 and -1 / 10 is 0, so values below 10 are dropped
            // too.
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
    // Has to come before the command runs, as the command may start a job.
    installJobBodies();
    // What the window does when it opens: the log paths, then the viewer socket.
    buildLogPaths();
    openViewerLink();
    zor::AppContext app;
    zor::setAppContext(&app);
    app.adapterPortOverride = ctx.opts.port;

    int rc = it->second.run(ctx);
    // Prints messages left in the queue while the window's handlers are still in place.
    loop.processPending();
    // Stopped by Ctrl-C or SIGTERM: 130 or 143, whatever the command made of it.
    if (cliInterrupted()) rc = platform::interruptExitCode(platform::interrupts().received());
    closeViewerLink();
    // window and prompter are locals of main, so the global pointers to them are cleared before
    // they are destroyed.
    platform::setStatusWindow(nullptr);
    platform::setPrompter(nullptr);
    return rc;
}
