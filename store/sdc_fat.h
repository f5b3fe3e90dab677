// SPDX-License-Identifier: GPL-3.0-or-later
// The SD card's structures as the store keeps them: the FAT areas (one per
// record category) with their catalogue entries, the device table's records,
// and the fields the card store holds (store/card_store.h). The catalogue
// accessors read inside an area's buffer whatever index they are given.
#pragma once
#include "link/transactions.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

constexpr int32_t FAT_AREA_COUNT = 5;
constexpr uint32_t FAT_ENTRY_SIZE = 32;
constexpr uint32_t SECTAB_ATTEMPTS = 6;

enum Category : int32_t { CAT_MX = 0, CAT_PROFILE = 1, CAT_SOUND = 2, CAT_CONFIG = 3, CAT_TELEMETRY = 4 };

// An area's buffer comes from calloc: the system hands its pages out zeroed
// as they are first written, so an area that a damaged sector table makes
// huge costs memory only for the sectors that actually arrive.
struct FreeAreaBuffer {
    void operator()(uint8_t* p) const { std::free(p); }
};
using AreaBuffer = std::unique_ptr<uint8_t[], FreeAreaBuffer>;

struct FatArea {
    AreaBuffer pData;                  // bufSize bytes, zero-filled when allocated
    uint32_t dataLen = 0;              // valid bytes: 0 until a read succeeded, then sectCnt * 512
    uint32_t bufSize = 0;
    uint32_t firstSect = 0;            // first sector of the FAT copy read
    int32_t sectCnt = 0;
};

// One parameter slot of a device.
constexpr uint32_t PAR_PRESENT = 2;
constexpr int MX_SLOTS = 32;
struct ParSlot {
    uint32_t flags;
    char label[32];
    char unit[8];
};
// One device of the table, identified by (id1, id2).
struct DeviceRecord {
    uint32_t id2;
    uint32_t id1;
    ParSlot par[MX_SLOTS];
};

namespace zor {

struct CardData {
    int32_t secTabValid = 0;
    uint8_t secTab1[REPLY_BUF_SIZE] = {};
    uint8_t secTab2[REPLY_BUF_SIZE] = {};
    FatArea fatArea[FAT_AREA_COUNT];
    uint8_t InfoBlock[REPLY_BUF_SIZE] = {};
    int32_t InfoBlockLen = 0;
    std::unique_ptr<uint8_t[]> mxBlockData;
    uint32_t mxBlockCnt = 0;
    // The device table: never changed once built (a new table replaces it
    // whole), so a snapshot of it (CardStore::deviceTable) stays as it was.
    std::shared_ptr<const DeviceRecord[]> devices;
    uint32_t mxParCnt = 0;
};

}  // namespace zor

// Allocation of an area's buffer (count * 512 zero bytes). False when the
// size does not fit 32 bits or cannot be allocated; the area is then untouched.
bool allocFatArea(FatArea& area, uint32_t sectCount, uint32_t firstSect);
// Where the fields of an area's 20-byte descriptor in sector table 1 lie.
constexpr uint32_t DESC_FAT_SECT1 = 0, DESC_FAT_SECT2 = 4, DESC_FAT_SECT_CNT = 8, DESC_DATA_SECT = 12,
                   DESC_DATA_SECT_CNT = 16;

// Catalogues.
uint32_t getCntFAT(const FatArea& area);
uint32_t getSectFAT(const FatArea& area, uint32_t i);
uint32_t getLenFAT(const FatArea& area, uint32_t i);
uint32_t getDateTimeFAT(const FatArea& area, uint32_t i);
std::string getNameFAT(const FatArea& area, uint32_t i);  // up to the first NUL, at most 12 characters

struct FatDateTime {
    int seconds, minutes, hours, day, month, year;
};
FatDateTime decodeFatDateTime(uint32_t v);
