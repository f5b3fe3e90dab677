// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/files.h"
#include "platform/posix/exit_cleanup.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {
namespace {

// File access goes straight to system calls; a failure shows in the return value and its text is
// fetched afterwards. lastErrno keeps the error number per thread and lastError() turns it into
// words, so a caller must ask before its next failing call. create() in Temporary mode notes the
// path for removal by the signal handlers, and rename() and remove() take it off again. files()
// hands out the installed file system, or the real one when none is set.
constexpr int MAX_LINK_HOPS = 40;  // as the system allows in a path

// The errno of this thread's last failed call, for lastError().
thread_local int lastErrno = 0;

// Notes errno when ok is false; returns ok.
bool noted(bool ok) {
    // Success leaves the old number standing, so lastErrno tells something only after a failure.
    if (!ok) lastErrno = errno;
    return ok;
}

// Owns its descriptor: the destructor closes it, so nothing else may.
class PosixFile : public File {
public:
    explicit PosixFile(int fd) : fd_(fd) {}
    ~PosixFile() override { ::close(fd_); }
    long read(void* buf, size_t count) override {
        for (;;) {
            ssize_t n = ::read(fd_, buf, count);
            // A signal came before any byte was read; the call is made again.
            if (n < 0 && errno == EINTR) continue;
            noted(n >= 0);
            return static_cast<long>(n);
        }
    }
    long write(const void* buf, size_t count) override {
        const char* p = static_cast<const char*>(buf);
        size_t done = 0;
        // The system may take only a part, say 60 of 100 bytes and then 40, so this goes on until
        // all are out. The result is count or -1, never a number between.
        while (done < count) {
            ssize_t n = ::write(fd_, p + done, count - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                // A write that returns 0 sets no errno; without ENOSPC in its place lastError()
                // could tell of an older failure.
                lastErrno = n == 0 ? ENOSPC : errno;
                return -1;
            }
            done += static_cast<size_t>(n);
        }
        return static_cast<long>(done);
    }
    int64_t size() override {
        struct stat st;
        return ::fstat(fd_, &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
    }
    bool sync() override {
        // A FIFO, a terminal or a device that keeps no data cannot be synced: nothing to do.
        return ::fsync(fd_) == 0 || errno == EINVAL || errno == EROFS || noted(false);
    }

private:
    int fd_;
};

std::unique_ptr<File> wrap(int fd) {
    if (!noted(fd >= 0)) return nullptr;
    return std::make_unique<PosixFile>(fd);
}

class PosixFileSystem : public FileSystem {
public:
    bool exists(const std::string& path) override {
        struct stat st;
        return ::stat(path.c_str(), &st) == 0;
    }
    std::unique_ptr<File> create(const std::string& path, CreateMode mode) override {
        int flags = O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC;
        if (mode == CreateMode::TruncateNoFollow) flags |= O_NOFOLLOW;
        // O_EXCL fails when the name exists, even as a dangling link, so these modes never empty
        // or follow anything already there.
        if (mode == CreateMode::Exclusive || mode == CreateMode::Temporary)
            flags = O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC;
        auto f = wrap(::open(path.c_str(), flags, 0644));
        // Noted only once the file is ours; any earlier, a signal handler could remove another's
        // file of that name.
        if (f && mode == CreateMode::Temporary) posix::rememberTemporary(path.c_str());
        return f;
    }
    std::unique_ptr<File> openAppend(const std::string& path) override {
        return wrap(::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644));
    }
    std::unique_ptr<File> openRead(const std::string& path) override {
        // Without O_NONBLOCK the open of a FIFO waits for a writer for ever.
        int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
        if (!noted(fd >= 0)) return nullptr;
        struct stat st;
        // Tested on the open descriptor rather than the path, so the file checked is the one that
        // is read.
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            lastErrno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
            ::close(fd);
            return nullptr;
        }
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        return wrap(fd);
    }
    PathKind kind(const std::string& path) override {
        struct stat st;
        // stat follows links, so a dangling link counts as Missing, as does a path that cannot be
        // reached.
        if (::stat(path.c_str(), &st) != 0) return PathKind::Missing;
        if (S_ISREG(st.st_mode)) return PathKind::Regular;
        if (S_ISDIR(st.st_mode)) return PathKind::Folder;
        return PathKind::Other;
    }
    std::string followLinks(const std::string& path) override {
        std::string p = path;
        for (int hops = 0; hops < MAX_LINK_HOPS; ++hops) {
            struct stat st;
            // Also the way out for a name that does not exist yet: a dangling link gives the path
            // it points to.
            if (::lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return p;
            char buf[PATH_MAX + 1];
            ssize_t n = ::readlink(p.c_str(), buf, PATH_MAX);
            if (n <= 0) return {};
            std::string target(buf, static_cast<size_t>(n));
            // A relative target counts from the link's own folder: /a/link holding "b/c" gives
            // /a/b/c.
            if (target[0] != '/') {
                size_t slash = p.rfind('/');
                target = (slash == std::string::npos ? std::string() : p.substr(0, slash + 1)) + target;
            }
            // The system's own links (/proc/self/fd/N, so /dev/stdout and a
            // shell's /dev/fd/63) may lead to what has no name ("pipe:[1234]",
            // a deleted file): what the link reaches is not what its text
            // names, and only the link itself leads there.
            struct stat reached, named;
            if (::stat(p.c_str(), &reached) == 0 &&
                (::stat(target.c_str(), &named) != 0 || named.st_dev != reached.st_dev || named.st_ino != reached.st_ino))
                return p;
            p = target;
        }
        return {};
    }
    std::unique_ptr<File> openInPlace(const std::string& path) override {
        // O_NONBLOCK keeps the open of a FIFO without a reader from waiting; it fails instead. The
        // flag is cleared below, so that writes wait while the pipe is full. Without O_CREAT, a
        // target that has gone is not made anew as a plain file.
        int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
        if (!noted(fd >= 0)) return nullptr;
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        return wrap(fd);
    }
    // A duplicate, since PosixFile closes what it holds and the process's own standard output must
    // stay open.
    std::unique_ptr<File> standardOutput() override { return wrap(::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0)); }
    int64_t size(const std::string& path) override {
        struct stat st;
        return ::stat(path.c_str(), &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
    }
    bool rename(const std::string& from, const std::string& to) override {
        if (!noted(::rename(from.c_str(), to.c_str()) == 0)) return false;
        // Only after the rename worked; until then the temporary file is still one to remove.
        posix::forgetTemporary(from.c_str());
        return true;
    }
    bool truncate(const std::string& path, int64_t size) override {
        return size >= 0 && noted(::truncate(path.c_str(), static_cast<off_t>(size)) == 0);
    }
    bool remove(const std::string& path) override {
        posix::forgetTemporary(path.c_str());
        return noted(::unlink(path.c_str()) == 0);
    }
    std::string executablePath() override {
        char buf[PATH_MAX + 1];
        ssize_t n = ::readlink("/proc/self/exe", buf, PATH_MAX);
        if (n <= 0) return {};
        return std::string(buf, static_cast<size_t>(n));
    }
    bool folderWritable(const std::string& path) override {
        // Adding a file to a folder needs both W_OK and X_OK. AT_EACCESS asks for the effective
        // user, the one a later open is judged by.
        return noted(::faccessat(AT_FDCWD, path.c_str(), W_OK | X_OK, AT_EACCESS) == 0);
    }
    bool fileWritable(const std::string& path) override {
        return noted(::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0);
    }
    int permissions(const std::string& path) override {
        struct stat st;
        if (!noted(::stat(path.c_str(), &st) == 0)) return -1;
        // Drops the file type and keeps the permission bits: 0100644 becomes 0644.
        return static_cast<int>(st.st_mode & 07777);
    }
    bool setPermissions(const std::string& path, int bits) override {
        return noted(::chmod(path.c_str(), static_cast<mode_t>(bits & 07777)) == 0);
    }
    bool sameFile(const std::string& a, const std::string& b) override {
        struct stat sa, sb;
        // Inode numbers repeat between devices, so both are compared. Hard links to one file count
        // as the same; a missing file matches nothing, not even itself.
        return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
               sa.st_ino == sb.st_ino;
    }
    std::string lastError() override { return std::strerror(lastErrno); }
    std::string homeFolder() override {
        std::string home = environment("HOME");
        if (!home.empty() && home[0] == '/') return home;
        // No HOME (a service, `env -i`): the user database knows the folder.
        long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
        std::vector<char> buf(size > 0 ? static_cast<size_t>(size) : 16384);
        struct passwd pw, *found = nullptr;
        // An unknown user gives a result of 0 with found left null, so both are tested.
        if (::getpwuid_r(::geteuid(), &pw, buf.data(), buf.size(), &found) != 0 || !found || !pw.pw_dir)
            return {};
        // pw_dir points into buf, so the text is copied while buf is alive.
        home = pw.pw_dir;
        return !home.empty() && home[0] == '/' ? home : std::string();
    }
    bool makeFolders(const std::string& path) override {
        // The search starts at 1 to pass over the root: "/a/b" makes /a, then /a/b.
        for (size_t at = path.find('/', 1);; at = path.find('/', at + 1)) {
            std::string part = at == std::string::npos ? path : path.substr(0, at);
            if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return noted(false);
            if (at == std::string::npos) break;
        }
        // EEXIST also comes from a plain file of that name, so the end of the path must prove to
        // be a folder.
        struct stat st;
        return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    }
    std::string environment(const std::string& name) override {
        const char* v = ::getenv(name.c_str());
        return v ? v : "";
    }
};

std::atomic<FileSystem*> installed{nullptr};

}  // namespace

FileSystem& realFiles() {
    static PosixFileSystem fs;
    return fs;
}
FileSystem& files() {
    // Pairs with the release store in setFiles: a thread that sees the pointer also sees the
    // object behind it fully built.
    FileSystem* f = installed.load(std::memory_order_acquire);
    return f ? *f : realFiles();
}
// fs is not owned and must live as long as it is installed; null brings the real files back.
void setFiles(FileSystem* fs) { installed.store(fs, std::memory_order_release); }

}  // namespace platform
