// SPDX-License-Identifier: GPL-3.0-or-later
// What a reader of our output files demands, checked without a library: an
// XML document that is well-formed (what any XML parser requires before it
// reads anything), and a CSV file that is UTF-8 with one column count in
// every row. The fuzz targets hold every output to these; the tests check
// the checks.
#pragma once
#include "telemetry/text_bytes.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace fuzzing {

// Well-formed XML 1.0, as our writers use it: an optional declaration,
// comments and processing instructions, one root element, attributes in
// quotes, the five named entities and character references, CDATA; no
// DOCTYPE. Every character must be one XML admits. why: what is wrong first.
// longestText: the longest run of character data between two tags.
class XmlCheck {
public:
    // Resets all state first, so one object can check many documents. On success why is emptied;
    // on failure it gets the reason and the byte where reading stopped. longestText is filled in
    // both cases, after a failure with the longest run measured so far.
    bool check(std::string_view doc, std::string* why = nullptr, size_t* longestText = nullptr) {
        d_ = doc;
        i_ = 0;
        why_.clear();
        longest_ = 0;
        const bool ok = document();
        if (why) *why = ok ? std::string() : why_ + " at byte " + std::to_string(i_);
        if (longestText) *longestText = longest_;
        return ok;
    }

private:
    // Keeps the first reason and always returns false, so a caller can write "return fail(...)".
    bool fail(const char* what) {
        if (why_.empty()) why_ = what;
        return false;
    }
    // substr is cut short at the end of the document, so a marker that is only partly there does
    // not match and nothing past the end is read.
    bool at(std::string_view s) const { return d_.substr(i_, s.size()) == s; }
    bool end() const { return i_ >= d_.size(); }
    void spaces() {
        while (!end() && (d_[i_] == ' ' || d_[i_] == '\t' || d_[i_] == '\n' || d_[i_] == '\r')) ++i_;
    }
    // One character XML admits: valid UTF-8, no control byte but tab, LF, CR.
    bool character() {
        // The caller must have checked end() first.
        const unsigned char c = static_cast<unsigned char>(d_[i_]);
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') return fail("a control character");
        const size_t n = zor::utf8SequenceLength(d_, i_);
        if (n == 0) return fail("not UTF-8, or a character XML does not admit");
        i_ += n;
        return true;
    }
    // Bytes from 0x80 up belong to non-ASCII characters; name() has character() take each such
    // sequence whole, so broken UTF-8 in a name still fails.
    static bool nameStart(unsigned char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':' || c >= 0x80;
    }
    static bool nameChar(unsigned char c) { return nameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; }
    bool name(std::string_view& out) {
        const size_t start = i_;
        if (end() || !nameStart(static_cast<unsigned char>(d_[i_]))) return fail("a name expected");
        while (!end() && nameChar(static_cast<unsigned char>(d_[i_]))) {
            if (static_cast<unsigned char>(d_[i_]) >= 0x80) {
                if (!character()) return false;
            } else {
                ++i_;
            }
        }
        // A view into the document, not a copy. A colon is an ordinary name character, so a prefix
        // is part of the name when tags are compared.
        out = d_.substr(start, i_ - start);
        return true;
    }
    // After '&': a named entity or a character reference, up to its ';'.
    bool reference() {
        ++i_;
        // Each entry includes its ';', so "&amp" without one matches nothing here and fails at the
        // '#' test below.
        for (std::string_view e : {"amp;", "lt;", "gt;", "quot;", "apos;"})
            if (at(e)) {
                i_ += e.size();
                return true;
            }
        if (!at("#")) return fail("an unknown entity");
        ++i_;
        // Only a small x starts a hexadecimal reference; in "&#X41;" the X is taken as a bad
        // digit.
        const bool hex = at("x");
        if (hex) ++i_;
        unsigned long v = 0;
        size_t digits = 0;
        for (; !end() && d_[i_] != ';'; ++i_, ++digits) {
            const char c = d_[i_];
            int x = c >= '0' && c <= '9' ? c - '0' : hex && c >= 'a' && c <= 'f' ? c - 'a' + 10
                                                  : hex && c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
            if (x < 0 || digits > 8) return fail("a bad character reference");
            // For "&#x41;" v goes 4, then 4 * 16 + 1 = 65, the letter A.
            v = v * (hex ? 16 : 10) + static_cast<unsigned long>(x);
        }
        // Refuses "&#;" and "&#x;", which have no digits, and a reference cut off by the end of
        // the document.
        if (end() || digits == 0) return fail("a bad character reference");
        ++i_;
        // The gaps are the other control characters, the surrogates 0xD800 to 0xDFFF, and 0xFFFE
        // and 0xFFFF. "&#0;" is refused here as well.
        const bool allowed = v == 0x9 || v == 0xA || v == 0xD || (v >= 0x20 && v <= 0xD7FF) ||
                             (v >= 0xE000 && v <= 0xFFFD) || (v >= 0x10000 && v <= 0x10FFFF);
        return allowed || fail("a reference to a character XML does not admit");
    }
    // Up to (and past) the text that ends it.
    bool skipPast(std::string_view stop, const char* what) {
        // Each character passed over is checked too, so a control byte inside a comment or CDATA
        // section fails the document.
        while (!end() && !at(stop))
            if (!character()) return false;
        if (end()) return fail(what);
        i_ += stop.size();
        return true;
    }
    // Stops without complaint at the first thing that is none of these and leaves it to document()
    // to judge. False means a comment or instruction was itself bad.
    bool misc() {  // comments, processing instructions, white space
        for (;;) {
            spaces();
            if (at("<!--")) {
                i_ += 4;
                if (!skipPast("-->", "a comment without its end")) return false;
            } else if (at("<?")) {
                i_ += 2;
                if (!skipPast("?>", "a processing instruction without its end")) return false;
            } else {
                return true;
            }
        }
    }
    bool attributeValue() {
        if (end() || (d_[i_] != '"' && d_[i_] != '\'')) return fail("an attribute value without quotes");
        const char quote = d_[i_++];
        while (!end() && d_[i_] != quote) {
            // A '<' must be written as a reference even inside quotes; the other kind of quote may
            // stand as it is.
            if (d_[i_] == '<') return fail("'<' in an attribute value");
            if (d_[i_] == '&') {
                if (!reference()) return false;
            } else if (!character()) {
                return false;
            }
        }
        if (end()) return fail("an attribute value without its end");
        ++i_;
        return true;
    }
    // Reads the whole root element in one loop, with the names of the open tags on a stack instead
    // of recursion, so deep nesting does not use up the call stack. In "<a><b/>x</a>" a is pushed,
    // b closes itself, x counts as one byte of text, and </a> empties the stack, which ends the
    // element.
    bool element() {
        std::vector<std::string_view> open;
        size_t text = 0;
        for (;;) {
            if (end()) return fail("the document ends inside an element");
            // Any '<' ends the current run, also that of a comment or CDATA section:
            // "ab<![CDATA[cd]]>e" gives runs of 2 and then 3 bytes. The bare "<" is tested last
            // among the markup branches below, since it matches the start of all the others.
            if (at("<")) {
                longest_ = std::max(longest_, text);
                text = 0;
            }
            if (at("</")) {
                i_ += 2;
                std::string_view n;
                if (!name(n)) return false;
                spaces();
                if (!at(">")) return fail("an end tag without '>'");
                ++i_;
                // The stack is empty when the document begins with an end tag; testing that first
                // keeps back() off an empty vector.
                if (open.empty() || open.back() != n) return fail("an end tag that does not match");
                open.pop_back();
                if (open.empty()) return true;
            } else if (at("<!--")) {
                i_ += 4;
                if (!skipPast("-->", "a comment without its end")) return false;
            } else if (at("<![CDATA[")) {
                i_ += 9;
                const size_t start = i_;
                if (!skipPast("]]>", "a CDATA section without its end")) return false;
                // i_ is now past "]]>", whose 3 bytes are not text.
                text += i_ - start - 3;
            } else if (at("<?")) {
                i_ += 2;
                if (!skipPast("?>", "a processing instruction without its end")) return false;
            } else if (at("<")) {
                ++i_;
                std::string_view n;
                if (!name(n)) return false;
                std::vector<std::string_view> attributes;
                for (;;) {
                    // Remembers the position to see whether any space was read: in a="1"b="2" none
                    // comes before b, which is an error. The tag's end is tested first, since it
                    // needs no space.
                    const size_t before = i_;
                    spaces();
                    if (at("/>") || at(">")) break;
                    if (i_ == before) return fail("no space before an attribute");
                    std::string_view a;
                    if (!name(a)) return false;
                    for (std::string_view seen : attributes)
                        if (seen == a) return fail("an attribute given twice");
                    attributes.push_back(a);
                    spaces();
                    if (!at("=")) return fail("an attribute without '='");
                    ++i_;
                    spaces();
                    if (!attributeValue()) return false;
                }
                if (at("/>")) {
                    i_ += 2;
                    // A root such as "<a/>" is complete at once; deeper down the loop goes on with
                    // the parent's content.
                    if (open.empty()) return true;
                } else {
                    ++i_;
                    open.push_back(n);
                }
            } else if (at("&")) {
                const size_t start = i_;
                if (!reference()) return false;
                // Text is measured in bytes as written, so "&amp;" counts 5.
                text += i_ - start;
            } else if (at("]]>")) {
                return fail("']]>' in character data");
            } else {
                const size_t start = i_;
                if (!character()) return false;
                text += i_ - start;
            }
        }
    }
    // The declaration is looked for only at the very first byte. misc() runs on both sides of the
    // root element, so comments and white space may follow it, but a second element or stray text
    // may not.
    bool document() {
        if (at("<?xml")) {
            i_ += 5;
            if (!skipPast("?>", "a declaration without its end")) return false;
        }
        if (!misc()) return false;
        if (at("<!DOCTYPE")) return fail("a DOCTYPE (our files have none)");
        if (!at("<")) return fail("no root element");
        if (!element()) return false;
        if (!misc()) return false;
        return end() || fail("content after the root element");
    }

    // Points into the caller's text, which has to stay alive while check() runs.
    std::string_view d_;
    size_t i_ = 0;
    std::string why_;
    size_t longest_ = 0;
};

// A CSV file as RFC 4180 writes it (comma, CRLF, quotes doubled in quoted
// cells) that is valid UTF-8 and has one column count in every row. The rows
// it has go to rowCount.
inline bool wellFormedCsv(std::string_view csv, std::string* why = nullptr, size_t* rowCount = nullptr) {
    // Unlike XmlCheck::check, why is left untouched when the file passes.
    auto fail = [&](const std::string& what) {
        if (why) *why = what;
        return false;
    };
    // Checked first so that the loop can go byte by byte: in valid UTF-8 a comma, quote, CR or LF
    // byte is never part of a longer character.
    if (!zor::validUtf8(csv)) return fail("not UTF-8");
    // cells starts at 1 because a row without commas still has one cell. Rows count from 0 in the
    // messages, so the header is row 0.
    size_t width = 0, rows = 0, cells = 1;
    bool cellStart = true;
    for (size_t i = 0; i < csv.size();) {
        if (csv[i] == '"' && !cellStart)
            return fail("a quote inside a cell without quotes in row " + std::to_string(rows));
        cellStart = false;
        if (csv[i] == '"') {
            // Commas and line ends in here belong to the cell and count neither as cells nor as
            // rows. A doubled quote is stepped over as a pair; a single one ends the cell and
            // leaves i just behind it.
            for (++i;; ++i) {
                if (i >= csv.size()) return fail("a quoted cell without its end in row " + std::to_string(rows));
                if (csv[i] == '"') {
                    if (i + 1 < csv.size() && csv[i + 1] == '"') {
                        ++i;
                        continue;
                    }
                    ++i;
                    break;
                }
            }
            if (i < csv.size() && csv[i] != ',' && csv[i] != '\r')
                return fail("text after a quoted cell in row " + std::to_string(rows));
            // Goes round without advancing, so the comma or CR after the quote is handled by the
            // code below on the next pass.
            continue;
        }
        if (csv[i] == ',') {
            ++cells;
            cellStart = true;
        } else if (csv[i] == '\r') {
            if (i + 1 >= csv.size() || csv[i + 1] != '\n') return fail("CR without LF in row " + std::to_string(rows));
            // The first row sets the width: "a,b" followed by a row "1" fails with 1 cell against
            // 2.
            if (rows == 0) width = cells;
            if (cells != width)
                return fail("row " + std::to_string(rows) + " has " + std::to_string(cells) + " cells, the header " +
                            std::to_string(width));
            ++rows;
            cells = 1;
            cellStart = true;
            // Steps over the CR here; the shared step below then takes the LF.
            ++i;
        } else if (csv[i] == '\n') {
            return fail("LF without CR in row " + std::to_string(rows));
        }
        ++i;
    }
    // A bare LF was refused above, so a final LF means a full CRLF. An empty file passes with 0
    // rows.
    if (!csv.empty() && csv.back() != '\n') return fail("the last row has no line end");
    // Includes the header, and is written only when the file passes.
    if (rowCount) *rowCount = rows;
    return true;
}

}  // namespace fuzzing
