// SPDX-License-Identifier: GPL-3.0-or-later
#include "jobs/settings.h"

#include "platform/data_folders.h"
#include "platform/files.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <strings.h>


namespace {

constexpr size_t EXE_NAME_MAX = 259;  // the executable's name as the system gives it, at most 260 bytes

std::string trim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r' || s[b] == '\n')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r' || s[e - 1] == '\n')) --e;
    return s.substr(b, e - b);
}

bool sameName(const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; }

// Finds the raw value of section/key in the profile text. False when missing.
bool findValue(const std::string& text, const char* section, const char* key, std::string& value) {
    bool inSection = false;
    bool sectionSeen = false;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        std::string line = trim(text.substr(pos, end - pos));
        pos = end + 1;
        if (line.empty() || line[0] == ';') continue;
        if (line[0] == '[') {
            size_t close = line.find(']');
            std::string name = trim(line.substr(1, close == std::string::npos ? std::string::npos : close - 1));
            if (inSection) return false;  // the first section of that name ended without the key
            inSection = !sectionSeen && sameName(name, section);
            if (inSection) sectionSeen = true;
            continue;
        }
        if (!inSection) continue;
        size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        if (!sameName(trim(line.substr(0, eq)), key)) continue;
        std::string v = trim(line.substr(eq + 1));
        if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
            v = v.substr(1, v.size() - 2);
        value = v;
        return true;
    }
    return false;
}

std::string readWholeFile(const std::string& path) {
    if (path.empty()) return {};
    auto f = platform::files().openRead(path);
    if (!f) return {};
    std::string out;
    char buf[4096];
    for (;;) {
        long n = f->read(buf, sizeof buf);
        if (n <= 0) break;
        out.append(buf, static_cast<size_t>(n));
        if (out.size() > (1u << 20)) break;  // a settings file is small; never read a huge one whole
    }
    return out;
}

}  // namespace

namespace {
std::string folderOf(const std::string& exe) {
    size_t slash = exe.rfind(platform::PATH_SEPARATOR);
    return slash == std::string::npos ? std::string() : exe.substr(0, slash);
}
}  // namespace

std::string executableFolder() {
    std::string exe = platform::files().executablePath();
    if (exe.size() > EXE_NAME_MAX) exe.resize(EXE_NAME_MAX);
    return folderOf(exe);
}

std::string wholeExecutableFolder() { return folderOf(platform::files().executablePath()); }

std::string profileStringFromText(const std::string& text, const char* section, const char* key, const char* def,
                                  int size) {
    std::string v;
    if (!findValue(text, section, key, v)) v = def ? def : "";
    if (size > 0 && v.size() > static_cast<size_t>(size - 1)) v.resize(static_cast<size_t>(size - 1));
    return v;
}

int32_t profileIntFromText(const std::string& text, const char* section, const char* key, int32_t def) {
    std::string v;
    if (!findValue(text, section, key, v) || v.empty()) return def;
    const char* p = v.c_str();
    bool neg = false;
    if (*p == '-' || *p == '+') neg = *p++ == '-';
    int64_t n = 0;
    while (*p >= '0' && *p <= '9') {
        n = n * 10 + (*p++ - '0');
        if (n > 0xFFFFFFFFLL) n = 0xFFFFFFFFLL;  // saturate; the value is then cut to 32 bits
    }
    return static_cast<int32_t>(static_cast<uint32_t>(neg ? -n : n));
}

std::string readProfileString(const char* section, const char* key, const char* def, int size,
                              const std::string& path) {
    return profileStringFromText(readWholeFile(path), section, key, def, size);
}

int32_t readProfileInt(const char* section, const char* key, int32_t def, const std::string& path) {
    return profileIntFromText(readWholeFile(path), section, key, def);
}

namespace zor {

int32_t Settings::buildSettingsPath() const {
    if (built_.load(std::memory_order_acquire)) return 1;
    std::lock_guard<std::mutex> lk(mu_);
    if (built_.load(std::memory_order_relaxed)) return 1;
    exeDir_ = executableFolder();
    const platform::DataFolders folders = platform::chooseDataFolders(exeDir_, DATA_FOLDER_NAME);
    dataDir_ = folders.state;
    if (folders.settings.size() + 12 >= 250) {
        iniPath_.clear();
        return 2;
    }
    iniPath_ = folders.settings + platform::PATH_SEPARATOR + SETTINGS_FILE_NAME;
    built_.store(true, std::memory_order_release);
    return 0;
}

std::string Settings::exeDirectory() const {
    std::lock_guard<std::mutex> lk(mu_);
    return exeDir_;
}

std::string Settings::settingsPath() const {
    std::lock_guard<std::mutex> lk(mu_);
    return iniPath_;
}

std::string Settings::dataFolder() const {
    buildSettingsPath();
    std::lock_guard<std::mutex> lk(mu_);
    return dataDir_;
}

std::string Settings::foldersInUse() const {
    buildSettingsPath();
    std::lock_guard<std::mutex> lk(mu_);
    return "Settings: " + (iniPath_.empty() ? std::string("none (the folder's name is too long)") : iniPath_) +
           "; logs and FileCopy.bin: " + (dataDir_.empty() ? std::string("none (no home folder)") : dataDir_);
}

int32_t Settings::readUdpPort(int32_t lastSeen) const {
    buildSettingsPath();
    return readProfileInt("Orvane", "UdpPort", lastSeen, settingsPath());
}

std::string Settings::readIpAddr() const {
    buildSettingsPath();
    return readProfileString("Orvane", "IpAddr", "127.0.0.1", IP_ADDR_SIZE, settingsPath());
}

std::string Settings::readProgramPath() const {
    buildSettingsPath();
    return readProfileString("Orvane", "ProgramPath", "", PROGRAM_PATH_SIZE, settingsPath());
}

std::string Settings::readAdapterPort() const {
    buildSettingsPath();
    return readProfileString("Adapter", "Port", "", PROGRAM_PATH_SIZE, settingsPath());
}

}  // namespace zor
