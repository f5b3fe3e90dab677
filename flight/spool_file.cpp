// SPDX-License-Identifier: GPL-3.0-or-later
#include "flight/spool_file.h"

namespace zor::flight {
namespace {
// Gathers writes in a buffer and passes them to a part file, which then meets one of three ends:
// commit() puts it in place or hands it to the batch, commitTo() streams it back out, abandon()
// removes it. A null file_ means nothing is open, and the first failure stops further writing
// until start() resets the state.
constexpr size_t BUFFER = 64 * 1024;
const std::string NO_PATH;
}  // namespace

SpoolFile::~SpoolFile() { abandon(); }

bool SpoolFile::fail() {
    if (error_.empty()) error_ = file_ ? file_->error() : finalPath_ + ": not open";
    if (batch_) batch_->failed(error_);
    failed_ = true;
    return false;
}

// Starts afresh for path; opened says whether the new output file could be made.
template <typename Open>
bool SpoolFile::start(const std::string& path, platform::OutputBatch* batch, Open opened) {
    abandon();
    finalPath_ = path;
    batch_ = batch;
    failed_ = false;
    error_.clear();
    written_ = 0;
    buf_.clear();
    file_ = std::make_unique<platform::OutputFile>();
    if (opened(*file_)) return true;
    // fail() reads the reason from file_, so it must run before the reset.
    fail();
    file_.reset();
    return false;
}

bool SpoolFile::open(const std::string& finalPath, platform::OutputBatch* batch) {
    return start(finalPath, batch, [&](platform::OutputFile& f) { return f.open(finalPath); });
}

bool SpoolFile::openScratch(const std::string& nearPath, const std::string& suffix, platform::OutputBatch* batch) {
    return start(nearPath + suffix, batch, [&](platform::OutputFile& f) { return f.openScratch(nearPath, suffix); });
}

const std::string& SpoolFile::partPath() const { return file_ ? file_->partPath() : NO_PATH; }

void SpoolFile::write(std::string_view bytes) {
    if (!file_ || failed_) return;
    // A piece is not split: with 65,000 bytes held, 1,000 more would pass 65,536, so the 65,000 go
    // out first. A piece larger than BUFFER is held whole.
    if (buf_.size() + bytes.size() > BUFFER) flush();
    buf_.append(bytes);
}

bool SpoolFile::flush() {
    if (!file_ || failed_) return false;
    if (!buf_.empty()) {
        bool ok = file_->write(buf_.data(), buf_.size());
        written_ += buf_.size();
        buf_.clear();
        if (!ok) return fail();
    }
    return true;
}

bool SpoolFile::commit() {
    if (!flush()) {
        abandon();
        return false;
    }
    if (batch_) {
        if (!file_->prepare()) {
            fail();
            abandon();
            return false;
        }
        // The move leaves file_ null, so the destructor cannot remove the part file the batch now
        // holds.
        batch_->hold(std::move(file_));
        return true;
    }
    bool ok = file_->commit() || fail();
    file_.reset();
    return ok;
}

bool SpoolFile::commitTo(const std::function<bool(const char*, size_t)>& out) {
    bool ok = flush() && (file_->prepare() || fail());
    if (ok) {
        ChunkReader r(file_->partPath());
        ok = r.opened();
        for (std::string_view piece = r.next(); ok && !piece.empty(); piece = r.next()) ok = out(piece.data(), piece.size());
        // An empty piece ends the loop at the end of the file and on a read error alike; error()
        // tells them apart.
        ok = ok && !r.error();
    }
    abandon();
    return ok;
}

void SpoolFile::abandon() {
    if (file_) file_->abandon();
    file_.reset();
}

ChunkReader::ChunkReader(const std::string& path)
    : file_(platform::files().openRead(path)), buf_(new char[BUFFER]) {}

std::string_view ChunkReader::next() {
    if (!file_ || error_) return {};
    long n = file_->read(buf_.get(), BUFFER);
    if (n < 0) error_ = true;
    // The view points into buf_ and holds only until the next call.
    return n > 0 ? std::string_view(buf_.get(), static_cast<size_t>(n)) : std::string_view();
}

}  // namespace zor::flight
