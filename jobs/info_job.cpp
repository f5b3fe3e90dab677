// SPDX-License-Identifier: GPL-3.0-or-later
// The information job (107): open the link, fetch the unit's information
// block and show it as debug lines; the front end prints it from the store.
#include "jobs/job_runner.h"
#include "jobs/job_result.h"
#include "jobs/jobs.h"
#include "jobs/open_link.h"

using zor::JobResult;

JobResult ReadInfo(zor::AppContext& ctx, zor::JobBlock&) {
    if (openLink(ctx) != 0) return JobResult::LinkNotOpened;
    const zor::LinkResult info = ctx.store->readInfoBlock(*ctx.link);
    ctx.store->showInfoBlock();  // also when it failed: "InfoBlockLen=0"
    if (info == zor::LinkResult::Ok) return JobResult::Done;
    return info == zor::LinkResult::ReplyIdle ? JobResult::UnitSilent : JobResult::UnitNoValidReply;
}
