// Saving a downloaded item where the user chooses: the save dialog (offering
// the entry's name), the file written whole, the box when it cannot be.
#pragma once
#include "store/card_store.h"
#include "store/download.h"

#include <cstdint>
#include <string>

// 0 written, 1 cancelled, 2 the file could not be written whole (reported in a
// box; nothing is left under the chosen name). When written and savedPath is
// given, the chosen path goes there.
int32_t saveItemToFile(const uint8_t* bytes, const std::string& defaultName, const uint8_t* header, uint32_t len,
                       std::string* savedPath = nullptr);
// Entry entryIndex of area as a .wav: 0 written (or cancelled),
// DOWNLOAD_FILE_NOT_WRITTEN when the chosen file could not be written whole.
// savedPath as for saveItemToFile.
int32_t saveWav(const zor::CardStore& store, uint32_t entryIndex, int32_t area, uint32_t len, const uint8_t* bytes,
                std::string* savedPath = nullptr);
