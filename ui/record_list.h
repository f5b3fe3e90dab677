// SPDX-License-Identifier: GPL-3.0-or-later
// The record list of the main window as the list views fill it: cleared, then
// lines appended in order. The GUI's list box and the CLI's printer implement it.
#pragma once
#include <string>
#include <vector>

class RecordList {
public:
    virtual ~RecordList() = default;
    virtual void clear() = 0;
    virtual void append(const std::string& line) = 0;
};

// A record list kept in memory (the CLI and the tests).
class VectorRecordList : public RecordList {
public:
    void clear() override { lines.clear(); }
    void append(const std::string& line) override { lines.push_back(line); }
    std::vector<std::string> lines;
};
