// SPDX-License-Identifier: GPL-3.0-or-later
// The application context a test, fuzz target or benchmark installed, and
// short ways to reach its parts (link session, card store, job runner, flags,
// real-time stream, viewer link, settings), and the transaction results as
// the numbers the tests' case tables hold.
#pragma once
#include "jobs/app_context.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

// The slot of the installed context: one per test program (programs
// themselves hand their context on and have none). Tests install a fresh
// context each (ProcessFixture, FreshContext).
inline std::atomic<zor::AppContext*>& installedTestContext() {
    static std::atomic<zor::AppContext*> installed{nullptr};
    return installed;
}
// Installs ctx (nullptr: none). The caller keeps it alive while installed.
inline void installTestContext(zor::AppContext* ctx) { installedTestContext().store(ctx, std::memory_order_release); }
// The installed context; without one the test program ends at once with a
// message, instead of working on a context nobody set up.
inline zor::AppContext& testContext() {
    if (zor::AppContext* c = installedTestContext().load(std::memory_order_acquire)) return *c;
    std::fprintf(stderr, "no application context installed (ProcessFixture or FreshContext)\n");
    std::abort();
}
inline zor::LinkSession& testLink() { return *testContext().link; }
inline zor::CardStore& testStore() { return *testContext().store; }
inline zor::CardData& testCard() { return testContext().store->data(); }
inline zor::RuntimeFlags& testFlags() { return testContext().flags; }
inline zor::DecodeEnv testDecodeEnv() { return testContext().decodeEnv(); }
inline zor::RealTimeStream& testRealTime() { return testContext().realTime; }
inline zor::ViewerLink& testViewer() { return *testContext().viewer; }
inline zor::Settings& testSettings() { return testContext().settings; }
// A log line to the installed context's viewer link, whichever link it holds
// when the line is sent (a line writer's sender).
inline void sendToTestViewer(const char* line) { testViewer().sendLogLine(line); }
// Puts a fresh viewer link in the installed context; the old one's socket is
// closed (before the test's network goes).
inline void freshViewerLink() {
    zor::AppContext& ctx = testContext();
    ctx.viewer.reset();
    ctx.viewer = ctx.makeViewerLink();
}
// The installed context's job runner and its job block.
inline zor::JobRunner& testJobs() { return *testContext().jobs; }
inline zor::JobBlock& testJob() { return testJobs().job(); }
// Calls a job body as the runner's worker does: on the installed context, with
// its runner's job block (a test sets the block's request first). The result
// as its number, as the tests' case tables hold it.
inline int32_t runJobBody(zor::JobBody body) { return zor::toInt(body(testContext(), testJob())); }
// Puts a fresh, idle job runner (no bodies registered) in the installed
// context, for a test that leaves a job running and starts the next.
inline zor::JobRunner& freshTestJobs() {
    zor::AppContext& ctx = testContext();
    ctx.jobs = std::make_unique<zor::JobRunner>(ctx);
    return *ctx.jobs;
}

constexpr int32_t LINK_OK = zor::toInt(zor::LinkResult::Ok);
constexpr int32_t LINK_READ_GAVE_UP = zor::toInt(zor::LinkResult::ReadGaveUp);
constexpr int32_t LINK_REPLY_LATE = zor::toInt(zor::LinkResult::ReplyLate);
constexpr int32_t LINK_REPLY_IDLE = zor::toInt(zor::LinkResult::ReplyIdle);

// A fresh application context, installed while it lives (tests and programs
// that are not a ProcessFixture); the one installed before comes back after.
class FreshContext {
public:
    FreshContext() : before_(installedTestContext().load()) { installTestContext(&ctx); }
    ~FreshContext() { installTestContext(before_); }
    FreshContext(const FreshContext&) = delete;
    FreshContext& operator=(const FreshContext&) = delete;
    zor::AppContext ctx;

private:
    zor::AppContext* before_;
};
