// SPDX-License-Identifier: GPL-3.0-or-later
// Recordings read from the card for the flight view, kept in a folder of
// their own so that viewing the same recording again needs no link: 45 s at
// the link's speed for a 1 MB recording, a moment from the disk.
//
// A recording is known by what the card says of it: the card's information
// block, the entry's name, length and time stamp. The folder holds at most
// SLOTS files, one per slot (the key picks the slot, so a new recording may
// replace an older one in its slot), and at most a total of `limit` bytes:
// a new file makes room by removing others. Each file is a header (a mark,
// the key, the length) and the recording's bytes; a file whose header or size
// does not fit the key asked for is not used. Files are written through the
// one safe write path, so a failed write leaves nothing half written.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace zor::recordingcache {

constexpr uint32_t SLOTS = 32;
constexpr uint64_t DEFAULT_LIMIT = uint64_t{256} << 20;
constexpr const char* FOLDER_NAME = "flight-cache";

struct Key {
    uint64_t hash = 0;
    uint64_t length = 0;
};

Key keyOf(const uint8_t* infoBlock, size_t infoLen, const std::string& name, uint32_t length, uint32_t dateTime);
// The file that holds key's slot in folder.
std::string slotPath(const std::string& folder, const Key& key);
// The kept bytes of key: true when they are there whole.
bool load(const std::string& folder, const Key& key, std::vector<uint8_t>& bytes);
// Keeps bytes under key (making the folder when missing), removing other
// slots' files until the folder holds at most limit bytes. False when the
// recording is larger than the limit or could not be written.
bool store(const std::string& folder, const Key& key, const uint8_t* bytes, uint64_t len,
           uint64_t limit = DEFAULT_LIMIT);

}  // namespace zor::recordingcache
