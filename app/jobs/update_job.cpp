// The update job: open the link, fetch and show the unit's information block,
// then read the card's tables (ReadFAT).
#include "app/job_runner.h"
#include "app/jobs/job_result.h"
#include "app/jobs/jobs.h"
#include "app/status_channel.h"
#include "link/adapter.h"
#include "link/transactions.h"
#include "store/sdc_fat.h"

using zor::JobResult;

int32_t TaskUpdate(JobBlock&) {
    postDebugLine("TaskUpdate");
    postStatusText("Update");
    postPercent(0);
    if (openLink() != 0) return zor::toInt(JobResult::LinkNotOpened);
    const int32_t info = readInfoBlock();
    showInfoBlock();
    // The tables are read also when the information block was not: the unit
    // may have missed one request only.
    const int32_t tables = ReadFAT();
    if (info == LINK_REPLY_IDLE) return zor::toInt(JobResult::UnitSilent);
    if (info != LINK_OK) return zor::toInt(JobResult::UnitNoValidReply);
    return zor::toInt(tables == 0 ? JobResult::Done : JobResult::CardUnreadable);
}
