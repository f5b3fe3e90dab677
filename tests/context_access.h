// SPDX-License-Identifier: GPL-3.0-or-later
// Short ways for tests, fuzz targets and benchmarks to reach the installed
// application context's parts (link session, card store, job runner, flags,
// real-time stream, viewer link, settings), and the transaction results as
// the numbers the tests' case tables hold.
#pragma once
#include "app/app_context.h"

#include <cstdint>

// The installed context, as a whole.
inline zor::AppContext& testContext() { return zor::appContext(); }
inline zor::LinkSession& testLink() { return *zor::appContext().link; }
inline zor::CardStore& testStore() { return *zor::appContext().store; }
inline zor::CardData& testCard() { return zor::appContext().store->data(); }
inline zor::RuntimeFlags& testFlags() { return zor::appContext().flags; }
inline zor::DecodeEnv testDecodeEnv() { return zor::appContext().decodeEnv(); }
inline zor::RealTimeStream& testRealTime() { return zor::appContext().realTime; }
inline zor::ViewerLink& testViewer() { return *zor::appContext().viewer; }
inline zor::Settings& testSettings() { return zor::appContext().settings; }
// A log line to the installed context's viewer link, whichever link it holds
// when the line is sent (a line writer's sender).
inline void sendToTestViewer(const char* line) { testViewer().sendLogLine(line); }
// Puts a fresh viewer link in the installed context; the old one's socket is
// closed (before the test's network goes).
inline void freshViewerLink() {
    zor::AppContext& ctx = zor::appContext();
    ctx.viewer.reset();
    ctx.viewer = ctx.makeViewerLink();
}
// The installed context's job runner and its job block.
inline zor::JobRunner& testJobs() { return *zor::appContext().jobs; }
inline zor::JobBlock& testJob() { return testJobs().job(); }
// Calls a job body as the runner's worker does: on the installed context, with
// its runner's job block (a test sets the block's request first). The result
// as its number, as the tests' case tables hold it.
inline int32_t runJobBody(zor::JobBody body) { return zor::toInt(body(zor::appContext(), testJob())); }
// Puts a fresh, idle job runner (no bodies registered) in the installed
// context, for a test that leaves a job running and starts the next.
inline zor::JobRunner& freshTestJobs() {
    zor::AppContext& ctx = zor::appContext();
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
    FreshContext() : before_(&zor::appContext()) { zor::setAppContext(&ctx); }
    ~FreshContext() { zor::setAppContext(before_); }
    FreshContext(const FreshContext&) = delete;
    FreshContext& operator=(const FreshContext&) = delete;
    zor::AppContext ctx;

private:
    zor::AppContext* before_;
};
