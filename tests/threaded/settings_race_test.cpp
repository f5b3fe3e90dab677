// SPDX-License-Identifier: GPL-3.0-or-later
// The settings path is built once even when two threads ask at the same
// moment, and no reader sees half of it.
#include "jobs/settings.h"
#include "platform/memory_files.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

TEST(SettingsRace, FirstBuildFromTwoThreads) {
    platform::MemoryFiles fs;
    fs.exePath = platform::nativePath("/opt/some/longer/folder/name/ZOR_Read");
    fs.put(platform::nativePath("/opt/some/longer/folder/name/ZOR_Read.ini"), "[Orvane]\nUdpPort=9000\n");
    platform::setFiles(&fs);
    for (int round = 0; round < 200; ++round) {
        const zor::Settings settings;  // not built yet: both threads race to build it
        std::vector<int32_t> codes(2);
        std::vector<int32_t> ports(2);
        std::thread a([&] { codes[0] = settings.buildSettingsPath(); ports[0] = settings.readUdpPort(8080); });
        std::thread b([&] { codes[1] = settings.buildSettingsPath(); ports[1] = settings.readUdpPort(8080); });
        a.join();
        b.join();
        EXPECT_EQ(codes[0] + codes[1], 1);  // one built it (0), the other found it built (1)
        EXPECT_EQ(ports[0], 9000);
        EXPECT_EQ(ports[1], 9000);
    }
    platform::setFiles(nullptr);
}
