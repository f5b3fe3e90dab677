// SPDX-License-Identifier: GPL-3.0-or-later
// Files on Windows: every path goes to the system as UTF-16 (wide_text.h).
// A whole-file write ends in MoveFileExW with replace and write-through, the
// counterpart of rename() after fsync(). The reserved device names (NUL, CON,
// COM1...) and \\.\ paths are devices: written in place, never replaced,
// never read as files. Symbolic links (reparse points) are followed by the
// system; TruncateNoFollow refuses one at the path.
//
// Windows has no permission bits: permissions() gives 0444 for a file with
// the read-only attribute and 0666 for any other (0777 for a folder), and
// setPermissions() sets or clears that attribute, so a read-only file is
// refused and a replaced one keeps the attribute as on Linux. Whether this
// process may write a file is asked of the system by opening it for writing
// (access lists decide). Two names are the same file when the system gives
// them the same volume and file index; two device names when they name the
// same device.
#include "platform/files.h"
#include "platform/win32/temporaries.h"
#include "platform/win32/wide_text.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <set>
#include <windows.h>

namespace platform {
namespace {

using win32::narrow;
using win32::widen;

// The system's code of this thread's last failed call, for lastError().
thread_local DWORD lastCode = 0;

// Notes the system's code when ok is false; returns ok.
bool noted(bool ok) {
    if (!ok) lastCode = GetLastError();
    return ok;
}

// Temporary files of this process (CreateMode::Temporary) that are neither
// renamed nor removed yet. They are made with delete sharing, so removing one
// while it is still open works: the system takes it away when the process's
// handles close, which ending the process does.
std::mutex temporariesLock;
std::set<std::wstring>& temporaries() {
    static std::set<std::wstring> paths;
    return paths;
}
void forgetTemporary(const std::wstring& path) {
    std::lock_guard<std::mutex> hold(temporariesLock);
    temporaries().erase(path);
}

class Win32File : public File {
public:
    explicit Win32File(HANDLE h) : h_(h) {}
    ~Win32File() override { CloseHandle(h_); }
    long read(void* buf, size_t count) override {
        DWORD want = count > 0x40000000u ? 0x40000000u : static_cast<DWORD>(count);
        DWORD got = 0;
        if (!ReadFile(h_, buf, want, &got, nullptr)) return GetLastError() == ERROR_BROKEN_PIPE ? 0 : (noted(false), -1);
        return static_cast<long>(got);
    }
    long write(const void* buf, size_t count) override {
        const char* p = static_cast<const char*>(buf);
        size_t done = 0;
        while (done < count) {
            size_t left = count - done;
            DWORD chunk = left > 0x40000000u ? 0x40000000u : static_cast<DWORD>(left);
            DWORD n = 0;
            if (!WriteFile(h_, p + done, chunk, &n, nullptr)) return noted(false), -1;
            if (n == 0) {
                lastCode = ERROR_DISK_FULL;
                return -1;
            }
            done += n;
        }
        return static_cast<long>(done);
    }
    int64_t size() override {
        LARGE_INTEGER s;
        return GetFileSizeEx(h_, &s) ? static_cast<int64_t>(s.QuadPart) : -1;
    }
    bool sync() override {
        // A device, a console or a pipe keeps no data of its own to flush.
        if (GetFileType(h_) != FILE_TYPE_DISK) return true;
        return noted(FlushFileBuffers(h_) != 0);
    }

private:
    HANDLE h_;
};

std::unique_ptr<File> wrap(HANDLE h) {
    if (h == INVALID_HANDLE_VALUE || h == nullptr) return noted(false), nullptr;
    return std::make_unique<Win32File>(h);
}

constexpr DWORD SHARE_ALL = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The reserved device names and \\.\ paths: the system's full name of such a
// path is \\.\NAME.
bool isDevicePath(const std::wstring& w) {
    if (w.rfind(L"\\\\.\\", 0) == 0 || w.rfind(L"//./", 0) == 0) return true;
    wchar_t buf[64];
    DWORD n = GetFullPathNameW(w.c_str(), 64, buf, nullptr);
    return n > 0 && n < 64 && std::wstring(buf, n).rfind(L"\\\\.\\", 0) == 0;
}

// A device's full name (\\.\NUL for "nul" and "C:\x\NUL"), upper case.
std::wstring deviceName(const std::wstring& w) {
    wchar_t buf[MAX_PATH];
    DWORD n = GetFullPathNameW(w.c_str(), MAX_PATH, buf, nullptr);
    std::wstring name = n > 0 && n < MAX_PATH ? std::wstring(buf, n) : w;
    CharUpperBuffW(name.data(), static_cast<DWORD>(name.size()));
    return name;
}

// The volume and file index of what is at w (links followed); false when
// nothing can be opened there.
bool fileIdentity(const std::wstring& w, BY_HANDLE_FILE_INFORMATION& info) {
    HANDLE h = CreateFileW(w.c_str(), 0, SHARE_ALL, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    bool ok = GetFileInformationByHandle(h, &info) != 0;
    CloseHandle(h);
    return ok;
}

// The system's full name of w: the current folder or drive's folder put in
// front, "/" as "\\", "." and ".." and trailing dots and blanks taken out.
std::wstring fullName(const std::wstring& w) {
    DWORD n = GetFullPathNameW(w.c_str(), 0, nullptr, nullptr);
    if (n == 0) return w;
    std::wstring out(n, L'\0');
    n = GetFullPathNameW(w.c_str(), n, out.data(), nullptr);
    if (n == 0 || n >= out.size()) return w;
    out.resize(n);
    return out;
}

// Two names of one place, whatever their spelling: without regard to letter
// case, as the system's file systems compare names.
bool sameFullName(const std::wstring& a, const std::wstring& b) {
    return CompareStringOrdinal(fullName(a).c_str(), -1, fullName(b).c_str(), -1, TRUE) == CSTR_EQUAL;
}

DWORD attributesOf(const std::wstring& w) { return GetFileAttributesW(w.c_str()); }

bool isReparsePoint(const std::wstring& w) {
    DWORD a = attributesOf(w);
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_REPARSE_POINT);
}

// Below the folders where programs are installed: never written, also by an
// administrator who could (the counterpart of /usr on Linux).
bool belowProgramFiles(const std::wstring& folder) {
    for (const wchar_t* var : {L"ProgramFiles", L"ProgramFiles(x86)", L"ProgramW6432"}) {
        wchar_t buf[MAX_PATH];
        DWORD n = GetEnvironmentVariableW(var, buf, MAX_PATH);
        if (n == 0 || n >= MAX_PATH) continue;
        std::wstring root(buf, n);
        if (folder.size() >= root.size() && CompareStringOrdinal(folder.c_str(), static_cast<int>(root.size()),
                                                                 root.c_str(), static_cast<int>(root.size()),
                                                                 TRUE) == CSTR_EQUAL &&
            (folder.size() == root.size() || folder[root.size()] == L'\\' || folder[root.size()] == L'/'))
            return true;
    }
    return false;
}

class Win32FileSystem : public FileSystem {
public:
    bool exists(const std::string& path) override {
        std::wstring w = widen(path);
        return attributesOf(w) != INVALID_FILE_ATTRIBUTES || (!w.empty() && isDevicePath(w));
    }
    std::unique_ptr<File> create(const std::string& path, CreateMode mode) override {
        std::wstring w = widen(path);
        if (mode == CreateMode::TruncateNoFollow && isReparsePoint(w)) return nullptr;
        // A temporary part file is made as exclusively as any other new part file.
        const bool fresh = mode == CreateMode::Exclusive || mode == CreateMode::Temporary;
        DWORD disposition = fresh ? CREATE_NEW : CREATE_ALWAYS;
        DWORD flags = FILE_ATTRIBUTE_NORMAL | (fresh ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
        const bool temporary = mode == CreateMode::Temporary;
        // A temporary file may be removed while open (see temporaries()).
        DWORD share = FILE_SHARE_READ | (temporary ? FILE_SHARE_DELETE : 0);
        auto f = wrap(CreateFileW(w.c_str(), GENERIC_WRITE, share, nullptr, disposition, flags, nullptr));
        if (f && temporary) {
            std::lock_guard<std::mutex> hold(temporariesLock);
            temporaries().insert(w);
        }
        return f;
    }
    std::unique_ptr<File> openAppend(const std::string& path) override {
        std::wstring w = widen(path);
        // Append access only: every write lands at the file's end.
        return wrap(CreateFileW(w.c_str(), FILE_APPEND_DATA | SYNCHRONIZE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    }
    std::unique_ptr<File> openRead(const std::string& path) override {
        std::wstring w = widen(path);
        if (w.empty() || isDevicePath(w)) {
            lastCode = ERROR_ACCESS_DENIED;
            return nullptr;
        }
        HANDLE h = CreateFileW(w.c_str(), GENERIC_READ, SHARE_ALL, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (!noted(h != INVALID_HANDLE_VALUE)) return nullptr;
        BY_HANDLE_FILE_INFORMATION info;
        if (GetFileType(h) != FILE_TYPE_DISK || !GetFileInformationByHandle(h, &info) ||
            (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
            CloseHandle(h);
            lastCode = ERROR_ACCESS_DENIED;
            return nullptr;
        }
        return wrap(h);
    }
    PathKind kind(const std::string& path) override {
        std::wstring w = widen(path);
        if (w.empty()) return PathKind::Missing;
        if (isDevicePath(w)) return PathKind::Other;
        DWORD a = attributesOf(w);
        if (a == INVALID_FILE_ATTRIBUTES) return PathKind::Missing;
        if (a & FILE_ATTRIBUTE_REPARSE_POINT) {
            // What the link leads to.
            HANDLE h = CreateFileW(w.c_str(), 0, SHARE_ALL, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
            if (h == INVALID_HANDLE_VALUE) return PathKind::Missing;
            BY_HANDLE_FILE_INFORMATION info;
            bool ok = GetFileInformationByHandle(h, &info);
            CloseHandle(h);
            if (!ok) return PathKind::Missing;
            a = info.dwFileAttributes;
        }
        return (a & FILE_ATTRIBUTE_DIRECTORY) ? PathKind::Folder : PathKind::Regular;
    }
    std::string followLinks(const std::string& path) override {
        std::wstring w = widen(path);
        if (!isReparsePoint(w)) return path;
        HANDLE h = CreateFileW(w.c_str(), 0, SHARE_ALL, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (h == INVALID_HANDLE_VALUE) return {};  // a loop, or a link whose target cannot be reached
        wchar_t buf[32768];
        DWORD n = GetFinalPathNameByHandleW(h, buf, 32768, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        CloseHandle(h);
        if (n == 0 || n >= 32768) return {};
        std::wstring target(buf, n);
        if (target.rfind(L"\\\\?\\UNC\\", 0) == 0)
            target = L"\\\\" + target.substr(8);
        else if (target.rfind(L"\\\\?\\", 0) == 0)
            target = target.substr(4);
        return narrow(target);
    }
    std::unique_ptr<File> openInPlace(const std::string& path) override {
        std::wstring w = widen(path);
        return wrap(CreateFileW(w.c_str(), GENERIC_WRITE, SHARE_ALL, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                nullptr));
    }
    std::unique_ptr<File> standardOutput() override {
        // What the C library holds for standard output goes out first.
        fflush(stdout);
        HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
        HANDLE dup = nullptr;
        if (out == nullptr || out == INVALID_HANDLE_VALUE ||
            !DuplicateHandle(GetCurrentProcess(), out, GetCurrentProcess(), &dup, 0, FALSE, DUPLICATE_SAME_ACCESS))
            return nullptr;
        return wrap(dup);
    }
    int64_t size(const std::string& path) override {
        WIN32_FILE_ATTRIBUTE_DATA d;
        if (!GetFileAttributesExW(widen(path).c_str(), GetFileExInfoStandard, &d)) return -1;
        return (static_cast<int64_t>(d.nFileSizeHigh) << 32) | d.nFileSizeLow;
    }
    bool rename(const std::string& from, const std::string& to) override {
        const std::wstring w = widen(from);
        if (!noted(MoveFileExW(w.c_str(), widen(to).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0))
            return false;
        forgetTemporary(w);
        return true;
    }
    bool truncate(const std::string& path, int64_t size) override {
        if (size < 0) return false;
        HANDLE h = CreateFileW(widen(path).c_str(), GENERIC_WRITE, SHARE_ALL, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE) return false;
        LARGE_INTEGER at;
        at.QuadPart = size;
        bool ok = SetFilePointerEx(h, at, nullptr, FILE_BEGIN) && SetEndOfFile(h);
        CloseHandle(h);
        return ok;
    }
    bool remove(const std::string& path) override {
        const std::wstring w = widen(path);
        forgetTemporary(w);
        return noted(DeleteFileW(w.c_str()) != 0);
    }
    std::string executablePath() override {
        std::wstring buf(MAX_PATH, L'\0');
        for (;;) {
            DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
            if (n == 0) return {};
            if (n < buf.size()) {
                buf.resize(n);
                return narrow(buf);
            }
            if (buf.size() >= 32768) return {};
            buf.resize(buf.size() * 2);
        }
    }
    bool folderWritable(const std::string& path) override {
        std::wstring folder = widen(path);
        if (folder.empty() || belowProgramFiles(folder)) {
            lastCode = ERROR_ACCESS_DENIED;
            return false;
        }
        // Access rules on Windows are lists of grants and denials; trying is
        // the one sure answer. The probe is removed when its handle closes.
        std::wstring probe = folder + L"\\.zor-read-probe-" + std::to_wstring(GetCurrentProcessId());
        HANDLE h = CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (!noted(h != INVALID_HANDLE_VALUE)) return false;
        CloseHandle(h);
        return true;
    }
    bool makeFolders(const std::string& path) override {
        std::wstring w = widen(path);
        if (w.empty()) return false;
        // Past the root: "C:\", "\\server\share\" or a leading separator.
        size_t start = 0;
        if (w.size() >= 2 && w[1] == L':') start = 3;
        else if (w.rfind(L"\\\\", 0) == 0) {
            size_t server = w.find_first_of(L"\\/", 2);
            size_t share = server == std::wstring::npos ? server : w.find_first_of(L"\\/", server + 1);
            start = share == std::wstring::npos ? w.size() : share + 1;
        } else if (w[0] == L'\\' || w[0] == L'/')
            start = 1;
        for (size_t at = w.find_first_of(L"\\/", start);; at = w.find_first_of(L"\\/", at + 1)) {
            std::wstring part = at == std::wstring::npos ? w : w.substr(0, at);
            if (!part.empty() && !CreateDirectoryW(part.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
                return false;
            if (at == std::wstring::npos) break;
        }
        DWORD a = attributesOf(w);
        return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
    }
    std::string environment(const std::string& name) override {
        std::wstring w = widen(name);
        DWORD n = GetEnvironmentVariableW(w.c_str(), nullptr, 0);
        if (n == 0) return {};
        std::wstring v(n, L'\0');
        n = GetEnvironmentVariableW(w.c_str(), v.data(), n);
        v.resize(n);
        return narrow(v);
    }
    std::string homeFolder() override {
        std::string home = environment("USERPROFILE");
        return home.size() >= 3 && home[1] == ':' ? home : std::string();
    }
    std::string lastError() override { return win32::errorText(lastCode); }
    bool fileWritable(const std::string& path) override {
        const std::wstring w = widen(path);
        if (!isDevicePath(w)) {
            DWORD a = attributesOf(w);
            if (!noted(a != INVALID_FILE_ATTRIBUTES)) return false;
            if (a & FILE_ATTRIBUTE_READONLY) {
                lastCode = ERROR_ACCESS_DENIED;
                return false;
            }
        }
        // Opened for writing and closed again: nothing is created or emptied.
        HANDLE h = CreateFileW(w.c_str(), GENERIC_WRITE, SHARE_ALL, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                               nullptr);
        if (!noted(h != INVALID_HANDLE_VALUE)) return false;
        CloseHandle(h);
        return true;
    }
    int permissions(const std::string& path) override {
        const std::wstring w = widen(path);
        if (isDevicePath(w)) return 0666;
        DWORD a = attributesOf(w);
        if (!noted(a != INVALID_FILE_ATTRIBUTES)) return -1;
        if (a & FILE_ATTRIBUTE_DIRECTORY) return 0777;
        return (a & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;
    }
    bool setPermissions(const std::string& path, int bits) override {
        const std::wstring w = widen(path);
        DWORD a = attributesOf(w);
        if (!noted(a != INVALID_FILE_ATTRIBUTES)) return false;
        DWORD want = (bits & 0222) ? (a & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY)) : (a | FILE_ATTRIBUTE_READONLY);
        if (want == 0) want = FILE_ATTRIBUTE_NORMAL;
        return want == a || noted(SetFileAttributesW(w.c_str(), want) != 0);
    }
    bool sameFile(const std::string& a, const std::string& b) override {
        const std::wstring wa = widen(a), wb = widen(b);
        const bool deviceA = isDevicePath(wa), deviceB = isDevicePath(wb);
        if (deviceA || deviceB) return deviceA && deviceB && deviceName(wa) == deviceName(wb);
        BY_HANDLE_FILE_INFORMATION ia, ib;
        if (fileIdentity(wa, ia) && fileIdentity(wb, ib))
            return ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber && ia.nFileIndexHigh == ib.nFileIndexHigh &&
                   ia.nFileIndexLow == ib.nFileIndexLow;
        // One not there yet (two new outputs): the same name once the system
        // has made each whole, as the file system compares names.
        return sameFullName(wa, wb);
    }
};

std::atomic<FileSystem*> installed{nullptr};

}  // namespace

namespace win32 {
void removeTemporaries() {
    // Called from the console's handler thread; the program's threads go
    // on running meanwhile, so a lock one of them holds is soon given back.
    std::lock_guard<std::mutex> hold(temporariesLock);
    for (const std::wstring& path : temporaries()) DeleteFileW(path.c_str());
    temporaries().clear();
}
}  // namespace win32

FileSystem& realFiles() {
    static Win32FileSystem fs;
    return fs;
}
FileSystem& files() {
    FileSystem* f = installed.load(std::memory_order_acquire);
    return f ? *f : realFiles();
}
void setFiles(FileSystem* fs) { installed.store(fs, std::memory_order_release); }

}  // namespace platform
