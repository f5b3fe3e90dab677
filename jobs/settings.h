// SPDX-License-Identifier: GPL-3.0-or-later
// The settings file ZOR_Read.ini, the executable's folder and the folder of
// the files the program writes. An unpacked build keeps the settings file
// and what it writes beside its executable; an installed one in the user's
// folders (platform/data_folders.h). Every key has a default, and every use
// reads the file again, so an edit takes effect at the next use. What the
// windows remember (folders, the flight view's place, recent files) is
// written back into the same file, which keeps the user's own lines.
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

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
// A text is cut to size - 1 characters. The file is UTF-8, with or without a
// byte order mark, or UTF-16 behind its mark (as Windows editors save it);
// the writer below keeps the file's form.
std::string readProfileString(const char* section, const char* key, const char* def, int size, const std::string& path);
// Decimal with optional sign; text after the number is ignored; a value that
// is not a number reads as 0; a missing or empty key gives def.
int32_t readProfileInt(const char* section, const char* key, int32_t def, const std::string& path);
// The same rules on text in memory (the file's contents).
std::string profileStringFromText(const std::string& text, const char* section, const char* key, const char* def, int size);
int32_t profileIntFromText(const std::string& text, const char* section, const char* key, int32_t def);

// The profile writer. A key to set: its section, its name and its value.
struct ProfileEntry {
    std::string section, key, value;
};
enum class ProfileWrite {
    Written,     // the file now holds the values
    Unchanged,   // it held them already; nothing was written
    BadName,     // a name or value the reader could not give back as it is (a line break, '=' in a key...)
    Unreadable,  // the file is there but could not be read whole; it was left alone
    NotWritten,  // the file could not be written; the old one is as it was
    NoFile       // there is no settings file to write (its folder's name is too long)
};
// Sets the entries in the profile text as the reader will find them: a key
// the reader finds (in the first section of that name) has its value
// replaced on its own line; a missing key is added after the last line of
// that section; a missing section is added at the end. Every other line
// (comments, unknown keys, blank lines, their order and line ends) stays.
// A value with blanks or a quote at either end is written in quotes, so the
// reader gives it back whole. False (text untouched) when a name or value
// cannot be written so that it reads back the same.
bool setProfileStrings(std::string& text, const std::vector<ProfileEntry>& entries);
// Reads the file at path, sets the entries and writes it back through the
// safe write path (whole or not at all, symbolic links followed, a missing
// folder made). why says what went wrong ("<path>: <reason>").
ProfileWrite writeProfileStrings(const std::vector<ProfileEntry>& entries, const std::string& path, std::string& why);
// The largest settings file read or rewritten.
constexpr size_t PROFILE_SIZE_LIMIT = size_t{1} << 20;

// [Folders]: the folder each kind of file dialog went to last, so the next
// one of that kind opens there.
constexpr const char* FOLDERS_SECTION = "Folders";
constexpr const char* LOG_OPEN_FOLDER = "LogOpen";     // .log files opened (the flight view, "Read data from file")
constexpr const char* SOUND_SAVE_FOLDER = "SoundSave"; // .wav files saved from the card
constexpr const char* EXPORT_FOLDERS[3] = {"ExportCsv", "ExportGpx", "ExportKml"};  // by export kind

// The folder part of a file's path ("" when it has none).
std::string folderOfPath(const std::string& path);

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

    // The whole settings file as text ("" when missing), for reading several
    // keys at once with profileStringFromText.
    std::string readText() const;
    // Any key as text, cut to PROGRAM_PATH_SIZE - 1 characters.
    std::string readString(const char* section, const char* key, const char* def = "") const;
    // Writes the entries into the settings file (one write for all of them;
    // nothing when they are there already). Writers on several threads take
    // turns. Never call on a hot path: it reads and rewrites the file.
    ProfileWrite write(const std::vector<ProfileEntry>& entries, std::string* why = nullptr) const;
    // [Folders]: the folder a dialog of that kind went to last ("" none),
    // and keeping the folder of the file chosen in it.
    std::string lastFolder(const char* key) const;
    ProfileWrite rememberFolderOf(const char* key, const std::string& chosenFile) const;

private:
    // A cache: reading a key builds it, so the readers are const.
    mutable std::mutex mu_;
    mutable std::mutex writeMu_;  // one read-modify-write of the file at a time
    mutable std::atomic<bool> built_{false};
    mutable std::string exeDir_;
    mutable std::string iniPath_;
    mutable std::string dataDir_;  // logs and FileCopy.bin
};

}  // namespace zor
