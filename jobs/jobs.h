// SPDX-License-Identifier: GPL-3.0-or-later
// The job bodies: what the runner runs on its worker thread.
#pragma once
#include "jobs/job_result.h"

#include <cstdint>
#include <memory>
#include <string>

namespace zor {
class TelemetrySink;
struct AppContext;
struct JobBlock;
struct SourceInfo;
}

// The update job (job 101): the information block and the card's tables.
// Done when the unit answered anything (what of the card was read: the card
// store's lastCardRead), LinkNotOpened; when nothing came that could be taken,
// UnitSilent (nothing readable within 100 ms of the information block's
// request) or UnitNoValidReply (no reply that could be taken within 2000 ms).
zor::JobResult TaskUpdate(zor::AppContext& ctx, zor::JobBlock& job);
// The information job (job 107): the unit's information block into the card
// store, shown as debug lines. Done, LinkNotOpened, UnitSilent (nothing
// readable within 100 ms of the request), UnitNoValidReply (no reply that
// could be taken within 2000 ms).
zor::JobResult ReadInfo(zor::AppContext& ctx, zor::JobBlock& job);
// The replay job (job 105): plays job.request.path to the viewer (nothing to do when
// the path is empty: the open dialog was cancelled). Done, FileNotRead ("Unable
// open file", "File read error!"), ViewerNotReady, Stopped (asked to stop
// part-way), ViewerLost (a line was not acknowledged).
zor::JobResult ReadFromFile(zor::AppContext& ctx, zor::JobBlock& job);
// Real-time mode (job 104): Done when asked to stop, LinkNotOpened, ViewerNotReady.
zor::JobResult RealTime(zor::AppContext& ctx, zor::JobBlock& job);

// The download job (job 103): the entry entryIndex of the area category. A
// Sound item is written to job.request.path as a .wav (nothing is read when the path
// is empty: the front end's save dialog was cancelled); a Telemetry item is
// exported to the viewer.
zor::JobResult TaskDownload(zor::AppContext& ctx, zor::JobBlock& job);
// Reads entry entryIndex of area category into buf (len bytes), with its
// catalogue name and date and time: Done, NoSuchArea, NoSuchEntry, NoMemory,
// ItemNotRead. A Sound entry without job.request.path is not read: Done, buf empty.
zor::JobResult readEntryItem(zor::AppContext& ctx, const zor::JobBlock& job, std::unique_ptr<uint8_t[]>& buf, uint32_t& len,
                      std::string& name, uint32_t& dateTime);
// The catalogue's length, date and time and name of entry entryIndex of area
// category: Done, NoSuchArea, NoSuchEntry.
zor::JobResult lookUpEntry(zor::AppContext& ctx, const zor::JobBlock& job, uint32_t& len, std::string& name, uint32_t& dateTime);
// Starts the viewer and waits for it, then walks the item to it. Done when
// walked to its end (or empty), ViewerNotReady ("Orvane not ready"),
// ViewerLost when the viewer was lost on the way or left a line
// unacknowledged ("OvStatus Error"), Stopped when the job was asked to stop.
zor::JobResult exportItemToOv(zor::AppContext& ctx, const uint8_t* bytes, uint32_t len);
// Walks the item to the flight files alone (no viewer), from beginSource (the
// catalogue's name and date and time) to endSource; stops early when the job
// is asked to. Done when walked to its end, Stopped when the stop cut it short.
zor::JobResult exportItemToFlightFiles(zor::AppContext& ctx, const uint8_t* bytes, uint32_t len, const std::string& name,
                                uint32_t dateTime, zor::TelemetrySink& files, zor::JobBlock& job);

// What a sink is told of a recording when it begins: the catalogue's name
// (viewed, so name must outlive its use) and date and time.
zor::SourceInfo recordingSource(const std::string& name, uint32_t dateTime);

// The flight view's recording (job 106): reads the Telemetry entry entryIndex
// and walks it into job.request.view, no viewer involved. Done when done (or no
// view), Stopped when the stop cut the walk short, LinkNotOpened,
// readEntryItem's results.
zor::JobResult ViewRecording(zor::AppContext& ctx, zor::JobBlock& job);
