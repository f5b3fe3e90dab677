// SPDX-License-Identifier: GPL-3.0-or-later
// zor-read-cli info: the information job (open the link, fetch the unit's
// information block), then the block as the window's debug list shows it.
#include "jobs/app_context.h"
#include "jobs/job_runner.h"
#include "jobs/open_link.h"
#include "frontends/cli/output/terminal_text.h"
#include "frontends/cli/cli.h"
#include "frontends/cli/exit_codes.h"
#include "frontends/cli/json_records.h"

#include <cstdio>
#include <string>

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
    const zor::JobResult r = runJobAndWait(ctx, {zor::JobId::Info});
    if (cliInterrupted()) return finishWith(ctx, r);
    switch (r) {
    case zor::JobResult::Done:
        // The job has ended: the block is not written any more.
        printInfo(ctx, ctx.app->store->infoBlockFields());
        return 0;
    case zor::JobResult::UnitNoValidReply:
        fprintf(stderr, "zor-read-cli: no complete reply from the unit within 2000 ms (result 5)\n");
        return cli::toInt(cli::ExitCode::UnitNotAnswering);
    case zor::JobResult::UnitSilent: {
        const std::string port = adapterPortChoice(*ctx.app);
        fprintf(stderr,
                "zor-read-cli: the unit did not answer: nothing received for 100 ms (result 6). Is the unit on\n"
                "  and connected to %s?\n",
                port.empty() ? "the FT232R adapter" : port.c_str());
        return cli::toInt(cli::ExitCode::UnitNotAnswering);
    }
    default:
        return finishWith(ctx, r);  // the adapter was not opened, or no body
    }
}

CliRegistrar reg({"info", "info", "open the link, fetch and print the unit's information block (--json)", run, true});

}  // namespace
