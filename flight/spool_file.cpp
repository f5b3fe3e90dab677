// SPDX-License-Identifier: GPL-3.0-or-later
#include "flight/spool_file.h"

namespace zor::flight {
namespace {
constexpr size_t BUFFER = 64 * 1024;
constexpr int MAX_PART_NAMES = 100;
}  // namespace

SpoolFile::~SpoolFile() { abandon(); }

bool SpoolFile::open(const std::string& finalPath) {
    abandon();
    finalPath_ = finalPath;
    failed_ = false;
    written_ = 0;
    buf_.clear();
    for (int i = 0; i < MAX_PART_NAMES && !file_; ++i) {
        partPath_ = finalPath + ".part" + (i == 0 ? std::string() : std::to_string(i));
        file_ = platform::files().create(partPath_, platform::CreateMode::Exclusive);
    }
    if (!file_) partPath_.clear();
    return file_ != nullptr;
}

void SpoolFile::write(std::string_view bytes) {
    if (!file_ || failed_) return;
    if (buf_.size() + bytes.size() > BUFFER) flush();
    buf_.append(bytes);
}

bool SpoolFile::flush() {
    if (!file_ || failed_) return false;
    if (!buf_.empty()) {
        long n = file_->write(buf_.data(), buf_.size());
        if (n != static_cast<long>(buf_.size())) failed_ = true;
        written_ += buf_.size();
        buf_.clear();
    }
    return !failed_;
}

bool SpoolFile::commit() {
    if (!flush() || !file_->sync()) {
        abandon();
        return false;
    }
    file_.reset();
    if (!platform::files().rename(partPath_, finalPath_)) {
        platform::files().remove(partPath_);
        partPath_.clear();
        return false;
    }
    partPath_.clear();
    return true;
}

bool SpoolFile::commitTo(const std::function<bool(const char*, size_t)>& out) {
    bool ok = flush();
    file_.reset();
    if (ok) {
        ChunkReader r(partPath_);
        ok = r.opened();
        for (std::string_view piece = r.next(); ok && !piece.empty(); piece = r.next()) ok = out(piece.data(), piece.size());
        ok = ok && !r.error();
    }
    platform::files().remove(partPath_);
    partPath_.clear();
    return ok;
}

void SpoolFile::abandon() {
    if (partPath_.empty()) return;
    file_.reset();
    platform::files().remove(partPath_);
    partPath_.clear();
}

ChunkReader::ChunkReader(const std::string& path)
    : file_(platform::files().openRead(path)), buf_(new char[BUFFER]) {}

std::string_view ChunkReader::next() {
    if (!file_ || error_) return {};
    long n = file_->read(buf_.get(), BUFFER);
    if (n < 0) error_ = true;
    return n > 0 ? std::string_view(buf_.get(), static_cast<size_t>(n)) : std::string_view();
}

}  // namespace zor::flight
