// The read-only settings file ZOR_Read.ini, the executable's folder and the
// folder of the files the program writes. An unpacked build keeps the
// settings file and what it writes beside its executable; an installed one
// in the user's folders (platform/data_folders.h). Every key has a default,
// and every use reads the file again, so an edit takes effect at the next use.
#pragma once
#include <atomic>
#include <cstdint>
#include <string>

constexpr const char* SETTINGS_FILE_NAME = "ZOR_Read.ini";
constexpr const char* DATA_FOLDER_NAME = "zor-read";  // below ~/.config and ~/.local/state
constexpr int IP_ADDR_SIZE = 260;
constexpr int PROGRAM_PATH_SIZE = 2048;

// 0: built now; 1: built before; 2: the folder is too long (settingsPath stays empty).
int32_t buildSettingsPath();
std::string exeDirectory();
// The running executable's folder without the trailing separator, asked anew
// ("" when the name has no separator), from its name cut to 259 characters as
// the settings file and the logs have it.
std::string executableFolder();
// The same from the whole name, however long (where FileCopy.bin goes).
std::string wholeExecutableFolder();
std::string settingsPath();
// Where DBG.LOG, UDP.LOG and FileCopy.bin go (built with the settings path).
std::string dataFolder();
// One line for the user: the settings file and the folder of the files
// written, e.g. for --help and the About box.
std::string foldersInUse();

// [Orvane]
int32_t readUdpPort(int32_t lastSeen);  // UdpPort, default the port the viewer was last heard from
std::string readIpAddr();      // IpAddr, default "127.0.0.1"
std::string readProgramPath(); // ProgramPath, default ""
// [Adapter]
std::string readAdapterPort(); // Port, default "" (find the adapter by its USB description)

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

// Forgets the built path (tests).
void resetSettings();
