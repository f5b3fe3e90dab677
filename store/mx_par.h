// SPDX-License-Identifier: GPL-3.0-or-later
// The device and parameter table: the telemetry devices the unit has met,
// each with up to 32 parameter slots (label and unit), read from the MxBlock
// of the "Mx" area. The table belongs to the card store (store/card_store.h),
// which hands out read-only snapshots of it; what an audience was already told
// of it is the audience's own (telemetry/announcing_sink.h). This is the
// MxBlock's record format.
#pragma once
#include "store/card_store.h"

#include <cstdint>

constexpr uint32_t MX_RECORD_SIZE = 20;
constexpr uint32_t MX_RECORDS_PER_SECTOR = 25;

// A parameter record of the MxBlock decoded: number + 1 in byte 0 (0 and 255
// empty), label and unit lengths in byte 1, the texts after. A record whose two
// lengths add up to more than its 18 text bytes is cut at the record's end.
struct MxRecord {
    bool empty;
    uint32_t parNo;
    char label[32];
    char unit[8];
};
MxRecord decodeMxRecord(const uint8_t* rec);
