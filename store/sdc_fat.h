// The store object: what the tool knows of the unit's SD card. For now the
// unit's information block and the two sector tables as the unit sent them;
// the FAT areas and the device table join it as the store grows.
#pragma once
#include <cstdint>

constexpr uint32_t SEC_TAB_SIZE = 560;     // room for one sector table
constexpr uint32_t INFO_BLOCK_SIZE = 560;  // room for the information block

struct sSdcFat {
    int32_t secTabValid;            // 1 once both sector tables have been fetched
    uint8_t secTab1[SEC_TAB_SIZE];  // sector table 1, zero past its length
    uint8_t secTab2[SEC_TAB_SIZE];  // sector table 2, zero past its length
    uint8_t InfoBlock[INFO_BLOCK_SIZE];
    int32_t InfoBlockLen;
};

extern sSdcFat sdcFat;

// Everything back to the start state: zero (program start, tests).
void resetSdcFat();
