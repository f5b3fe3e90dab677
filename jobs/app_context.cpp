// SPDX-License-Identifier: GPL-3.0-or-later
#include "jobs/app_context.h"

#include "jobs/job_runner.h"

namespace zor {

std::unique_ptr<ViewerLink> AppContext::makeViewerLink() {
    // Looked up when asked, so that it is the runner this context holds then.
    return std::make_unique<ViewerLink>(flags, [this] { return jobs->stopRequest().load() != 0; });
}

}  // namespace zor
