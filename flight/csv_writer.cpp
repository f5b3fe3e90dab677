// SPDX-License-Identifier: GPL-3.0-or-later
#include "flight/csv_writer.h"

#include <algorithm>

namespace zor::flight {

// For example, a"b,c becomes "a""b,c", while a cell without special characters is copied as it is.
void appendCsvCell(std::string& out, const std::string& cell) {
    if (cell.find_first_of(",\"\r\n") == std::string::npos) {
        out += cell;
        return;
    }
    out += '"';
    for (char c : cell) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
}

CsvWriter::CsvWriter(std::string path, bool live) : path_(std::move(path)), live_(live) {}

CsvWriter::CsvWriter(std::string spoolPath, std::function<bool(const char*, size_t)> out)
    : path_(std::move(spoolPath)), out_(std::move(out)) {}

// batch_ is handed over here, so setBatch has to be called first.
bool CsvWriter::open() { return spool_.open(path_, batch_); }

// Before the first data message only the table is filled. Later, a parameter that has a column can
// only change its label, which needs a new header; one without a column starts an epoch.
void CsvWriter::parameter(const ParameterInfo& p) {
    if (!table_.describe(p) || !started_) return;
    if (columnOf_.count({p.id1, p.id2, p.index}))
        labelsChanged_ = true;
    else
        startEpoch();
}

// Takes the table's present parameters as the column set for rows from number rows_ on. It empties
// all cells, so a caller in the middle of a row must save them first. rewrite() selects its final
// columns by the same condition, so each epoch's keys can be found there.
void CsvWriter::startEpoch() {
    columns_.clear();
    for (const auto& [key, p] : table_.all())
        if (p.described || p.carriesValues) columns_.push_back(key);
    columnOf_.clear();
    for (size_t i = 0; i < columns_.size(); ++i) columnOf_[columns_[i]] = i;
    cells_.assign(columns_.size(), std::string());
    touched_.clear();
    epochs_.push_back({rows_, columns_});
}

void CsvWriter::writeHeader(SpoolFile& f, const std::vector<ParameterKey>& cols) {
    std::string h = "time_s,time_ms";
    for (const std::string& name : table_.headers(cols)) {
        h += ',';
        appendCsvCell(h, name);
    }
    h += "\r\n";
    f.write(h);
    headerBytes_ = h.size();
}

void CsvWriter::data(const DataMessage& m) {
    if (finished_) return;
    if (!started_) {
        // The values read here are thrown away; the call makes their parameters known, so that the
        // first header includes them. The loop below reads them again.
        for (const SampleValue& v : m.values) table_.read(m, v);  // the first message's own parameters
        started_ = true;
        firstTs_ = m.timestampMs;
        startEpoch();
        writeHeader(spool_, columns_);
    }
    for (const SampleValue& v : m.values) {
        bool isNew = false;
        FlightValue fv = table_.read(m, v, &isNew);
        if (fv.kind == ValueKind::None) continue;
        auto it = columnOf_.find({m.id1, m.id2, v.index});
        if (it == columnOf_.end()) {
            // A parameter first seen now: the rows from here on are wider.
            // Cells already filled for this row are carried over.
            std::vector<std::pair<ParameterKey, std::string>> carried;
            // Saved by key, because column numbers can shift: a new parameter that sorts before an
            // old one moves the old one right.
            for (size_t i : touched_) carried.emplace_back(columns_[i], std::move(cells_[i]));
            startEpoch();
            for (auto& [key, cell] : carried) {
                size_t i = columnOf_[key];
                cells_[i] = std::move(cell);
                touched_.push_back(i);
            }
            it = columnOf_.find({m.id1, m.id2, v.index});
            // The table gave this parameter no column even now, so the value is left out.
            if (it == columnOf_.end()) continue;
        }
        std::string& cell = cells_[it->second];
        // A parameter carried twice in one message keeps its last value, and a cell that already
        // holds text is not listed again.
        if (cell.empty()) touched_.push_back(it->second);
        cell.clear();
        fv.appendText(cell);
    }
    row_.clear();
    // Signed 64-bit, so a time stamp before the first gives a negative time: 4500 after 5000 is
    // -500.
    const int64_t rel = static_cast<int64_t>(m.timestampMs) - static_cast<int64_t>(firstTs_);
    appendScaled(row_, rel, 3);
    row_ += ',';
    row_ += std::to_string(m.timestampMs);
    // Cells in column order; only the touched ones hold text.
    std::sort(touched_.begin(), touched_.end());
    size_t next = 0;
    for (size_t t : touched_) {
        // Commas up to and including the one before cell t. With five columns and cells 1 and 3
        // filled, this writes two commas, a cell, two commas, a cell; the append after the loop
        // adds the fifth.
        row_.append(t - next + 1, ',');
        row_ += cells_[t];
        cells_[t].clear();
        next = t + 1;
    }
    row_.append(columns_.size() - next, ',');
    row_ += "\r\n";
    touched_.clear();
    spool_.write(row_);
    ++rows_;
    if (live_) spool_.flush();
}

bool CsvWriter::finish() {
    if (finished_) return result_;
    finished_ = true;
    if (!spool_.isOpen()) return result_ = false;
    // Without any data message the file still gets a header, made from the parameters described so
    // far.
    if (!started_) {
        startEpoch();
        writeHeader(spool_, columns_);
    }
    if (widened()) {
        result_ = rewrite();
    } else {
        result_ = out_ ? spool_.commitTo(out_) : spool_.commit();
    }
    return result_;
}

// Writes the file again with the final columns: each row's cells are moved
// from the columns of the epoch it was written in to the final ones.
bool CsvWriter::rewrite() {
    // The rows are read back through the part file's name, so buffered ones must reach it first.
    if (!spool_.flush()) {
        spool_.abandon();
        return false;
    }
    std::vector<ParameterKey> finalCols;
    for (const auto& [key, p] : table_.all())
        if (p.described || p.carriesValues) finalCols.push_back(key);
    std::map<ParameterKey, size_t> finalOf;
    for (size_t i = 0; i < finalCols.size(); ++i) finalOf[finalCols[i]] = i;

    SpoolFile out;
    if (!out.open(path_, batch_)) {
        spool_.abandon();
        return false;
    }
    // Read before writeHeader, which overwrites headerBytes_ with the new header's size.
    uint64_t skip = headerBytes_;  // the first header, written with the first epoch's columns
    writeHeader(out, finalCols);
    ChunkReader in(spool_.partPath());
    size_t epoch = 0;
    uint64_t row = 0;
    std::vector<size_t> map;
    std::vector<std::string> cells(finalCols.size());
    std::string line, outRow;
    auto remap = [&] {
        map.clear();
        // map[i] is the final column of the epoch's column i.
        for (const ParameterKey& k : epochs_[epoch].columns) map.push_back(finalOf.at(k));
    };
    remap();
    auto emit = [&] {
        // Several epochs can start at the same row when parameters arrive between messages. With
        // starts at 0, 3 and 3, row 3 must use the third, so the loop steps past the second.
        while (epoch + 1 < epochs_.size() && epochs_[epoch + 1].firstRow <= row) {
            ++epoch;
            remap();
        }
        // line: time_s,time_ms,cells of this epoch's columns (no cell holds a comma)
        size_t pos = 0, field = 0;
        outRow.clear();
        for (std::string& c : cells) c.clear();
        while (true) {
            size_t comma = line.find(',', pos);
            std::string_view f(line.data() + pos, (comma == std::string::npos ? line.size() : comma) - pos);
            if (field < 2) {
                outRow.append(f);
                outRow += ',';
            } else if (field - 2 < map.size()) {
                cells[map[field - 2]].assign(f);
            }
            ++field;
            if (comma == std::string::npos) break;
            pos = comma + 1;
        }
        // Both time fields added a comma after them, but the cells below bring their own in front.
        outRow.pop_back();
        for (const std::string& c : cells) {
            outRow += ',';
            outRow += c;
        }
        outRow += "\r\n";
        out.write(outRow);
        ++row;
    };
    for (std::string_view piece = in.next(); !piece.empty(); piece = in.next()) {
        size_t from = 0;
        // The old header is skipped by byte count, across pieces if need be, because a quoted
        // label may contain line breaks.
        if (skip > 0) {
            from = static_cast<size_t>(std::min<uint64_t>(skip, piece.size()));
            skip -= from;
        }
        for (size_t i = from; i < piece.size(); ++i) {
            if (piece[i] == '\n') {
                if (!line.empty() && line.back() == '\r') line.pop_back();
                emit();
                line.clear();
            } else {
                line += piece[i];
            }
        }
    }
    // The row count must match what data() wrote; a short read would otherwise lose rows
    // unnoticed.
    const bool ok = in.opened() && !in.error() && row == rows_;
    spool_.abandon();
    if (!ok) {
        out.abandon();
        return false;
    }
    return out_ ? out.commitTo(out_) : out.commit();
}

}  // namespace zor::flight
