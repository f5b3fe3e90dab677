// SPDX-License-Identifier: GPL-3.0-or-later
// zor-read-cli info: open the link, fetch the unit's information block and
// show it as the window's debug list would.
#include "app/jobs/open_link.h"
#include "app/status_channel.h"
#include "app/terminal_text.h"
#include "cli/cli.h"
#include "cli/json_records.h"
#include "cli/exit_codes.h"
#include "platform/threads.h"

#include <atomic>
#include <cstdio>

namespace {

// The information block on standard output: the lines the debug list shows,
// control bytes as \xNN, or JSON.
void printInfo(const CliContext& ctx, const zor::InfoBlockFields& info) {
    if (ctx.opts.json) {
        fputs(infoJson(info).c_str(), stdout);
    } else {
        printf("InfoBlockLen=%u\n", info.length);
        if (info.length > 16) {
            printf("%s\n", showControlBytes(info.name).c_str());
            for (const auto& [letter, value] : info.values)
                printf("%s=0x%04X\n", showControlBytes(std::string(1, letter)).c_str(), static_cast<unsigned>(value));
        }
    }
    fflush(stdout);
}

int run(CliContext& ctx) {
    cliTimerStep(ctx);
    std::atomic<int32_t> result{1};
    std::atomic<bool> done{false};
    platform::EventLoop* loop = ctx.loop;
    // The link is worked from a worker thread, as in a job, so that the
    // synchronous debug lines reach the main thread's loop.
    bool started = platform::threads().start([&result, &done, loop] {
        int32_t rv = 1;
        zor::AppContext& app = zor::appContext();
        if (openLink(app) == 0) {
            rv = zor::toInt(app.store->readInfoBlock(*app.link));
            app.store->showInfoBlock();  // the debug lines, seen with -v
        }
        result.store(rv);
        done.store(true);
        loop->post([] {});  // wake the loop
    });
    if (!started) {
        fprintf(stderr, "zor-read-cli: no worker thread could be started\n");
        return 1;
    }
    while (!done.load()) ctx.loop->waitAndProcess(100);
    ctx.loop->processPending();
    int32_t rv = result.load();
    switch (rv) {
    case 0:
        // The worker has ended (done): the block is not written any more.
        printInfo(ctx, zor::appContext().store->infoBlockFields());
        return 0;
    case 1:
        fprintf(stderr, "zor-read-cli: the adapter was not opened. %s\n", zor::appContext().link->openHelp().c_str());
        return cli::toInt(cli::ExitCode::AdapterNotOpened);
    case 5:
        fprintf(stderr, "zor-read-cli: no complete reply from the unit within 2000 ms (result 5)\n");
        break;
    case 6: {
        const std::string port = adapterPortChoice(zor::appContext());
        fprintf(stderr,
                "zor-read-cli: the unit did not answer: nothing received for 100 ms (result 6). Is the unit on\n"
                "  and connected to %s?\n",
                port.empty() ? "the FT232R adapter" : port.c_str());
        break;
    }
    default:
        fprintf(stderr, "zor-read-cli: result %d\n", rv);
        break;
    }
    return cli::toInt(cli::ExitCode::UnitNotAnswering);
}

CliRegistrar reg({"info", "info", "open the link, fetch and print the unit's information block (--json)", run});

}  // namespace
