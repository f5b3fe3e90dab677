// SPDX-License-Identifier: GPL-3.0-or-later
// What a downloaded Sound item becomes on disk: the 44-byte header of 8-bit
// mono PCM at 16 kHz in front of the item's bytes, under a name taken from the
// card, written so that a failure never leaves a torn file behind. The dialog
// and the download job itself live above the store (jobs/).
#pragma once
#include <cstdint>
#include <string>

namespace zor {
class CardStore;
}

constexpr uint32_t WAV_HEADER_SIZE = 44;

void buildWavHeader(uint8_t header[WAV_HEADER_SIZE], uint32_t len);
// The entry's name and ".wav"; characters that would name a folder or a
// device (separators, ':', control characters) become '_'.
std::string wavDefaultName(const zor::CardStore& store, uint32_t entryIndex, int32_t area);

// Writes header and bytes to path through the one safe write path
// (platform/output_file.h): a new file beside it (path.part, or path.part1
// ... when that name is taken) renamed over path once complete, so a failure
// never leaves a truncated file under path and never touches another file. A
// symbolic link is followed: the file it leads to is replaced, the link
// stays. What is neither a plain file nor missing (a FIFO, a device) is
// written in place and never replaced; a folder or a read-only file is
// refused. STANDARD_OUTPUT_NAME writes to the standard output. True when the
// whole file is in place; otherwise why ("<path>: <reason>") says what failed.
constexpr const char* STANDARD_OUTPUT_NAME = "-";
bool writeFileWhole(const std::string& path, const uint8_t* header, uint32_t headerLen, const uint8_t* bytes,
                    uint64_t len, std::string* why = nullptr);
