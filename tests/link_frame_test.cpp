#include "link/link_frame.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

struct CrcCase {
    const char* text;
    uint16_t crc;
};

TEST(Crc16, CheckValues) {
    const CrcCase cases[] = {{"123456789", 0x2189}, {"abc", 0x58E9}, {"", 0x0000}};
    for (const auto& c : cases)
        EXPECT_EQ(crc16(reinterpret_cast<const uint8_t*>(c.text), strlen(c.text)), c.crc) << c.text;
}

}  // namespace
