// SPDX-License-Identifier: GPL-3.0-or-later
#include "jobs/open_link.h"

#include "jobs/settings.h"
#include "platform/prompts.h"

#include <cstdio>

std::string adapterPortChoice(const zor::AppContext& ctx) {
    if (!ctx.adapterPortOverride.empty()) return ctx.adapterPortOverride;
    return ctx.settings.readAdapterPort();
}

int32_t openLink(zor::AppContext& ctx) {
    for (;;) {
        // The port is chosen anew on each pass, so a Retry asks adapterPortChoice again instead of
        // reusing the first answer.
        zor::AdapterResult rv = ctx.link->openAdapter(adapterPortChoice(ctx));
        if (rv == zor::AdapterResult::Ok) break;
        char text[64];
        snprintf(text, sizeof text, "USB adapter Error! (rv=%d)", static_cast<int>(rv));
        platform::Answer a = platform::prompter().messageBox(text, "Error", platform::Icon::Error,
                                                             platform::Buttons::RetryCancel);
        // Anything but Retry counts as giving up; callers turn the 1 into LinkNotOpened.
        if (a != platform::Answer::Retry) return 1;
    }
    // Reached only after openAdapter gave Ok, never on the give-up path.
    ctx.link->startLine();
    return 0;
}
