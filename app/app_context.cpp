/*
 * Hands out one process-wide context: the installed one if set, otherwise a local static built on
 * first need.
 */
#include "app/app_context.h"

#include <atomic>

namespace zor {

namespace {
std::atomic<AppContext*> installed{nullptr};
}

AppContext& appContext() {
    if (AppContext* c = installed.load(std::memory_order_acquire)) return *c;
    static AppContext own;
    return own;
}

void setAppContext(AppContext* ctx) { installed.store(ctx, std::memory_order_release); }

}  // namespace zor
