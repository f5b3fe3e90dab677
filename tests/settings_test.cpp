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

// The writer sets keys where the reader finds them and leaves every other
// line as it was; each value reads back as it was written.
TEST(ProfileWriter, SetsKeysInPlaceAndKeepsTheRest) {
    const std::string ini =
        "; the user's own comment\r\n"
        "[Orvane]\r\n"
        "  IpAddr =  192.168.1.20\r\n"
        "Unknown=kept\r\n"
        "\r\n"
        "; about the adapter\r\n"
        "[Adapter]\r\n"
        "Port=/dev/ttyUSB0\r\n"
        "[orvane]\r\n"
        "Later=ignored by the reader\r\n";
    struct Case {
        const char* what;
        std::vector<ProfileEntry> entries;
        std::string expected;  // the whole text afterwards
    };
    const Case cases[] = {
        {"a key is updated on its own line, its spelling and indent kept",
         {{"orvane", "ipaddr", "10.0.0.1"}},
         "; the user's own comment\r\n[Orvane]\r\n  IpAddr =  10.0.0.1\r\nUnknown=kept\r\n\r\n"
         "; about the adapter\r\n[Adapter]\r\nPort=/dev/ttyUSB0\r\n[orvane]\r\nLater=ignored by the reader\r\n"},
        {"a new key goes after the last key of the first section of that name",
         {{"Orvane", "UdpPort", "9000"}},
         "; the user's own comment\r\n[Orvane]\r\n  IpAddr =  192.168.1.20\r\nUnknown=kept\r\nUdpPort=9000\r\n\r\n"
         "; about the adapter\r\n[Adapter]\r\nPort=/dev/ttyUSB0\r\n[orvane]\r\nLater=ignored by the reader\r\n"},
        {"a new section goes at the end, in the file's line ends",
         {{"Folders", "LogOpen", "/home/p/logs"}, {"Folders", "ExportCsv", " spaced "}},
         ini + "\r\n[Folders]\r\nLogOpen=/home/p/logs\r\nExportCsv=\" spaced \"\r\n"},
    };
    for (const Case& c : cases) {
        std::string text = ini;
        ASSERT_TRUE(setProfileStrings(text, c.entries)) << c.what;
        EXPECT_EQ(text, c.expected) << c.what;
        for (const ProfileEntry& e : c.entries)
            EXPECT_EQ(profileStringFromText(text, e.section.c_str(), e.key.c_str(), "def", 260), e.value) << c.what;
        EXPECT_EQ(profileStringFromText(text, "Orvane", "Unknown", "def", 260), "kept") << c.what;
        EXPECT_EQ(profileStringFromText(text, "Adapter", "Port", "def", 260), "/dev/ttyUSB0") << c.what;
    }

    // Values the reader would trim or unquote are quoted; they read back whole.
    for (const std::string v : {"", " a", "b\t", "\"q\"", "'s'", "\"", "a=b;c", "C:\\Dir\\x.log"}) {
        std::string text;
        ASSERT_TRUE(setProfileStrings(text, {{"S", "K", v}}));
        EXPECT_EQ(profileStringFromText(text, "S", "K", "def", 260), v) << text;
        ASSERT_TRUE(setProfileStrings(text, {{"S", "K", v + "x"}}));  // and again in place
        EXPECT_EQ(profileStringFromText(text, "S", "K", "def", 260), v + "x") << text;
    }

    // Names and values that would not read back are refused, the text untouched.
    const ProfileEntry refused[] = {{"S]", "K", "v"}, {"S", "K=1", "v"}, {"S", ";K", "v"}, {"S", "[K", "v"},
                                    {"S", " K", "v"}, {"", "K", "v"},   {"S", "K", "line\nbreak"},
                                    {"S", "K", "cr\r"}};
    for (const ProfileEntry& e : refused) {
        std::string text = ini;
        EXPECT_FALSE(setProfileStrings(text, {{"Orvane", "IpAddr", "1.2.3.4"}, e})) << e.section << '/' << e.key;
        EXPECT_EQ(text, ini);
    }
}

// Writing the settings file: through the one write path, so a failed write
// leaves the old file, a link is written through, and nothing is written
// when nothing changed.
TEST_F(Settings, WritingTheSettingsFile) {
    const std::string ini = platform::nativePath("/opt/zor/ZOR_Read.ini");
    const std::string old = "; mine\n[Orvane]\nUdpPort=9000\n";
    fs.put(ini, old);
    std::string why;
    EXPECT_EQ(testSettings().write({{"Folders", "LogOpen", "/logs"}}, &why), ProfileWrite::Written) << why;
    EXPECT_EQ(fs.get(ini), old + "\n[Folders]\nLogOpen=/logs\n");
    EXPECT_EQ(testSettings().readString("Folders", "LogOpen"), "/logs");
    EXPECT_EQ(testSettings().readUdpPort(8080), 9000);
    const int opens = fs.opens();
    EXPECT_EQ(testSettings().write({{"folders", "logopen", "/logs"}}), ProfileWrite::Unchanged);
    EXPECT_EQ(fs.opens(), opens + 1) << "read, not written";
    EXPECT_EQ(testSettings().write({{"Folders", "Bad=Key", "x"}}), ProfileWrite::BadName);

    // A file that may not be written, or a folder where no file may be made:
    // an error that says why, and the old file as it was, with no part file left.
    const std::string written = fs.get(ini);
    fs.setPermissions(ini, 0444);
    EXPECT_EQ(testSettings().write({{"Folders", "LogOpen", "/other"}}, &why), ProfileWrite::NotWritten);
    EXPECT_EQ(why, ini + ": the file is read-only");
    EXPECT_EQ(fs.get(ini), written);
    fs.setPermissions(ini, 0644);
    fs.setWriteBudget(10);  // the disk fills up half-way
    EXPECT_EQ(testSettings().write({{"Folders", "LogOpen", "/other"}}, &why), ProfileWrite::NotWritten);
    EXPECT_EQ(why, ini + ": No space left on device");
    EXPECT_EQ(fs.get(ini), written);
    EXPECT_FALSE(fs.has(ini + ".part"));
    fs.setWriteBudget(-1);
    const zor::Settings elsewhere;  // a new settings file in a folder that may not be written
    fs.exePath = platform::nativePath("/ro/ZOR_Read");
    fs.setReadOnly(platform::nativePath("/ro/"));
    EXPECT_EQ(elsewhere.write({{"Folders", "LogOpen", "/other"}}, &why), ProfileWrite::NotWritten);
    EXPECT_EQ(why, platform::nativePath("/ro/ZOR_Read.ini") + ": Read-only file system");
    EXPECT_FALSE(fs.has(platform::nativePath("/ro/ZOR_Read.ini")));

    // A settings file that is a link: the file it leads to is rewritten and the link stays.
    const zor::Settings linked;
    fs.exePath = platform::nativePath("/usr/local/zor/ZOR_Read");
    const std::string link = platform::nativePath("/usr/local/zor/ZOR_Read.ini");
    const std::string real = platform::nativePath("/home/p/dotfiles/zor.ini");
    fs.put(real, "[Adapter]\nPort=/dev/ttyUSB1\n");
    fs.makeLink(link, real);
    EXPECT_EQ(linked.write({{"Adapter", "Port", "/dev/ttyUSB2"}}, &why), ProfileWrite::Written) << why;
    EXPECT_EQ(fs.get(real), "[Adapter]\nPort=/dev/ttyUSB2\n");
    EXPECT_EQ(fs.followLinks(link), real);

    // A file too large for a settings file is neither read nor replaced.
    fs.put(real, std::string(PROFILE_SIZE_LIMIT + 1, ';'));
    EXPECT_EQ(linked.write({{"Adapter", "Port", "x"}}, &why), ProfileWrite::Unreadable);
    EXPECT_EQ(fs.get(real).size(), PROFILE_SIZE_LIMIT + 1);
}

// A settings file saved by a Windows editor: UTF-8 behind a byte order mark,
// or UTF-16 ("Unicode"). Its keys are read, and a written key keeps the file
// in its form (no UTF-8 line inside UTF-16 text).
TEST_F(Settings, FilesSavedWithAByteOrderMark) {
    const auto utf16 = [](const std::u16string& text) {
        std::string out = "\xFF\xFE";
        for (char16_t u : text) {
            out += static_cast<char>(u & 0xFF);
            out += static_cast<char>(u >> 8);
        }
        return out;
    };
    const std::string ini = platform::nativePath("/opt/zor/ZOR_Read.ini");
    struct Case {
        const char* what;
        std::string file, written;
    };
    const Case cases[] = {
        {"UTF-8 with its mark", "\xEF\xBB\xBF[Orvane]\r\nUdpPort=9000\r\nProgramPath=C:\\Fl\xC3\xBCge\\Orvane.exe\r\n",
         "\xEF\xBB\xBF[Orvane]\r\nUdpPort=9000\r\nProgramPath=C:\\Fl\xC3\xBCge\\Orvane.exe\r\n\r\n[Folders]\r\n"
         "SoundSave=C:\\\xC3\xA9t\xC3\xA9 \xF0\x9F\x9B\xA9\r\n"},
        {"UTF-16", utf16(u"[Orvane]\r\nUdpPort=9000\r\nProgramPath=C:\\Fl\u00FCge\\Orvane.exe\r\n"),
         utf16(u"[Orvane]\r\nUdpPort=9000\r\nProgramPath=C:\\Fl\u00FCge\\Orvane.exe\r\n\r\n[Folders]\r\n"
               u"SoundSave=C:\\\u00E9t\u00E9 \U0001F6E9\r\n")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs.put(ini, c.file);
        EXPECT_EQ(testSettings().readUdpPort(8080), 9000);
        EXPECT_EQ(testSettings().readProgramPath(), "C:\\Fl\xC3\xBCge\\Orvane.exe");
        std::string why;
        EXPECT_EQ(testSettings().write({{"Folders", "SoundSave", "C:\\\xC3\xA9t\xC3\xA9 \xF0\x9F\x9B\xA9"}}, &why),
                  ProfileWrite::Written)
            << why;
        EXPECT_EQ(fs.get(ini), c.written);
        EXPECT_EQ(testSettings().lastFolder("SoundSave"), "C:\\\xC3\xA9t\xC3\xA9 \xF0\x9F\x9B\xA9");
        EXPECT_EQ(testSettings().readUdpPort(8080), 9000);
    }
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
