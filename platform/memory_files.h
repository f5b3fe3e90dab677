// SPDX-License-Identifier: GPL-3.0-or-later
// An in-memory file system for tests. Files are byte strings by path. Faults
// are data: a path prefix can be made read-only, and a byte budget makes every
// write past it fail as on a full disk.
#pragma once
#include "platform/files.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <set>
#include <string>

namespace platform {

// A path written with '/' as it reads on this platform: each '/' the
// platform's separator. Tests name in-memory files this way, so that the
// paths they put and expect are the ones the program builds.
inline std::string nativePath(std::string path) {
    std::replace(path.begin(), path.end(), '/', PATH_SEPARATOR);
    return path;
}

class MemoryFiles : public FileSystem {
public:
    bool exists(const std::string& path) override;
    std::unique_ptr<File> create(const std::string& path, CreateMode mode) override;
    std::unique_ptr<File> openAppend(const std::string& path) override;
    std::unique_ptr<File> openRead(const std::string& path) override;
    int64_t size(const std::string& path) override;
    bool rename(const std::string& from, const std::string& to) override;
    bool truncate(const std::string& path, int64_t size) override;
    bool remove(const std::string& path) override;
    std::string executablePath() override { return exePath; }
    PathKind kind(const std::string& path) override;
    std::string followLinks(const std::string& path) override;
    std::unique_ptr<File> openInPlace(const std::string& path) override;
    std::unique_ptr<File> standardOutput() override;
    bool folderWritable(const std::string& path) override;
    bool makeFolders(const std::string& path) override;
    std::string environment(const std::string& name) override;
    std::string homeFolder() override;
    std::string lastError() override;
    bool fileWritable(const std::string& path) override;
    int permissions(const std::string& path) override;
    bool setPermissions(const std::string& path, int bits) override;
    bool sameFile(const std::string& a, const std::string& b) override;

    // Test set-up and inspection.
    std::string exePath = nativePath("/opt/zor/ZOR_Read");
    std::map<std::string, std::string> env;  // the environment the program sees
    std::string passwdHome;                   // the user database's home folder
    std::set<std::string> folders;            // the folders makeFolders made
    // When set, a file is made only in a folder of `folders` (as on a disk);
    // otherwise every folder is taken to be there.
    bool foldersMustExist = false;
    void put(const std::string& path, std::string bytes);
    std::string get(const std::string& path) const;  // "" when missing
    bool has(const std::string& path) const;
    void makeSymlink(const std::string& path) { symlinks_.insert(path); }
    // A symbolic link at path that leads to target.
    void makeLink(const std::string& path, const std::string& target);
    // A FIFO or device at path: what is written to it collects in its bytes
    // (get), it cannot be read, and a rename onto it marks it replaced.
    void makeSpecial(const std::string& path);
    bool replacedSpecial(const std::string& path) const;
    // Creating, appending or writing under this prefix fails.
    void setReadOnly(const std::string& prefix) { readOnly_.insert(prefix); }
    // At most this many more bytes can be written in all (a full disk).
    void setWriteBudget(long bytes) { budget_ = bytes; }
    // A rename onto path fails, while files beside it can be made (as for a
    // file of another user in a folder with the sticky bit).
    void refuseRenameOnto(const std::string& path) { renameRefused_.insert(path); }
    // Counts every open of any kind (to prove a path was never touched).
    int opens() const { return opens_; }
    // Files are made with 0644 unless given other bits; permissions(path) reads them.
    int mode(const std::string& path) const;

private:
    friend class MemoryFile;
    bool readOnly(const std::string& path) const;
    bool fail(const char* why) const;  // notes why for lastError(); false
    bool folderMissing(const std::string& path) const;
    mutable std::mutex mu_;
    std::map<std::string, std::string> data_;
    static constexpr const char* STDOUT_KEY = "<stdout>";
    std::set<std::string> symlinks_;
    std::map<std::string, std::string> links_;  // path -> target
    std::set<std::string> specials_, replaced_;
    std::set<std::string> readOnly_;
    std::map<std::string, int> modes_;
    std::set<std::string> renameRefused_;
    long budget_ = -1;
    int opens_ = 0;
};

}  // namespace platform
