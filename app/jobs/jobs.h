// The job bodies: what the runner runs on its worker thread.
#pragma once
#include <cstdint>

struct JobBlock;

// Real-time mode (job 104): 0 when cancelled, 1 link not opened or viewer not ready.
int32_t RealTime(JobBlock& job);

// The download job (job 103): the entry entryIndex of the area category.
// 0 done; readItem's results; 1 link not opened; 2 no such area; 3 no such
// entry; DOWNLOAD_FILE_NOT_WRITTEN, DOWNLOAD_NO_MEMORY.
int32_t TaskDownload(JobBlock& job);
// Starts the viewer and waits for it, then walks the item to it. 0 walked to
// its end (or empty), 1 the viewer was not ready ("Orvane not ready") or was
// lost on the way ("OvStatus Error").
int32_t exportItemToOv(const uint8_t* bytes, uint32_t len);
