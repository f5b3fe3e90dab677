// SPDX-License-Identifier: GPL-3.0-or-later
// The programs pilots open our flight files with, run on the files the tests
// write: Python's csv module and gpsbabel.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace consumers {

// Runs a shell command; its standard output, and its exit status in rc.
inline std::string shell(const std::string& cmd, int& rc) {
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    rc = pclose(p);
    return out;
}

inline std::string here() { return std::filesystem::path(__FILE__).parent_path().string(); }

// The CSV file, read by Python's csv module, holds these rows (the header
// first), cell by cell. The expected rows go beside it as a JSON file.
inline void expectCsvRows(const std::string& csvPath, const std::vector<std::vector<std::string>>& rows) {
    std::string json = "[";
    for (size_t r = 0; r < rows.size(); ++r) {
        json += r ? ",[" : "[";
        for (size_t i = 0; i < rows[r].size(); ++i) {
            json += i ? ",\"" : "\"";
            for (char c : rows[r][i]) {
                if (c == '"' || c == '\\') json += '\\';
                json += c;
            }
            json += "\"";
        }
        json += "]";
    }
    std::ofstream(csvPath + ".expected.json", std::ios::binary) << json << "]";
    int rc = 0;
    std::string out = shell("python3 " + here() + "/check_csv.py '" + csvPath + "' '" + csvPath + ".expected.json' 2>&1", rc);
    EXPECT_EQ(rc, 0) << out;
}

// The points gpsbabel reads from a GPX or KML file (its unicsv output), each
// as column name -> cell. what: "-t" the track, "-w" the waypoints.
inline std::vector<std::map<std::string, std::string>> gpsbabelRows(const std::string& format, const std::string& path,
                                                                    const char* what = "-t") {
    int rc = 0;
    std::string out =
        shell(std::string("gpsbabel ") + what + " -i " + format + " -f '" + path + "' -o unicsv -F - 2>&1", rc);
    EXPECT_EQ(rc, 0) << out;
    std::vector<std::map<std::string, std::string>> rows;
    std::istringstream in(out);
    std::string line;
    std::vector<std::string> head;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::vector<std::string> cells;
        std::stringstream ls(line);
        std::string c;
        while (std::getline(ls, c, ',')) cells.push_back(c);
        if (head.empty()) {
            head = cells;
            continue;
        }
        std::map<std::string, std::string>& row = rows.emplace_back();
        for (size_t i = 0; i < head.size(); ++i) row[head[i]] = i < cells.size() ? cells[i] : "";
    }
    return rows;
}

// The texts an XPath expression selects in an XML file, as xmllint gives
// them (one a line); empty when it selects nothing.
inline std::vector<std::string> xpathTexts(const std::string& path, const std::string& expr) {
    int rc = 0;
    std::string out = shell("xmllint --xpath \"" + expr + "\" '" + path + "' 2>/dev/null", rc);
    std::vector<std::string> texts;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) texts.push_back(line);
    return texts;
}

// The GPX file is valid against the GPX 1.1 schema.
inline void expectValidGpx(const std::string& path) {
    int rc = 0;
    std::string lint = shell("xmllint --noout --schema " + here() + "/gpx11.xsd '" + path + "' 2>&1", rc);
    EXPECT_EQ(rc, 0) << lint;
}

}  // namespace consumers
