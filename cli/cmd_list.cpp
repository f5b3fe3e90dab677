// SPDX-License-Identifier: GPL-3.0-or-later
// `update` and `list CATEGORY`: the update job, then the record list as the
// window shows it.
#include "app/app_context.h"
#include "app/job_runner.h"
#include "app/list_views.h"
#include "app/main_dialog.h"
#include "app/terminal_text.h"
#include "cli/cli.h"
#include "cli/json_records.h"
#include "store/sdc_fat.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

namespace {

// Card text can hold control bytes, so each line goes through showControlBytes before it reaches
// the terminal.
void print(const VectorRecordList& list) {
    for (const auto& l : list.lines) printf("%s\n", showControlBytes(l).c_str());
    fflush(stdout);
}

// Shows a category's view on the window thread, as the combo box does.
VectorRecordList render(CliContext& ctx, int32_t category) {
    // The lambda fills this local list by reference, so it has to have run before the return;
    // pending loop work is drained first too.
    VectorRecordList list;
    ctx.window->send([&] { showCategoryView(list, category); });
    ctx.loop->processPending();
    return list;
}

// The records of a category: their lines as the window shows them, or JSON.
void show(CliContext& ctx, int32_t category) {
    // JSON is built straight from the store and skips the window's view; the summary below is set
    // either way.
    if (ctx.opts.json) {
        fputs(categoryJson(*ctx.app->store, category).c_str(), stdout);
        fflush(stdout);
    } else {
        print(render(ctx, category));
    }
    // The same category number indexes both fatArea and CATEGORY_NAMES, so the two must keep the
    // same order.
    auto card = ctx.app->store->view();
    if (category == CAT_MX)
        ctx.summary = "Read the card: " + std::to_string(card->mxParCnt) + " devices";
    else if (category == CAT_SOUND || category == CAT_TELEMETRY)
        ctx.summary = "Read the card: " + std::to_string(getCntFAT(card->fatArea[category])) + " entries in " +
                      CATEGORY_NAMES[category];
    else
        ctx.summary = "Read the card";
}

int update(CliContext& ctx) {
    zor::JobResult r = runJobAndWait(ctx, JOB_TASK_UPDATE);
    // Records are printed only after a job that ended as Done; any other result goes to finishWith
    // with nothing shown.
    if (r == zor::JobResult::Done) show(ctx, CAT_TELEMETRY);
    return finishWith(r);
}

int list(CliContext& ctx) {
    // Arguments are checked before the job starts, so a mistyped command returns 2 without reading
    // the card.
    if (ctx.args.size() != 1) {
        fprintf(stderr, "usage: zor-read-cli list mx|profile|sound|config|telemetry\n");
        return 2;
    }
    // -1 means no name matched. Case is ignored, so "Sound" and "sound" give the same index, which
    // is then used as the category.
    int32_t category = -1;
    for (int32_t i = 0; i < FAT_AREA_COUNT; ++i)
        if (strcasecmp(ctx.args[0].c_str(), CATEGORY_NAMES[i]) == 0) category = i;
    if (category < 0) {
        fprintf(stderr, "zor-read-cli: unknown category %s (mx, profile, sound, config, telemetry)\n",
                ctx.args[0].c_str());
        return 2;
    }
    zor::JobResult r = runJobAndWait(ctx, JOB_TASK_UPDATE);
    if (r == zor::JobResult::Done) show(ctx, category);
    return finishWith(r);
}

CliRegistrar regUpdate({"update", "update", "read the SD card's records; print the Telemetry catalogue (--json)", update});
CliRegistrar regList({"list", "list CATEGORY", "read the records, print one category (mx, profile, sound, config, telemetry; --json)",
                      list});

}  // namespace
