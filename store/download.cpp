// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/download.h"

#include "link/bytes.h"
#include "platform/files.h"
#include "store/card_store.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>

void buildWavHeader(uint8_t h[WAV_HEADER_SIZE], uint32_t len) {
    std::memcpy(h, "RIFF", 4);
    put32(h + 4, 36 + len);
    std::memcpy(h + 8, "WAVE", 4);
    std::memcpy(h + 12, "fmt ", 4);
    put32(h + 16, 16);
    put16(h + 20, 1);      // PCM
    put16(h + 22, 1);      // mono
    put32(h + 24, 16000);  // samples per second
    put32(h + 28, 16000);  // bytes per second
    put16(h + 32, 1);      // bytes per sample frame
    put16(h + 34, 8);      // bits per sample
    std::memcpy(h + 36, "data", 4);
    put32(h + 40, len);
}

std::string wavDefaultName(const zor::CardStore& store, uint32_t entryIndex, int32_t area) {
    std::string name;
    {
        auto card = store.view();
        if (area >= 0 && area < FAT_AREA_COUNT) name = getNameFAT(card->fatArea[area], entryIndex);
    }
    // The name comes from the card: it may name a file, never a folder.
    for (char& ch : name)
        if (ch == '/' || ch == '\\' || ch == ':' || static_cast<unsigned char>(ch) < 0x20) ch = '_';
    return name + ".wav";
}

namespace {

bool writeAll(platform::File& f, const uint8_t* header, uint32_t headerLen, const uint8_t* bytes, uint64_t len) {
    bool ok = true;
    if (header && headerLen) ok = f.write(header, headerLen) == static_cast<long>(headerLen);
    // Large items go out in pieces so that one write never exceeds what a long can count.
    for (uint64_t done = 0; ok && bytes && done < len;) {
        size_t piece = static_cast<size_t>(std::min<uint64_t>(len - done, 1u << 20));
        ok = f.write(bytes + done, piece) == static_cast<long>(piece);
        done += piece;
    }
    return ok;
}

}  // namespace

bool writeFileWhole(const std::string& path, const uint8_t* header, uint32_t headerLen, const uint8_t* bytes,
                    uint64_t len) {
    auto& fs = platform::files();
    if (path == STANDARD_OUTPUT_NAME) {
        auto out = fs.standardOutput();
        return out && writeAll(*out, header, headerLen, bytes, len);
    }
    // A symbolic link stays: the file it leads to is the one replaced.
    const std::string target = fs.followLinks(path);
    if (target.empty()) return false;
    switch (fs.kind(target)) {
    case platform::PathKind::Folder:
        return false;
    case platform::PathKind::Other: {
        // A FIFO or a device is written in place, never replaced.
        auto f = fs.openInPlace(target);
        return f && writeAll(*f, header, headerLen, bytes, len);
    }
    case platform::PathKind::Missing:
    case platform::PathKind::Regular:
        break;
    }
    // A new file of our own beside the target: a file that happens to carry
    // the temporary name is never overwritten.
    std::string temp;
    std::unique_ptr<platform::File> f;
    for (int k = 0; k < WRITE_TEMP_TRIES && !f; ++k) {
        temp = target + ".part" + (k ? std::to_string(k) : std::string());
        f = fs.create(temp, platform::CreateMode::Exclusive);
    }
    if (!f) return false;
    bool ok = writeAll(*f, header, headerLen, bytes, len) && f->sync();
    f.reset();
    if (ok && fs.rename(temp, target)) return true;
    fs.remove(temp);
    return false;
}
