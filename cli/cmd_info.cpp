// zor-read-cli info: open the link, fetch the unit's information block and
// show it as the window's debug list would.
#include "app/jobs/open_link.h"
#include "app/status_channel.h"
#include "cli/cli.h"
#include "cli/exit_codes.h"
#include "platform/threads.h"

#include <atomic>
#include <cstdio>

namespace {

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
            app.store->showInfoBlock();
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

CliRegistrar reg({"info", "info", "open the link, fetch and show the unit's information block", run});

}  // namespace
