// SPDX-License-Identifier: GPL-3.0-or-later
// Files as the tool uses them: existence test, create, append, read, size,
// rename, and the full path of the running executable. The real form works on
// POSIX files; MemoryFiles (memory_files.h) stands in for tests and can fail
// on demand.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace platform {

class File {
public:
    virtual ~File() = default;
    // Both return the count moved, or -1 on an error. A short write is an error
    // for the caller to see.
    virtual long read(void* buf, size_t count) = 0;
    virtual long write(const void* buf, size_t count) = 0;
    virtual int64_t size() = 0;
    // Flushes to the medium; false when that failed. Called before a rename
    // makes a result visible.
    virtual bool sync() = 0;
};

enum class CreateMode {
    Truncate,         // create or empty an existing file
    TruncateNoFollow, // as Truncate, but a symbolic link at the path is an error, not followed
    Exclusive,        // a new file only: anything already at the path (a link too) is an error
    Temporary         // as Exclusive, and removed should the process be ended at once (a second
                      // Ctrl-C, a broken pipe) before the file was renamed or removed
};

// What is at a path.
enum class PathKind {
    Missing,
    Regular,  // a plain file
    Folder,
    Other     // a FIFO, a device, a socket: written in place, never replaced
};

class FileSystem {
public:
    virtual ~FileSystem() = default;
    virtual bool exists(const std::string& path) = 0;
    virtual std::unique_ptr<File> create(const std::string& path, CreateMode mode = CreateMode::Truncate) = 0;
    // Opens for appending at the end; creates the file when missing.
    virtual std::unique_ptr<File> openAppend(const std::string& path) = 0;
    // Opens a plain file for reading. Anything else (a folder, a FIFO, a
    // device) is refused without waiting, as a file that cannot be opened.
    virtual std::unique_ptr<File> openRead(const std::string& path) = 0;
    // What is at path, symbolic links followed.
    virtual PathKind kind(const std::string& path) = 0;
    // The name that path's symbolic links lead to (the path itself when it is
    // no link); the last one may name nothing yet. "" when the links go round
    // in a loop or cannot be read.
    virtual std::string followLinks(const std::string& path) = 0;
    // Opens what is at path for writing in place: nothing is created or
    // emptied, and nothing waits (a FIFO without a reader fails).
    virtual std::unique_ptr<File> openInPlace(const std::string& path) = 0;
    // The process's standard output as a file to write to.
    virtual std::unique_ptr<File> standardOutput() = 0;
    // Size in bytes, -1 when the file cannot be examined.
    virtual int64_t size(const std::string& path) = 0;
    virtual bool rename(const std::string& from, const std::string& to) = 0;
    // Cuts the file at path to size bytes (size not above its length). False
    // when that failed.
    virtual bool truncate(const std::string& path, int64_t size) = 0;
    virtual bool remove(const std::string& path) = 0;
    // The full path of the running executable, "" when unknown.
    virtual std::string executablePath() = 0;
    // True when this process may make files in the folder. (Doubles that do
    // not care keep every folder writable.)
    virtual bool folderWritable(const std::string& path) {
        (void)path;
        return true;
    }
    // Makes the folder and the missing ones above it, new ones open to the
    // user alone. False when that failed.
    virtual bool makeFolders(const std::string& path) {
        (void)path;
        return true;
    }
    // An environment variable of the process, "" when unset.
    virtual std::string environment(const std::string& name) {
        (void)name;
        return {};
    }
    // The user's home folder: HOME when it is an absolute path, else the one
    // the user database gives; "" when there is none.
    virtual std::string homeFolder() {
        std::string home = environment("HOME");
        return !home.empty() && home[0] == '/' ? home : std::string();
    }
    // Why the last call of this thread that failed did so, in the system's
    // words ("No space left on device").
    virtual std::string lastError() { return "unknown error"; }
    // True when this process may write the existing file at path.
    virtual bool fileWritable(const std::string& path) {
        (void)path;
        return true;
    }
    // The permission bits of what is at path (links followed), -1 when
    // nothing is there; setPermissions gives them to a file.
    virtual int permissions(const std::string& path) {
        (void)path;
        return -1;
    }
    virtual bool setPermissions(const std::string& path, int bits) {
        (void)path;
        (void)bits;
        return true;
    }
    // True when both paths lead to the same existing file (links, other
    // spellings and hard links included), or spell one name not made yet
    // where the system can tell (Windows: letter case, "/" for "\\").
    virtual bool sameFile(const std::string& a, const std::string& b) { return a == b && exists(a); }
};

FileSystem& files();
void setFiles(FileSystem* fs);  // nullptr: the real file system
FileSystem& realFiles();

// The path separator of this platform.
#ifdef _WIN32
constexpr char PATH_SEPARATOR = '\\';
#else
constexpr char PATH_SEPARATOR = '/';
#endif
// The longest name of one file (one path component), in bytes.
constexpr size_t MAX_NAME_BYTES = 255;

}  // namespace platform
