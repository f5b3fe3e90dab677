// SPDX-License-Identifier: GPL-3.0-or-later
// The update job (101): open the link, fetch and show the unit's information
// block, then let the card store read the sector tables, the areas and the
// device table.
#include "app/job_runner.h"
#include "app/jobs/job_result.h"
#include "app/jobs/jobs.h"
#include "app/jobs/open_link.h"
#include "platform/status_channel.h"

using zor::JobResult;

int32_t TaskUpdate(zor::AppContext& ctx, JobBlock&) {
    postDebugLine("TaskUpdate");
    postStatusText("Update");
    postPercent(0);
    if (openLink(ctx) != 0) return zor::toInt(JobResult::LinkNotOpened);
    const zor::LinkResult info = ctx.store->readInfoBlock(*ctx.link);
    ctx.store->showInfoBlock();
    // The tables are read also when the information block was not: the unit
    // may have missed one request only.
    const zor::StoreResult tables = ctx.store->ReadFAT(*ctx.link);
    if (info == zor::LinkResult::ReplyIdle) return zor::toInt(JobResult::UnitSilent);
    if (info != zor::LinkResult::Ok) return zor::toInt(JobResult::UnitNoValidReply);
    return zor::toInt(tables == zor::StoreResult::Ok ? JobResult::Done : JobResult::CardUnreadable);
}
