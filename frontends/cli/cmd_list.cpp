// SPDX-License-Identifier: GPL-3.0-or-later
// `update` and `list CATEGORY`: the update job, then the record list as the
// window shows it.
#include "jobs/app_context.h"
#include "jobs/job_runner.h"
#include "ui/list_views.h"
#include "ui/main_dialog.h"
#include "frontends/cli/output/terminal_text.h"
#include "frontends/cli/cli.h"
#include "frontends/cli/exit_codes.h"
#include "frontends/cli/json_records.h"
#include "store/sdc_fat.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

// Runs the update job, checks that the wanted part of the card arrived, then prints one category
// as lines or JSON. Both commands end in updateAndShow: update with Telemetry, list with the
// category its argument names. needCardParts stands between job and printing, because an update
// that ends Done can still have left areas unread. Its message rests on areasRead, the index where
// reading stopped: for category 3 and areasRead 1, area 1 failed and area 3 was not tried, so area
// 1 is named.
int needCardParts(CliContext& ctx, int32_t category, bool deviceTable) {
    const zor::CardReadProgress read = ctx.app->store->lastCardRead();
    const bool tables = ctx.app->store->view()->secTabValid == 1;
    std::string what = std::string("the card's ") + CATEGORY_NAMES[category] + " area";
    if (read.areaRead(category)) {
        if (!deviceTable || read.deviceTable) return 0;
        // The area itself was read, so the device table is what is missing and the messages below
        // name it instead.
        what = "the card's device table";
    }
    const int result = zor::toInt(read.result);
    // The order of these branches matters: the second one also takes areasRead == FAT_AREA_COUNT,
    // which keeps the last one from indexing CATEGORY_NAMES past its end.
    if (!tables)
        fprintf(stderr, "zor-read-cli: %s was not read: the card's sector tables could not be read\n", what.c_str());
    else if (read.areasRead == category || read.areasRead == FAT_AREA_COUNT)  // this part's own read failed
        fprintf(stderr, "zor-read-cli: %s could not be read (result %d)\n", what.c_str(), result);
    else
        fprintf(stderr, "zor-read-cli: %s was not read: the %s area before it could not be read (result %d)\n",
                what.c_str(), CATEGORY_NAMES[read.areasRead], result);
    return cli::toInt(cli::ExitCode::CardUnreadable);
}

namespace {

void print(const VectorRecordList& list) {
    for (const auto& l : list.lines) printf("%s\n", showControlBytes(l).c_str());
    fflush(stdout);
}

// Shows a category's view on the window thread, as the combo box does.
VectorRecordList render(CliContext& ctx, int32_t category) {
    VectorRecordList list;
    // The callback fills the local list by reference, so it must have run before this function
    // returns; processPending works off what is waiting in the loop.
    ctx.window->send([&] { showCategoryView(list, *ctx.app->store, category); });
    ctx.loop->processPending();
    return list;
}

// The records of a category: their lines as the window shows them, or JSON.
void show(CliContext& ctx, int32_t category) {
    if (ctx.opts.json) {
        fputs(categoryJson(*ctx.app->store, category).c_str(), stdout);
        fflush(stdout);
    } else {
        print(render(ctx, category));
    }
    auto card = ctx.app->store->view();
    if (category == CAT_MX)
        ctx.summary = "Read the card: " + std::to_string(card->mxParCnt) + " devices";
    else if (category == CAT_SOUND || category == CAT_TELEMETRY)
        ctx.summary = "Read the card: " + std::to_string(getCntFAT(card->fatArea[category])) + " entries in " +
                      CATEGORY_NAMES[category];
    else
        ctx.summary = "Read the card";
}

// The update, then a check that it read what the category's list shows (Mx:
// the device table).
int updateAndShow(CliContext& ctx, int32_t category) {
    zor::JobResult r = runJobAndWait(ctx, {zor::JobId::Update});
    // A job can end Done just as Ctrl-C arrives, so the interrupt is tested as well, and then no
    // list is printed.
    if (r != zor::JobResult::Done || cliInterrupted()) return finishWith(ctx, r);
    if (int rc = needCardParts(ctx, category, category == CAT_MX); rc != 0) return rc;
    // show also sets ctx.summary, so it comes before finishWith.
    show(ctx, category);
    return finishWith(ctx, r);
}

int update(CliContext& ctx) { return updateAndShow(ctx, CAT_TELEMETRY); }

int list(CliContext& ctx) {
    if (ctx.args.size() != 1) {
        fprintf(stderr, "usage: zor-read-cli list mx|profile|sound|config|telemetry\n");
        return 2;
    }
    // Stays -1 when no name matches, and the test below then returns before the card is read or an
    // area is indexed with it. Case is ignored: MX and mx both match.
    int32_t category = -1;
    for (int32_t i = 0; i < FAT_AREA_COUNT; ++i)
        if (strcasecmp(ctx.args[0].c_str(), CATEGORY_NAMES[i]) == 0) category = i;
    if (category < 0) {
        fprintf(stderr, "zor-read-cli: unknown category %s (mx, profile, sound, config, telemetry)\n",
                ctx.args[0].c_str());
        return 2;
    }
    return updateAndShow(ctx, category);
}

CliRegistrar regUpdate({"update", "update", "read the SD card's records; print the Telemetry catalogue (--json)", update, true});
CliRegistrar regList({"list", "list CATEGORY", "read the records, print one category (mx, profile, sound, config, telemetry; --json)",
                      list});

}  // namespace
