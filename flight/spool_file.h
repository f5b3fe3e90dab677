// SPDX-License-Identifier: GPL-3.0-or-later
// A file written through the one safe write path (platform/output_file.h)
// and put in place whole: the bytes go to a part file ("<final>.part"
// beside it, or in the temporary folder for a FIFO, a device or "-"), and
// commit() syncs it and puts it in place. Until then the final name is
// untouched, so a program that dies never leaves a part-written file under
// it. Writes are buffered and reach the file in whole pieces (flush() after
// a complete row or element keeps the part file readable up to that point).
// Spool files opened with an OutputBatch report their failures to it and,
// at commit(), are handed to it whole instead of put in place, so that the
// outputs of one command are put in place together.
#pragma once
#include "platform/output_file.h"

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
    bool open(const std::string& finalPath, platform::OutputBatch* batch = nullptr);
    // A scratch file for work beside nearPath (its name and suffix + ".part"),
    // or in the temporary folder when nearPath is not a plain file; never committed.
    bool openScratch(const std::string& nearPath, const std::string& suffix, platform::OutputBatch* batch = nullptr);
    bool isOpen() const { return file_ != nullptr; }
    void write(std::string_view bytes);
    // Writes what is buffered; false once any write has failed.
    bool flush();
    bool failed() const { return failed_; }
    uint64_t written() const { return written_ + buf_.size(); }
    // Flushes, syncs and puts the part file in place (held by the batch, when
    // opened with one, until it puts all of its files in place).
    bool commit();
    // Flushes, then hands the part file's bytes to out and removes it (the
    // standard output); false when a write or a read failed.
    bool commitTo(const std::function<bool(const char*, size_t)>& out);
    // Removes the part file.
    void abandon();
    const std::string& partPath() const;
    const std::string& finalPath() const { return finalPath_; }
    // "<path>: <reason>" of the first failure.
    const std::string& error() const { return error_; }

private:
    bool fail();  // notes the file's error (and tells the batch); false
    template <typename Open>
    bool start(const std::string& path, platform::OutputBatch* batch, Open opened);

    std::unique_ptr<platform::OutputFile> file_;
    platform::OutputBatch* batch_ = nullptr;
    std::string finalPath_, error_;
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
