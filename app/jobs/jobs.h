// The job bodies: what the runner runs on its worker thread.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

namespace zor {
class TelemetrySink;
struct AppContext;
}

struct JobBlock;

// Real-time mode (job 104): 0 when cancelled, 1 link not opened or viewer not ready.
int32_t RealTime(JobBlock& job);

// The download job (job 103): the entry entryIndex of the area category.
// 0 done; readItem's results; 1 link not opened; 2 no such area; 3 no such
// entry; DOWNLOAD_FILE_NOT_WRITTEN, DOWNLOAD_NO_MEMORY; DOWNLOAD_EXPORT_FAILED.
int32_t TaskDownload(JobBlock& job);
// The export of a Telemetry item did not reach its end: the viewer was not
// ready, a line was given up, or the job was asked to stop.
constexpr int32_t DOWNLOAD_EXPORT_FAILED = 7;
// Reads entry entryIndex of area category into buf (len bytes), with its
// catalogue name and date and time: 0, 2 no such area, 3 no such entry,
// DOWNLOAD_NO_MEMORY, readItem's results.
int32_t readEntryItem(zor::AppContext& ctx, const JobBlock& job, std::unique_ptr<uint8_t[]>& buf, uint32_t& len,
                      std::string& name, uint32_t& dateTime);
// Starts the viewer and waits for it, then walks the item to it. 0 walked to
// its end (or empty), 1 the viewer was not ready ("Orvane not ready"), was
// lost on the way or left a line unacknowledged ("OvStatus Error"), or the
// job was asked to stop.
int32_t exportItemToOv(const uint8_t* bytes, uint32_t len);
// Walks the item to the flight files alone (no viewer), from beginSource (the
// catalogue's name and date and time) to endSource; stops early when the job
// is asked to. 0.
int32_t exportItemToFlightFiles(const uint8_t* bytes, uint32_t len, const std::string& name, uint32_t dateTime,
                                zor::TelemetrySink& files, JobBlock& job);

// The flight view's recording (job 106): reads the Telemetry entry entryIndex
// and walks it into job.viewSink, no viewer involved. 0 done or cancelled (or
// no view), 1 link not opened, readEntryItem's results.
int32_t ViewRecording(JobBlock& job);
