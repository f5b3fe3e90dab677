// The update job (101): open the link, fetch and show the unit's information
// block, then let the card store read the sector tables, the areas and the
// device table. Its result is 0 once the link was open, whatever the card gave.
#include "app/job_runner.h"
#include "app/jobs/open_link.h"
#include "app/jobs/update_job.h"
#include "platform/status_channel.h"

int32_t TaskUpdate(JobBlock&) {
    zor::AppContext& ctx = zor::appContext();
    postDebugLine("TaskUpdate");
    postStatusText("Update");
    postPercent(0);
    if (openLink(ctx) != 0) return 1;
    ctx.store->readInfoBlock(*ctx.link);
    ctx.store->showInfoBlock();
    ctx.store->ReadFAT(*ctx.link);
    return 0;
}
