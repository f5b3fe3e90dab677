// The job bodies: what the runner runs on its worker thread.
#pragma once
#include <cstdint>
#include <string>

namespace zor {
class TelemetrySink;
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
