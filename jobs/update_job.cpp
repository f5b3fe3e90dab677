// SPDX-License-Identifier: GPL-3.0-or-later
// The update job (101): open the link, fetch and show the unit's information
// block, then let the card store read the sector tables, the areas and the
// device table.
#include "jobs/job_runner.h"
#include "jobs/job_result.h"
#include "jobs/jobs.h"
#include "jobs/open_link.h"
#include "platform/status_channel.h"

using zor::JobResult;

JobResult TaskUpdate(zor::AppContext& ctx, zor::JobBlock&) {
    postDebugLine("TaskUpdate");
    postStatusText("Update");
    postPercent(0);
    if (openLink(ctx) != 0) return JobResult::LinkNotOpened;
    const zor::LinkResult info = ctx.store->readInfoBlock(*ctx.link);
    ctx.store->showInfoBlock();
    // The tables are read also when the information block was not: it is
    // asked for once only, and a unit that missed that one request may
    // answer all the others.
    ctx.store->readCard(*ctx.link);
    // How far the card's reads got stays with the store, for the front end
    // to look at what it needs (the window shows whatever the areas hold).
    // The job fails only when the unit answered nothing at all.
    if (info == zor::LinkResult::Ok || ctx.store->lastCardRead().anything()) return JobResult::Done;
    return info == zor::LinkResult::ReplyIdle ? JobResult::UnitSilent : JobResult::UnitNoValidReply;
}
