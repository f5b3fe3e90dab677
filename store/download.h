// Downloading one record: a Sound item is saved as a .wav file, a Telemetry
// item is exported to the viewer.
#pragma once
#include <cstdint>
#include <string>

constexpr uint32_t WAV_HEADER_SIZE = 44;

// Results of the download job beyond those of readItem: the .wav file could not be
// written whole, or the item's length could not be allocated.
constexpr int32_t DOWNLOAD_FILE_NOT_WRITTEN = 5;
constexpr int32_t DOWNLOAD_NO_MEMORY = 6;

void buildWavHeader(uint8_t header[WAV_HEADER_SIZE], uint32_t len);
// The entry's name and ".wav"; characters that would name a folder or a
// device (separators, ':', control characters) become '_'.
std::string wavDefaultName(uint32_t entryIndex, int32_t area);

// The largest item buffer TaskDownload allocates; a longer item ends the job
// with DOWNLOAD_NO_MEMORY as a failed allocation does. No limit unless a test
// sets one; resetDownload() lifts it again.
void setItemBufferLimit(uint64_t bytes);
uint64_t itemBufferLimitBytes();
void resetDownload();

// Writes header and bytes to path through a new file beside it (path.part,
// or path.part1 ... when that name is taken) that is renamed over path once
// complete, so a failure never leaves a truncated file under path and never
// touches another file. True when the whole file is in place.
constexpr int WRITE_TEMP_TRIES = 100;
bool writeFileWhole(const std::string& path, const uint8_t* header, uint32_t headerLen, const uint8_t* bytes,
                    uint64_t len);
