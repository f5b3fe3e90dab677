// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/download.h"

#include "link/bytes.h"
#include "platform/output_file.h"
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

bool writeFileWhole(const std::string& path, const uint8_t* header, uint32_t headerLen, const uint8_t* bytes,
                    uint64_t len, std::string* why) {
    platform::OutputFile out;
    bool ok = out.open(path) && (!header || out.write(header, headerLen));
    // Large items go out in pieces so that one write never exceeds what a size_t can count.
    for (uint64_t done = 0; ok && bytes && done < len;) {
        size_t piece = static_cast<size_t>(std::min<uint64_t>(len - done, 1u << 20));
        ok = out.write(bytes + done, piece);
        done += piece;
    }
    ok = ok && out.commit();
    if (!ok && why) *why = out.error();
    return ok;
}
