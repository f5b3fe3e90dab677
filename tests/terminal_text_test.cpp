// SPDX-License-Identifier: GPL-3.0-or-later
#include "frontends/cli/output/terminal_text.h"

#include <gtest/gtest.h>

namespace {

TEST(TerminalText, ControlBytesAreShownAsHexAndEverythingElseStays) {
    const std::pair<std::string, std::string> cases[] = {
        {"ALARM 01", "ALARM 01"},
        {"\x1b[2J\x1b[31mRED", "\\x1B[2J\\x1B[31mRED"},  // clear screen, colour
        {"BE\aLL", "BE\\x07LL"},
        {"one\r\ntwo", "one\\x0D\\x0Atwo"},               // one record must not look like two
        {"tab\there", "tab\\x09here"},
        {std::string("nul\0x", 5), "nul\\x00x"},
        {"del\x7f", "del\\x7F"},
        {"12.5\xb0", "12.5\xb0"},                         // the decoder's degree sign, as it was
        {"H\xc3\xb6he", "H\xc3\xb6he"},                   // UTF-8
        {"back\\slash ~!", "back\\slash ~!"},
        {"", ""},
    };
    for (const auto& [in, shown] : cases) EXPECT_EQ(showControlBytes(in), shown) << in;
}

}  // namespace
