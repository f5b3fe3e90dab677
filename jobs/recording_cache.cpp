// SPDX-License-Identifier: GPL-3.0-or-later
#include "jobs/recording_cache.h"

#include "platform/files.h"
#include "store/download.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

namespace zor::recordingcache {
namespace {

// Keeps recordings in a fixed set of slot files. A Key from keyOf drives both directions: its hash
// modulo SLOTS picks the file, and its hash and length fill the header that store writes and load
// compares, which tells apart keys that share a slot. Nothing is held in memory between calls, so
// the folder is the only state.
constexpr char MARK[8] = {'Z', 'O', 'R', 'R', 'E', 'C', '1', '\n'};
constexpr size_t HEADER_SIZE = 24;  // the mark, the key's hash, the length (little-endian)

void put64(uint8_t* p, uint64_t v) {
    for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

void header(const Key& key, uint8_t* out) {
    std::memcpy(out, MARK, sizeof MARK);
    put64(out + 8, key.hash);
    put64(out + 16, key.length);
}

// FNV-1a, 64 bits.
void mix(uint64_t& h, const void* data, size_t len) {
    const auto* p = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < len; ++i) {
        h ^= p[i];
        h *= 1099511628211ull;
    }
}

std::string pathOfSlot(const std::string& folder, uint32_t slot) {
    char name[24];
    snprintf(name, sizeof name, "/%02u.rec", static_cast<unsigned>(slot));
    return folder + name;
}

// A read may give fewer bytes than asked for, so it is repeated until len is reached. Zero or a
// negative result before that counts as failure.
bool readWhole(platform::File& f, uint8_t* out, size_t len) {
    size_t got = 0;
    while (got < len) {
        const long n = f.read(out + got, len - got);
        if (n <= 0) return false;
        got += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

Key keyOf(const uint8_t* infoBlock, size_t infoLen, const std::string& name, uint32_t length, uint32_t dateTime) {
    uint64_t h = 14695981039346656037ull;
    // Without the sizes, block "ab" with name "c" would hash the same as block "a" with name "bc".
    const uint64_t sizes[2] = {infoLen, name.size()};  // so that no two different inputs run together
    mix(h, sizes, sizeof sizes);
    mix(h, infoBlock, infoLen);
    mix(h, name.data(), name.size());
    mix(h, &length, sizeof length);
    mix(h, &dateTime, sizeof dateTime);
    return Key{h, length};
}

std::string slotPath(const std::string& folder, const Key& key) {
    return pathOfSlot(folder, static_cast<uint32_t>(key.hash % SLOTS));
}

bool load(const std::string& folder, const Key& key, std::vector<uint8_t>& bytes) {
    const std::string path = slotPath(folder, key);
    // A recording of 1000 bytes needs a file of exactly 1024, so one cut short or with extra bytes
    // is refused before it is opened.
    if (platform::files().size(path) != static_cast<int64_t>(HEADER_SIZE + key.length)) return false;
    std::unique_ptr<platform::File> f = platform::files().openRead(path);
    if (!f) return false;
    uint8_t want[HEADER_SIZE], have[HEADER_SIZE];
    header(key, want);
    if (!readWhole(*f, have, HEADER_SIZE) || std::memcmp(want, have, HEADER_SIZE) != 0) return false;
    // The caller's vector is untouched until the header has matched; a failed read after this
    // point leaves it empty.
    bytes.resize(key.length);
    if (!readWhole(*f, bytes.data(), bytes.size())) {
        bytes.clear();
        return false;
    }
    return true;
}

bool store(const std::string& folder, const Key& key, const uint8_t* bytes, uint64_t len, uint64_t limit) {
    if (len != key.length || HEADER_SIZE + len > limit) return false;
    if (!platform::files().makeFolders(folder)) return false;
    const std::string path = slotPath(folder, key);
    // Room first: the other slots' files go, from the slot after this one on,
    // until the new file fits.
    const uint32_t own = static_cast<uint32_t>(key.hash % SLOTS);
    uint64_t total = HEADER_SIZE + len;
    int64_t sizes[SLOTS];
    for (uint32_t s = 0; s < SLOTS; ++s) {
        // The own slot counts as -1, because its old file is replaced by the new one and must not
        // be added to the total.
        sizes[s] = s == own ? -1 : platform::files().size(pathOfSlot(folder, s));
        if (sizes[s] > 0) total += static_cast<uint64_t>(sizes[s]);
    }
    // With own = 30 the order is 31, 0, 1 and so on to 29; k stops short of SLOTS, so the own slot
    // is not reached.
    for (uint32_t k = 1; k < SLOTS && total > limit; ++k) {
        const uint32_t s = (own + k) % SLOTS;
        if (sizes[s] < 0) continue;
        if (platform::files().remove(pathOfSlot(folder, s))) total -= static_cast<uint64_t>(std::max<int64_t>(0, sizes[s]));
    }
    uint8_t head[HEADER_SIZE];
    header(key, head);
    return writeFileWhole(path, head, HEADER_SIZE, bytes, len);
}

}  // namespace zor::recordingcache
