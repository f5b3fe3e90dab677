// SPDX-License-Identifier: GPL-3.0-or-later
// The checks the flight_log fuzz target holds its output files to: they take
// what XML and CSV readers take and refuse what they refuse.
#include "../fuzz/file_checks.h"

#include <gtest/gtest.h>

namespace {

TEST(FileChecks, XmlWellFormedness) {
    const std::pair<std::string, bool> cases[] = {
        {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<a x=\"1\" y='2'><b/><c>t &amp; &#x48;&#101; \xC3\xB6</c></a>\n", true},
        {"<!-- c --><a><![CDATA[<x>]]><?pi x?></a><!-- after -->", true},
        {"<a></b>", false},                  // end tag does not match
        {"<a><b></a></b>", false},           // crossed
        {"<a>", false},                      // not closed
        {"<a/><b/>", false},                 // two roots
        {"<a>&nbsp;</a>", false},            // unknown entity
        {"<a>& </a>", false},                // bare ampersand
        {"<a>&#0;</a>", false},              // a character XML does not admit
        {"<a x=1/>", false},                 // no quotes
        {"<a x=\"<\"/>", false},             // '<' in an attribute
        {"<a x=\"1\" x=\"2\"/>", false},     // twice
        {"<a x=\"1\"y=\"2\"/>", false},      // no space between
        {"<a>\x1B</a>", false},              // a control character
        {"<a>\xED\xA0\x80</a>", false},      // a surrogate
        {"<a>\xEF\xBF\xBF</a>", false},      // U+FFFF
        {"<a>\xC0\xAF</a>", false},          // overlong
        {"<a>]]></a>", false},
        {"<!DOCTYPE a><a/>", false},
        {"text", false},
    };
    fuzzing::XmlCheck xml;
    for (const auto& [doc, ok] : cases) {
        std::string why;
        EXPECT_EQ(xml.check(doc, &why), ok) << doc << ": " << why;
    }
    size_t longest = 0;
    EXPECT_TRUE(xml.check("<a><b>12345</b>1<c>&amp;x</c></a>", nullptr, &longest));
    EXPECT_EQ(longest, 6u);
}

TEST(FileChecks, CsvRowsAndText) {
    const std::pair<std::string, bool> cases[] = {
        {"a,b\r\n1,2\r\n,\r\n", true},
        {"a,\"b,\"\"c\"\"\r\nd\"\r\n1,2\r\n", true},  // quotes, a comma and a line end in a cell
        {"a,b\r\n1\r\n", false},                    // a row short of a cell
        {"a,b\r\n1,2,3\r\n", false},
        {"a,b\n1,2\n", false},                      // LF alone
        {"a,b\r\n1,2", false},                      // no line end
        {"a,\"b\r\n", false},                       // quote not closed
        {"a,b\"c\r\n", false},                      // a quote inside a cell
        {"a,\xED\xA0\x80\r\n", false},              // not UTF-8
        {"", true},
    };
    for (const auto& [csv, ok] : cases) {
        std::string why;
        EXPECT_EQ(fuzzing::wellFormedCsv(csv, &why), ok) << csv << ": " << why;
    }
}

}  // namespace
