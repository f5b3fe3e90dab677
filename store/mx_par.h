// The device and parameter table: the telemetry devices the unit has met,
// each with up to 32 parameter slots (label and unit), read from the MxBlock
// of the "Mx" area. Each slot carries a mark that it has been handed out, so
// that an export reports a device's descriptors once.
#pragma once
#include "store/sdc_fat.h"

#include <cstdint>
#include <vector>

constexpr uint32_t MX_RECORD_SIZE = 20;
constexpr uint32_t MX_RECORDS_PER_SECTOR = 25;

int32_t readMxBlock();
void allocMxPar(uint32_t count);
// 0 stored; 1 parameter number 32 or more; 2 label of 32 characters or more or
// unit of 8 or more; 3 table empty or no free record left.
int32_t setMxPar(uint32_t id1, uint32_t parNo, uint32_t id2, const char* label, const char* unit);
void clearMxParSent();

// A slot's descriptor as handed out: parameter number, label and unit.
struct MxDescriptor {
    uint32_t parNo;
    char label[32];
    char unit[8];
};
// Appends the device's present slots not handed out yet to out and marks them
// handed out. 0 when the device is in the table (whether or not anything was
// new), -1 when not.
int32_t takeUnsentMxParDescr(uint32_t id1, uint32_t id2, std::vector<MxDescriptor>& out);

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
