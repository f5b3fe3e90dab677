// SPDX-License-Identifier: GPL-3.0-or-later
#include "test_support.h"

#include "telemetry/diag_log.h"

namespace {

using Settings = ProcessFixture;

TEST(ProfileReader, ReadingRules) {
    const std::string ini =
        "; a comment line\n"
        "[other]\n"
        "UdpPort=1\n"
        "[ORVANE]\r\n"
        "  ipaddr =  192.168.1.20  \r\n"
        "UdpPort=9000 ; not a comment here\n"
        "udpport=9001\n"
        "ProgramPath=\"C:\\Program Files\\Orvane\\Orvane.exe\"\n"
        "Quoted='  x  '\n"
        "Empty=\n"
        "Word=abc\n"
        "Neg=-42\n"
        "Semi=a;b\n"
        "  ;Hidden=1\n"
        "[Orvane]\n"
        "IpAddr=10.0.0.1\n";
    struct Case {
        const char* key;
        const char* text;
        int32_t number;
    };
    const Case cases[] = {
        {"IpAddr", "192.168.1.20", 192},  // names without case, blanks gone, first section wins
        {"UdpPort", "9000 ; not a comment here", 9000},  // first duplicate wins, text after a number ignored
        {"ProgramPath", "C:\\Program Files\\Orvane\\Orvane.exe", 0},  // backslashes stay as written
        {"Quoted", "  x  ", 0},
        {"Empty", "", -7},  // an empty key gives the default number
        {"Word", "abc", 0},
        {"Neg", "-42", -42},
        {"Semi", "a;b", 0},
        {"Hidden", "def", -7},
        {"Missing", "def", -7},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(profileStringFromText(ini, "Orvane", c.key, "def", 260), c.text) << c.key;
        EXPECT_EQ(profileIntFromText(ini, "orvane", c.key, -7), c.number) << c.key;
    }
    EXPECT_EQ(profileStringFromText(ini, "Orvane", "IpAddr", "", 5), "192.");  // cut to the buffer
    EXPECT_EQ(profileStringFromText(ini, "Nowhere", "IpAddr", "127.0.0.1", 260), "127.0.0.1");
}

TEST_F(Settings, DefaultsWithoutAFile) {
    fs.exePath = platform::nativePath("/opt/zor/ZOR_Read");
    EXPECT_EQ(testSettings().buildSettingsPath(), 0);
    EXPECT_EQ(testSettings().buildSettingsPath(), 1);
    EXPECT_EQ(testSettings().exeDirectory(), platform::nativePath("/opt/zor"));
    EXPECT_EQ(testSettings().settingsPath(), platform::nativePath("/opt/zor/ZOR_Read.ini"));
    EXPECT_EQ(testSettings().readIpAddr(), "127.0.0.1");
    EXPECT_EQ(testSettings().readUdpPort(8080), 8080);
    EXPECT_EQ(testSettings().readProgramPath(), "");
    EXPECT_EQ(testSettings().readAdapterPort(), "");
    EXPECT_EQ(testSettings().readUdpPort(50123), 50123);  // the port the viewer was last heard from is the default
}

TEST_F(Settings, KeysAreReadAgainOnEveryUse) {
    fs.put(platform::nativePath("/opt/zor/ZOR_Read.ini"), "[Orvane]\nUdpPort=9000\nIpAddr=10.1.2.3\n[Adapter]\nPort=/dev/ttyUSB3\n");
    EXPECT_EQ(testSettings().readUdpPort(50123), 9000);
    EXPECT_EQ(testSettings().readIpAddr(), "10.1.2.3");
    EXPECT_EQ(testSettings().readAdapterPort(), "/dev/ttyUSB3");
    fs.put(platform::nativePath("/opt/zor/ZOR_Read.ini"), "[Orvane]\nUdpPort=9100\n");
    EXPECT_EQ(testSettings().readUdpPort(8080), 9100);
    EXPECT_EQ(testSettings().readIpAddr(), "127.0.0.1");
}

TEST_F(Settings, FolderLengthLimit) {
    struct Case {
        size_t folderLen;
        int32_t code;
    };
    const Case cases[] = {{237, 0}, {238, 2}, {240, 2}};
    for (const auto& c : cases) {
        const zor::Settings settings;  // the folders are found anew for each place
        std::string folder = "/" + std::string(c.folderLen - 1, 'd');
        fs.exePath = platform::nativePath(folder + "/ZOR_Read");
        fs.put(platform::nativePath(folder + "/ZOR_Read.ini"), "[Orvane]\nUdpPort=9000\n");
        EXPECT_EQ(settings.buildSettingsPath(), c.code) << c.folderLen;
        EXPECT_EQ(settings.readUdpPort(8080), c.code == 0 ? 9000 : 8080) << c.folderLen;
        if (c.code == 2) {
            EXPECT_EQ(settings.settingsPath(), "");
            EXPECT_EQ(settings.buildSettingsPath(), 2);  // tried again each time
        }
    }
}

TEST_F(Settings, DiagnosticLogsAppendAndCreate) {
    fs.exePath = platform::nativePath("/opt/zor/ZOR_Read");
    testFlags().setLogFolder(testSettings().dataFolder());
    EXPECT_EQ(testFlags().debugLogPath, platform::nativePath("/opt/zor/DBG.LOG"));
    EXPECT_EQ(testFlags().udpLogPath, platform::nativePath("/opt/zor/UDP.LOG"));
    fs.put(testFlags().debugLogPath, "earlier run");
    writeDebugLine(testFlags().debugLogPath, "first");
    writeDebugLine(testFlags().debugLogPath, "second");
    EXPECT_EQ(fs.get(testFlags().debugLogPath), "earlier run\r\nfirst\r\nsecond");
    fs.remove(testFlags().debugLogPath);
    writeDebugLine(testFlags().debugLogPath, "anew");
    EXPECT_EQ(fs.get(testFlags().debugLogPath), "\r\nanew");
    fs.setReadOnly("/ro/");
    EXPECT_EQ(appendTextToFile("x", "/ro/UDP.LOG"), -1);
    fs.setWriteBudget(2);
    EXPECT_EQ(appendTextToFile("abc", testFlags().udpLogPath), -1);  // a short write is an error
}

TEST(HexDump, FormatAndLimit) {
    char out[HEX_DUMP_BUF_SIZE];
    const uint8_t three[] = {0x00, 0xAB, 0x7F};
    hexDump(out, 3, three);
    EXPECT_STREQ(out, " 00 AB 7F");
    hexDump(out, 0, three);
    EXPECT_STREQ(out, "");
    std::vector<uint8_t> many(700, 0xEE);
    hexDump(out, many.size(), many.data());
    EXPECT_EQ(strlen(out), 1998u);
}

}  // namespace
