// SPDX-License-Identifier: GPL-3.0-or-later
// The application context: the objects with state that the jobs work on, and
// the job runner, owned in one place. Each front end builds one in its main
// and hands it to the job bodies; a test builds a fresh one instead of
// putting globals back.
#pragma once
#include "jobs/job_runner.h"
#include "jobs/settings.h"
#include "link/link_session.h"
#include "store/card_store.h"
#include "telemetry/announcing_sink.h"
#include "telemetry/decoder.h"
#include "telemetry/realtime_stream.h"
#include "telemetry/runtime_flags.h"
#include "telemetry/viewer_link.h"

#include <cstdint>
#include <memory>
#include <string>

namespace zor {

// The parts are held by pointer so that a test can put a fresh one in place
// (a new link session when it swaps the simulated unit); they are never null.
// The job runner hands this context to the bodies it runs, so a context is
// neither copied nor moved.
struct AppContext {
    AppContext() = default;
    AppContext(const AppContext&) = delete;
    AppContext& operator=(const AppContext&) = delete;

    std::unique_ptr<LinkSession> link = std::make_unique<LinkSession>();  // the port to the unit and its exchange state
    std::unique_ptr<CardStore> store = std::make_unique<CardStore>();     // what is known of the unit's SD card
    std::unique_ptr<JobRunner> jobs = std::make_unique<JobRunner>(*this);  // the one job at a time and its block
    RuntimeFlags flags;            // the pilot's switches and the diagnostic logs' paths
    RealTimeStream realTime;       // the live stream's receiver and counts, kept across RealTime jobs
    AnnouncedDescriptors viewerTold;  // the device table's descriptors the viewer was told, across jobs
    std::unique_ptr<ViewerLink> viewer = makeViewerLink();  // the UDP link to the viewer
    Settings settings;             // the settings file and the folders, found on first use
    // The port named on the command line (zor-read-cli --port); "" when none.
    std::string adapterPortOverride;
    // The largest item buffer the download job allocates; a longer item ends
    // the job as a failed allocation does. No limit unless a test sets one.
    uint64_t itemBufferLimit = UINT64_MAX;

    // What the decoder consults: this context's flags.
    DecodeEnv decodeEnv() const { return {&flags}; }
    // A viewer link on this context's flags and the running job's stop request.
    std::unique_ptr<ViewerLink> makeViewerLink();
};

}  // namespace zor
