// SPDX-License-Identifier: GPL-3.0-or-later
// Where the settings and the files the program writes live: beside the
// executable when the program may write there (an unpacked build), else the
// user's XDG folders (an installed program).
#include "test_support.h"

#include "ui/sound_upload.h"
#include "telemetry/diag_log.h"

namespace {

using DataFolders = ProcessFixture;

// Each case runs on in-memory files of its own and asks a new Settings object for its paths. Two
// things decide whether the program keeps its files beside itself: whether its folder can be
// written (/opt/zor/ is made read-only in some cases) and where it lies, since a place below /usr
// counts as installed even when nothing there is read-only.
TEST_F(DataFolders, BesideTheExecutableOrInTheUsersFolders) {
    struct Case {
        const char* what;
        const char* exe;
        bool readOnly;
        std::map<std::string, std::string> env;
        const char* settings;
        const char* data;
        // Used when HOME is missing or relative. Left empty, this source gives no home either, as
        // in the last case.
        const char* passwdHome = "";  // the user database's home folder
    };
    const std::map<std::string, std::string> home = {{"HOME", "/home/pilot"}};
    const Case cases[] = {
        {"an unpacked build", "/opt/zor/ZOR_Read", false, home, "/opt/zor/ZOR_Read.ini", "/opt/zor"},
        {"installed, the defaults", "/opt/zor/ZOR_Read", true, home, "/home/pilot/.config/zor-read/ZOR_Read.ini",
         "/home/pilot/.local/state/zor-read"},
        {"below /usr even where the superuser may write", "/usr/bin/zor-read-cli", false, home,
         "/home/pilot/.config/zor-read/ZOR_Read.ini", "/home/pilot/.local/state/zor-read"},
        {"the XDG variables", "/usr/bin/ZOR_Read", false,
         {{"HOME", "/home/pilot"}, {"XDG_CONFIG_HOME", "/cfg"}, {"XDG_STATE_HOME", "/var/st"}},
         "/cfg/zor-read/ZOR_Read.ini", "/var/st/zor-read"},
        {"relative XDG paths are ignored", "/usr/bin/ZOR_Read", false,
         {{"HOME", "/home/pilot"}, {"XDG_CONFIG_HOME", "cfg"}, {"XDG_STATE_HOME", "st"}},
         "/home/pilot/.config/zor-read/ZOR_Read.ini", "/home/pilot/.local/state/zor-read"},
        {"no HOME: the user database's home", "/usr/bin/ZOR_Read", false, {},
         "/root/.config/zor-read/ZOR_Read.ini", "/root/.local/state/zor-read", "/root"},
        {"a relative HOME counts as none", "/opt/zor/ZOR_Read", true, {{"HOME", "pilot"}},
         "/home/pilot/.config/zor-read/ZOR_Read.ini", "/home/pilot/.local/state/zor-read", "/home/pilot"},
        // Never a folder under /usr to write in: the settings are only read there.
        {"no home at all: nothing is written", "/usr/bin/ZOR_Read", false, {}, "/usr/bin/ZOR_Read.ini", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        platform::MemoryFiles files;
        files.exePath = c.exe;
        files.env = c.env;
        files.passwdHome = c.passwdHome;
        // The executable path is the same in the first two cases, so this flag alone moves the
        // result from /opt/zor to the folders under /home/pilot.
        if (c.readOnly) files.setReadOnly("/opt/zor/");
        // The settings look for their folders through the files set here, so the path, environment
        // and read-only mark must all be in place first.
        platform::setFiles(&files);
        const zor::Settings settings;
        EXPECT_EQ(settings.settingsPath(), std::string()) << "built only when asked";
        EXPECT_EQ(settings.buildSettingsPath(), 0);
        EXPECT_EQ(settings.settingsPath(), c.settings);
        EXPECT_EQ(settings.dataFolder(), c.data);
        // Nothing is made by finding the folders (--help, the About box).
        EXPECT_EQ(settings.foldersInUse().find("Settings: "), 0u);
        EXPECT_EQ(files.folders, std::set<std::string>{});
    }
    // Each round's files object is gone when the round ends, so the fixture's own files are put
    // back for whatever runs next.
    platform::setFiles(&fs);
}

// An installed program reads its settings from ~/.config/zor-read and writes
// its logs and FileCopy.bin to ~/.local/state/zor-read.
TEST_F(DataFolders, InstalledProgramReadsAndWritesInTheUsersFolders) {
    fs.exePath = "/usr/bin/zor-read-cli";
    fs.env = {{"HOME", "/home/pilot"}};
    // Writing now needs the parent folders to exist. The list below has no .local, so the append
    // further down can succeed only if the program makes .local, state and zor-read itself.
    fs.foldersMustExist = true;
    fs.folders = {"/home", "/home/pilot", "/home/pilot/.config", "/home/pilot/.config/zor-read"};
    fs.put("/home/pilot/.config/zor-read/ZOR_Read.ini", "[Orvane]\nIpAddr=10.1.2.3\nUdpPort=9001\n");
    EXPECT_EQ(testSettings().readIpAddr(), "10.1.2.3");
    EXPECT_EQ(testSettings().readUdpPort(8080), 9001);
    // This only sets the two log paths. The folder stays absent until the first append, which the
    // check after it relies on.
    testFlags().setLogFolder(testSettings().dataFolder());
    EXPECT_EQ(testFlags().debugLogPath, "/home/pilot/.local/state/zor-read/DBG.LOG");
    EXPECT_EQ(testFlags().udpLogPath, "/home/pilot/.local/state/zor-read/UDP.LOG");
    EXPECT_FALSE(fs.exists("/home/pilot/.local/state/zor-read")) << "made only when written into";
    const uint8_t sound[] = {1, 2, 3};
    EXPECT_EQ(appendFileCopy(testSettings(), sound, sizeof sound), 0);
    EXPECT_TRUE(fs.exists("/home/pilot/.local/state/zor-read"));
    EXPECT_EQ(fs.size("/home/pilot/.local/state/zor-read/FileCopy.bin"), 3);
    EXPECT_FALSE(fs.exists("/usr/bin/FileCopy.bin"));
    EXPECT_EQ(testSettings().foldersInUse(),
              "Settings: /home/pilot/.config/zor-read/ZOR_Read.ini; logs and FileCopy.bin: "
              "/home/pilot/.local/state/zor-read");
}

// With no home to be found, an installed program writes nothing and says so.
TEST_F(DataFolders, WithoutAHomeNothingIsWrittenBesideTheProgram) {
    // No HOME is set here and a place below /usr rules out the program's own folder, so
    // dataFolder() has nothing to give and the log paths stay empty.
    fs.exePath = "/usr/bin/zor-read-cli";
    testFlags().setLogFolder(testSettings().dataFolder());
    EXPECT_EQ(testFlags().debugLogPath, "");
    // An empty path is how the missing folder reaches the log writer, so the append has to report
    // a failure and not pass as done.
    EXPECT_NE(appendToFile(testFlags().debugLogPath, "x", 1), 0);
    const uint8_t sound[] = {1, 2, 3};
    std::string why;
    // The optional last argument receives the reason in words; the call in the test above leaves
    // it out.
    EXPECT_NE(appendFileCopy(testSettings(), sound, sizeof sound, &why), 0);
    EXPECT_EQ(why, "FileCopy.bin: no folder to keep it in (no home folder)");
    EXPECT_FALSE(fs.exists("/usr/bin/FileCopy.bin"));
    EXPECT_NE(testSettings().foldersInUse().find("logs and FileCopy.bin: none (no home folder)"), std::string::npos);
}

}  // namespace
