// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/memory_files.h"

#include <algorithm>
#include <cstring>

namespace platform {

namespace {
// Keeps files as byte strings in a map, with links, special files, permission bits and faults in
// tables beside it, guarded by one mutex. The opening methods check these tables under the lock
// and then hand out a MemoryFile, which holds a path and a position and looks the bytes up again
// on each read or write. That mutex is not recursive, so a MemoryFile is built, and followLinks
// called, only while it is not held. The reason for a failure goes into a string of the calling
// thread, which lastError returns.
thread_local std::string lastWhy = "unknown error";
constexpr const char* READ_ONLY = "Read-only file system";
constexpr const char* NO_SPACE = "No space left on device";
constexpr const char* NOT_FOUND = "No such file or directory";
constexpr const char* EXISTS = "File exists";
}  // namespace

// Returns false so that callers can report and return in one expression; those with another result
// type use the comma operator, as in fail(...), nullptr.
bool MemoryFiles::fail(const char* why) const {
    lastWhy = why;
    return false;
}

// An open handle with its own position. It refers to the file system, which must outlive it, and
// finds its bytes by path, so removing or renaming the file affects handles already open.
class MemoryFile : public File {
public:
    MemoryFile(MemoryFiles& fs, std::string path, bool writable, bool append)
        : fs_(fs), path_(std::move(path)), writable_(writable) {
        // The end is looked up once, at opening. Two append handles opened on a 10-byte file both
        // start at 10, and neither follows the other's writes.
        if (append) {
            std::lock_guard<std::mutex> lk(fs_.mu_);
            pos_ = fs_.data_[path_].size();
        }
    }
    long read(void* buf, size_t count) override {
        std::lock_guard<std::mutex> lk(fs_.mu_);
        auto it = fs_.data_.find(path_);
        if (it == fs_.data_.end()) return -1;
        // Limited to what is left: at position 8 of 10 bytes, a request for 5 gives 2. At or past
        // the end it gives 0.
        size_t n = pos_ < it->second.size() ? std::min(count, it->second.size() - pos_) : 0;
        std::memcpy(buf, it->second.data() + pos_, n);
        pos_ += n;
        return static_cast<long>(n);
    }
    long write(const void* buf, size_t count) override {
        std::lock_guard<std::mutex> lk(fs_.mu_);
        if (!writable_) return fs_.fail("Bad file descriptor"), -1;
        size_t n = count;
        bool full = false;
        // A negative budget means no limit. With 3 bytes left, a write of 5 stores 3, brings the
        // budget to 0 and returns -1, so a failed write can still leave part of its data.
        if (fs_.budget_ >= 0 && static_cast<long>(count) > fs_.budget_) {
            n = static_cast<size_t>(fs_.budget_);
            full = true;
        }
        std::string& s = fs_.data_[path_];
        // Only ever grows the string, so bytes beyond the written range stay.
        if (s.size() < pos_ + n) s.resize(pos_ + n);
        std::memcpy(s.data() + pos_, buf, n);
        pos_ += n;
        if (fs_.budget_ >= 0) fs_.budget_ -= static_cast<long>(n);
        if (full) fs_.fail(NO_SPACE);
        return full ? -1 : static_cast<long>(n);
    }
    int64_t size() override {
        std::lock_guard<std::mutex> lk(fs_.mu_);
        auto it = fs_.data_.find(path_);
        return it == fs_.data_.end() ? -1 : static_cast<int64_t>(it->second.size());
    }
    bool sync() override { return true; }

private:
    MemoryFiles& fs_;
    std::string path_;
    bool writable_;
    size_t pos_ = 0;
};

bool MemoryFiles::folderWritable(const std::string& path) {
    std::lock_guard<std::mutex> lk(mu_);
    // The separator is added so that a read-only prefix ending in one, such as "/a/", also covers
    // the folder "/a" itself.
    return !readOnly(path + PATH_SEPARATOR) || fail(READ_ONLY);
}

bool MemoryFiles::fileWritable(const std::string& path) {
    std::lock_guard<std::mutex> lk(mu_);
    auto m = modes_.find(path);
    // 0222 picks the write bits of owner, group and others: 0444 is refused, 0644 passes. A path
    // without recorded bits counts as writable.
    if (readOnly(path) || (m != modes_.end() && (m->second & 0222) == 0)) return fail("Permission denied");
    return true;
}

int MemoryFiles::permissions(const std::string& path) {
    std::string p = followLinks(path);
    std::lock_guard<std::mutex> lk(mu_);
    if (!data_.count(p)) return fail(NOT_FOUND), -1;
    auto m = modes_.find(p);
    return m == modes_.end() ? 0644 : m->second;
}

int MemoryFiles::mode(const std::string& path) const {
    std::lock_guard<std::mutex> lk(mu_);
    if (!data_.count(path)) return -1;
    auto m = modes_.find(path);
    return m == modes_.end() ? 0644 : m->second;
}

bool MemoryFiles::setPermissions(const std::string& path, int bits) {
    std::lock_guard<std::mutex> lk(mu_);
    if (!data_.count(path)) return fail(NOT_FOUND);
    // Keeps the nine permission bits plus setuid, setgid and sticky; file type bits are dropped.
    modes_[path] = bits & 07777;
    return true;
}

bool MemoryFiles::sameFile(const std::string& a, const std::string& b) {
    std::string pa = followLinks(a), pb = followLinks(b);
    // Strips leading "./" so that "./a" and "a" compare equal; other spellings of one path are not
    // unified.
    auto plain = [](std::string p) {
        while (p.rfind("./", 0) == 0) p.erase(0, 2);
        return p;
    };
    std::lock_guard<std::mutex> lk(mu_);
    return !pa.empty() && plain(pa) == plain(pb) && data_.count(pa);
}

std::string MemoryFiles::lastError() { return lastWhy; }

std::string MemoryFiles::homeFolder() {
    std::string home = environment("HOME");
    // HOME counts only when it is an absolute path; otherwise the user database's folder is used.
    return !home.empty() && home[0] == '/' ? home : passwdHome;
}

bool MemoryFiles::makeFolders(const std::string& path) {
    std::lock_guard<std::mutex> lk(mu_);
    if (readOnly(path + PATH_SEPARATOR)) return fail(READ_ONLY);
    // Starts at 1 so that a leading separator does not yield an empty name. With '/' as separator,
    // "/a/b/c" adds "/a" and "/a/b" here and the whole path below.
    for (size_t at = path.find(PATH_SEPARATOR, 1); at != std::string::npos; at = path.find(PATH_SEPARATOR, at + 1))
        folders.insert(path.substr(0, at));
    folders.insert(path);
    return true;
}

std::string MemoryFiles::environment(const std::string& name) {
    std::lock_guard<std::mutex> lk(mu_);
    auto it = env.find(name);
    return it == env.end() ? std::string() : it->second;
}

// Compares text, not path components: the prefix "/ro" also covers "/rome/x". The caller must hold
// mu_.
bool MemoryFiles::readOnly(const std::string& path) const {
    for (const auto& p : readOnly_)
        if (path.compare(0, p.size(), p) == 0) return true;
    return false;
}

bool MemoryFiles::exists(const std::string& path) {
    std::lock_guard<std::mutex> lk(mu_);
    return data_.count(path) != 0 || folders.count(path) != 0;
}

bool MemoryFiles::folderMissing(const std::string& path) const {
    const size_t slash = path.rfind('/');
    // A bare name or a file directly under the root has no folder to look up, so it is not
    // reported missing.
    return foldersMustExist && slash != std::string::npos && slash > 0 && !folders.count(path.substr(0, slash));
}

std::unique_ptr<File> MemoryFiles::create(const std::string& path, CreateMode mode) {
    {
        std::lock_guard<std::mutex> lk(mu_);
        // Counted before the checks, so refused attempts show in opens() too.
        ++opens_;
        if (readOnly(path)) return fail(READ_ONLY), nullptr;
        if (folderMissing(path)) return fail(NOT_FOUND), nullptr;
        if (mode == CreateMode::TruncateNoFollow && symlinks_.count(path)) return fail("Too many levels of symbolic links"), nullptr;
        // A link occupies the name even when its target does not exist.
        if ((mode == CreateMode::Exclusive || mode == CreateMode::Temporary) &&
            (data_.count(path) || symlinks_.count(path) || links_.count(path)))
            return fail(EXISTS), nullptr;
        data_[path].clear();
    }
    return std::make_unique<MemoryFile>(*this, path, true, false);
}

std::unique_ptr<File> MemoryFiles::openAppend(const std::string& path) {
    {
        std::lock_guard<std::mutex> lk(mu_);
        ++opens_;
        if (readOnly(path)) return fail(READ_ONLY), nullptr;
        if (folderMissing(path)) return fail(NOT_FOUND), nullptr;
        // Creates an empty entry when there is none and leaves existing bytes alone.
        data_[path];
    }
    return std::make_unique<MemoryFile>(*this, path, true, true);
}

std::unique_ptr<File> MemoryFiles::openRead(const std::string& path) {
    {
        std::lock_guard<std::mutex> lk(mu_);
        ++opens_;
        if (!data_.count(path)) return fail(NOT_FOUND), nullptr;
        if (specials_.count(path)) return fail("Invalid argument"), nullptr;
    }
    return std::make_unique<MemoryFile>(*this, path, false, false);
}

int64_t MemoryFiles::size(const std::string& path) {
    std::lock_guard<std::mutex> lk(mu_);
    auto it = data_.find(path);
    return it == data_.end() ? -1 : static_cast<int64_t>(it->second.size());
}

bool MemoryFiles::rename(const std::string& from, const std::string& to) {
    std::lock_guard<std::mutex> lk(mu_);
    auto it = data_.find(from);
    if (it == data_.end()) return fail(NOT_FOUND);
    if (readOnly(to)) return fail(READ_ONLY);
    if (renameRefused_.count(to)) return fail("Operation not permitted");
    if (specials_.erase(to)) replaced_.insert(to);
    // Permission bits travel with the file. If the source has none recorded, the target's old ones
    // are dropped, so the result reads as the default 0644.
    auto m = modes_.find(from);
    if (m != modes_.end()) {
        modes_[to] = m->second;
        modes_.erase(from);
    } else {
        modes_.erase(to);
    }
    links_.erase(to);  // a rename onto a link replaces the link itself
    // The bytes are moved out before the erase, which invalidates it.
    std::string bytes = std::move(it->second);
    data_.erase(it);
    data_[to] = std::move(bytes);
    return true;
}

bool MemoryFiles::truncate(const std::string& path, int64_t size) {
    std::lock_guard<std::mutex> lk(mu_);
    auto it = data_.find(path);
    // Can shorten but not extend: for 10 bytes, sizes 0 to 10 are accepted and 11 is refused.
    if (it == data_.end() || readOnly(path) || size < 0 || static_cast<uint64_t>(size) > it->second.size()) return false;
    it->second.resize(static_cast<size_t>(size));
    return true;
}

bool MemoryFiles::remove(const std::string& path) {
    std::lock_guard<std::mutex> lk(mu_);
    // Forgets the bits too, so a new file at this path starts with the default ones.
    modes_.erase(path);
    return data_.erase(path) != 0 || fail(NOT_FOUND);
}

PathKind MemoryFiles::kind(const std::string& path) {
    std::string p = followLinks(path);
    std::lock_guard<std::mutex> lk(mu_);
    // Tested first because makeSpecial also gives the path an entry in data_, which would make it
    // look regular.
    if (specials_.count(p)) return PathKind::Other;
    return data_.count(p) ? PathKind::Regular : PathKind::Missing;
}

std::string MemoryFiles::followLinks(const std::string& path) {
    std::lock_guard<std::mutex> lk(mu_);
    std::string p = path;
    // The limit ends circular links: a to b to a runs out of hops and gives an empty path. A chain
    // of 39 links still resolves, since the last pass must find no further link.
    for (int hops = 0; hops < 40; ++hops) {
        auto it = links_.find(p);
        if (it == links_.end()) return p;
        p = it->second;
    }
    return {};
}

std::unique_ptr<File> MemoryFiles::openInPlace(const std::string& path) {
    {
        std::lock_guard<std::mutex> lk(mu_);
        ++opens_;
        if (!data_.count(path)) return fail(NOT_FOUND), nullptr;
        if (readOnly(path)) return fail(READ_ONLY), nullptr;
    }
    // Opened with the position at the end, so existing bytes are kept and writes add to them.
    return std::make_unique<MemoryFile>(*this, path, true, true);
}

std::unique_ptr<File> MemoryFiles::standardOutput() {
    {
        std::lock_guard<std::mutex> lk(mu_);
        // Output is an ordinary entry under a reserved key, so a later call continues after what
        // earlier ones wrote. It is not counted in opens_.
        data_[STDOUT_KEY];
    }
    return std::make_unique<MemoryFile>(*this, STDOUT_KEY, true, true);
}

void MemoryFiles::makeLink(const std::string& path, const std::string& target) {
    std::lock_guard<std::mutex> lk(mu_);
    links_[path] = target;
}

void MemoryFiles::makeSpecial(const std::string& path) {
    std::lock_guard<std::mutex> lk(mu_);
    specials_.insert(path);
    data_[path];
}

bool MemoryFiles::replacedSpecial(const std::string& path) const {
    std::lock_guard<std::mutex> lk(mu_);
    return replaced_.count(path) != 0;
}

void MemoryFiles::put(const std::string& path, std::string bytes) {
    std::lock_guard<std::mutex> lk(mu_);
    // Bypasses the read-only prefixes and the write budget, so tests can place files where the
    // program may not write.
    data_[path] = std::move(bytes);
}

std::string MemoryFiles::get(const std::string& path) const {
    std::lock_guard<std::mutex> lk(mu_);
    auto it = data_.find(path);
    // A missing file and an empty one give the same result here; has tells them apart.
    return it == data_.end() ? std::string() : it->second;
}

bool MemoryFiles::has(const std::string& path) const {
    std::lock_guard<std::mutex> lk(mu_);
    return data_.count(path) != 0;
}

}  // namespace platform
