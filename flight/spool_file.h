// SPDX-License-Identifier: GPL-3.0-or-later
// A file written beside its final name and put there whole: the bytes go to
// "<final>.part" (a new file; ".part1", ".part2"... when that name is taken),
// and commit() syncs it and renames it over the final name. Until then the
// final name is untouched, so a program that dies never leaves a part-written
// file under it. Writes are buffered and reach the file in whole pieces
// (flush() after a complete row or element keeps the part file readable up
// to that point).
#pragma once
#include "platform/files.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace zor::flight {

class SpoolFile {
public:
    SpoolFile() = default;
    SpoolFile(const SpoolFile&) = delete;
    SpoolFile& operator=(const SpoolFile&) = delete;
    ~SpoolFile();  // an uncommitted part file is removed

    // Creates the part file for finalPath; false when none could be created.
    bool open(const std::string& finalPath);
    bool isOpen() const { return file_ != nullptr; }
    void write(std::string_view bytes);
    // Writes what is buffered; false once any write has failed.
    bool flush();
    bool failed() const { return failed_; }
    uint64_t written() const { return written_ + buf_.size(); }
    // Flushes, syncs and renames the part file over the final name.
    bool commit();
    // Flushes, then hands the part file's bytes to out and removes it (the
    // standard output); false when a write or a read failed.
    bool commitTo(const std::function<bool(const char*, size_t)>& out);
    // Removes the part file.
    void abandon();
    const std::string& partPath() const { return partPath_; }
    const std::string& finalPath() const { return finalPath_; }

private:
    std::unique_ptr<platform::File> file_;
    std::string partPath_, finalPath_;
    std::string buf_;
    uint64_t written_ = 0;
    bool failed_ = false;
};

// Reads a file in pieces: next() gives the next piece, empty at the end or on
// an error (error() tells which).
class ChunkReader {
public:
    explicit ChunkReader(const std::string& path);
    bool opened() const { return file_ != nullptr; }
    std::string_view next();
    bool error() const { return error_; }

private:
    std::unique_ptr<platform::File> file_;
    std::unique_ptr<char[]> buf_;
    bool error_ = false;
};

}  // namespace zor::flight
