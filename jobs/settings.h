// SPDX-License-Identifier: GPL-3.0-or-later
// The read-only settings file ZOR_Read.ini, the executable's folder and the
// folder of the files the program writes. An unpacked build keeps the
// settings file and what it writes beside its executable; an installed one
// in the user's folders (platform/data_folders.h). Every key has a default,
// and every use reads the file again, so an edit takes effect at the next use.
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

constexpr const char* SETTINGS_FILE_NAME = "ZOR_Read.ini";
constexpr const char* DATA_FOLDER_NAME = "zor-read";  // below ~/.config and ~/.local/state
constexpr int IP_ADDR_SIZE = 260;
constexpr int PROGRAM_PATH_SIZE = 2048;

// The running executable's folder without the trailing separator, asked anew
// ("" when the name has no separator), from its name cut to 259 characters as
// the settings file and the logs have it.
std::string executableFolder();
// The same from the whole name, however long (where FileCopy.bin goes).
std::string wholeExecutableFolder();

// The profile reader. Section and key names compare without case; the first of
// duplicate sections or keys wins; blanks around a value and one pair of outer
// quotes go; ';' starts a comment only at the start of a line; no escapes.
// A text is cut to size - 1 characters.
std::string readProfileString(const char* section, const char* key, const char* def, int size, const std::string& path);
// Decimal with optional sign; text after the number is ignored; a value that
// is not a number reads as 0; a missing or empty key gives def.
int32_t readProfileInt(const char* section, const char* key, int32_t def, const std::string& path);
// The same rules on text in memory (the file's contents).
std::string profileStringFromText(const std::string& text, const char* section, const char* key, const char* def, int size);
int32_t profileIntFromText(const std::string& text, const char* section, const char* key, int32_t def);

namespace zor {

// The settings file's path, the executable's folder and the data folder,
// found on first use and kept, and the keys read through them. The path is
// built once under the lock and published by the flag, so a reader on another
// thread never sees half a path. The application context holds one; a fresh
// context finds the folders anew.
class Settings {
public:
    Settings() = default;
    Settings(const Settings&) = delete;
    Settings& operator=(const Settings&) = delete;

    // 0: built now; 1: built before; 2: the folder is too long (settingsPath
    // stays empty and the next call tries again).
    int32_t buildSettingsPath() const;
    std::string exeDirectory() const;
    std::string settingsPath() const;
    // Where DBG.LOG, UDP.LOG and FileCopy.bin go (built with the settings path).
    std::string dataFolder() const;
    // One line for the user: the settings file and the folder of the files
    // written, e.g. for --help and the About box.
    std::string foldersInUse() const;

    // [Orvane]
    int32_t readUdpPort(int32_t lastSeen) const;  // UdpPort, default the port the viewer was last heard from
    std::string readIpAddr() const;      // IpAddr, default "127.0.0.1"
    std::string readProgramPath() const; // ProgramPath, default ""
    // [Adapter]
    std::string readAdapterPort() const; // Port, default "" (find the adapter by its USB description)

private:
    // A cache: reading a key builds it, so the readers are const.
    mutable std::mutex mu_;
    mutable std::atomic<bool> built_{false};
    mutable std::string exeDir_;
    mutable std::string iniPath_;
    mutable std::string dataDir_;  // logs and FileCopy.bin
};

}  // namespace zor
