// SPDX-License-Identifier: GPL-3.0-or-later
// The CSV file of a flight, as a TelemetrySink (RFC 4180: comma, CRLF, '.'
// decimal point, UTF-8, one header row).
//
//   time_s,time_ms,<one column per parameter>
//
// time_s is the time since the source's first data message (ms / 1000, three
// decimals), time_ms the time stamp as recorded. Parameter columns are ordered
// by (id1, id2, index), headed as ParameterTable::headers says; one row per
// data message, a parameter the message does not carry is an empty cell.
//
// Columns: the header is written at the first data message, with every
// parameter known by then (described, or carried by that message). When a
// parameter appears later, or a label changes, the rows after it are written
// with the wider column set and the writer remembers where; finish() then
// writes the file again with the final header, every earlier row's cells
// moved to their columns (no row or value is lost). Rows go to the part file
// beside the final name (SpoolFile); the final name gets the file only when
// it is whole.
#pragma once
#include "flight/parameters.h"
#include "flight/spool_file.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace zor::flight {

class CsvWriter : public TelemetrySink {
public:
    // path: the final file. live: every row is flushed to the part file as it
    // is made (a live session); otherwise rows are written in large pieces.
    CsvWriter(std::string path, bool live);
    // Writes to out (the standard output) at finish instead of to a file;
    // spoolPath is where the rows wait until then.
    CsvWriter(std::string spoolPath, std::function<bool(const char*, size_t)> out);

    // The batch the file is put in place with (and told of failures); none:
    // put in place by finish().
    void setBatch(platform::OutputBatch* batch) { batch_ = batch; }
    // Creates the part file; false when it cannot be created.
    bool open();
    void beginSource(const SourceInfo&) override {}
    void parameter(const ParameterInfo& p) override;
    void data(const DataMessage& m) override;
    void endSource() override { finish(); }

    // Writes the final file (once; later calls return the first answer).
    bool finish();
    bool finished() const { return finished_; }
    bool widened() const { return epochs_.size() > 1 || labelsChanged_; }
    uint64_t rows() const { return rows_; }
    size_t columns() const { return columns_.size(); }
    // Values left out: their parameters came past ParameterTable::MAX_PARAMETERS.
    uint64_t valuesPastLimit() const { return table_.valuesPastLimit(); }
    const std::string& path() const { return path_; }

private:
    struct Epoch {
        uint64_t firstRow;
        std::vector<ParameterKey> columns;
    };
    void startEpoch();
    void writeHeader(SpoolFile& f, const std::vector<ParameterKey>& cols);
    bool rewrite();

    std::string path_;
    std::function<bool(const char*, size_t)> out_;
    bool live_ = false;
    ParameterTable table_;
    SpoolFile spool_;
    platform::OutputBatch* batch_ = nullptr;
    bool started_ = false, finished_ = false, result_ = false, labelsChanged_ = false;
    uint32_t firstTs_ = 0;
    uint64_t rows_ = 0, headerBytes_ = 0;
    std::vector<Epoch> epochs_;
    std::vector<ParameterKey> columns_;
    std::map<ParameterKey, size_t> columnOf_;
    std::vector<std::string> cells_;
    std::vector<size_t> touched_;
    std::string row_;
};

// A CSV cell: quoted (quotes doubled) when it holds a comma, quote, CR or LF.
void appendCsvCell(std::string& out, const std::string& cell);

}  // namespace zor::flight
