// SPDX-License-Identifier: GPL-3.0-or-later
// The CLI's progress line and JSON writer.
#include "frontends/cli/output/json_writer.h"
#include "frontends/cli/output/progress_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using cliout::formatProgressLine;
using cliout::ProgressLine;
using cliout::ProgressState;

TEST(ProgressLineText, FiguresAsAPersonReadsThem) {
    struct Case {
        ProgressState s;
        const char* expected;
    };
    // First case: 8022 B in 2000 ms is 4011 B/s, shown as 4.0 kB/s (steps of 1000), and the other
    // 8022 B need 2 s more. The bar has 20 cells of 5 % each, rounded down, so 3 % fills none.
    // Percent -1 drops the bar and shows the count instead, if there is one. In the last case
    // 247.5 MB remain at 2.5 MB/s: 99 s, or 1:39.
    const Case cases[] = {
        {{"Download", 50, 8022, 16044, "B", 2000}, "Download  [##########..........]  50 %  4.0 kB/s  0:02 left"},
        {{"Download", 100, 16044, 16044, "B", 700}, "Download  [####################]  100 %  22.9 kB/s"},
        {{"Export", 3, 33000, 1100000, "B", 500}, "Export  [....................]  3 %  66.0 kB/s"},  // too early for a time left
        {{"Replay", 10, 0, 0, "", 0}, "Replay  [##..................]  10 %"},
        {{"RealTime", -1, 1234, 0, "frames", 49360}, "RealTime  1,234 frames  25.0 frames/s"},
        {{"Update", -1, 0, 0, "", 0}, "Update"},
        {{"Download", 1, 2500000, 250000000, "B", 1000}, "Download  [....................]  1 %  2.5 MB/s  1:39 left"},
    };
    // Width 0 means uncut here, unlike the width 0 given to a ProgressLine, which still cuts to
    // one character.
    for (const auto& c : cases) EXPECT_EQ(formatProgressLine(c.s, 0), c.expected) << c.expected;
    // The cut is at exactly 12 characters, even inside the bar: 8 for the label, 2 blanks, the
    // bracket and one cell.
    EXPECT_EQ(formatProgressLine(cases[0].s, 12), "Download  [#");
}

// The duration's form follows its size: 83000 ms is 60 + 23 s, and 3723000 ms is 3600 + 2 * 60 + 3
// s. Minutes are padded to two digits only behind hours.
TEST(ProgressLineText, ThousandsAndDurations) {
    EXPECT_EQ(cliout::groupThousands(0), "0");
    EXPECT_EQ(cliout::groupThousands(999), "999");
    EXPECT_EQ(cliout::groupThousands(16044), "16,044");
    EXPECT_EQ(cliout::groupThousands(1234567), "1,234,567");
    EXPECT_EQ(cliout::formatDuration(700), "0.7 s");
    EXPECT_EQ(cliout::formatDuration(83000), "1:23 min");
    EXPECT_EQ(cliout::formatDuration(3723000), "1:02:03 h");
}

// Keeps each write as its own entry, so tests can count drawings as well as compare text. The
// writer holds a pointer to this object, so a Screen must outlive the line that uses it.
struct Screen {
    std::vector<std::string> writes;
    ProgressLine::Write writer() {
        return [this](const std::string& s) { writes.push_back(s); };
    }
    std::string all() const {
        std::string a;
        for (const auto& w : writes) a += w;
        return a;
    }
};

TEST(ProgressLineOutput, OnATerminalRedrawsInPlaceAtMostTenTimesASecond) {
    Screen screen;
    ProgressLine line(true, screen.writer());
    line.start("Download", 16044, "B", 1000);
    // Time is passed in, so no real clock is involved. start draws at 1000, and the texts at 1100,
    // 1200, 1300, 1400 and 1500 make six writes; those in between are held back.
    for (uint32_t t = 1000; t <= 1500; t += 10) line.progress(std::to_string((t - 1000) / 10) + " %", t);
    // The start, then one drawing per 100 ms of the 50 progress texts.
    EXPECT_EQ(screen.writes.size(), 6u);
    // Carriage return first, erase to the end of the line last and no newline: that keeps each
    // drawing on the same row and leaves no remains of a longer one.
    for (const auto& w : screen.writes) {
        EXPECT_EQ(w.front(), '\r');
        EXPECT_EQ(w.substr(w.size() - 3), "\x1b[K");
        EXPECT_EQ(w.find('\n'), std::string::npos);
    }
    // This comes only 5 ms after the drawing at 1500, so the 100 ms limit alone would hold it
    // back.
    line.progress("100 %", 1505);  // the end is always drawn
    EXPECT_NE(screen.writes.back().find("100 %"), std::string::npos);
    // Three writes: clear the row, print the text with its newline, then draw the progress again
    // below it. Hence the indexes counted from the end.
    line.printAbove("zor-read-cli: a warning");
    EXPECT_EQ(screen.writes[screen.writes.size() - 3], "\r\x1b[K");
    EXPECT_EQ(screen.writes[screen.writes.size() - 2], "zor-read-cli: a warning\n");
    // Clears and prints like printAbove, but draws no progress afterwards, so the summary is the
    // last write.
    line.finish("Saved ALARM.wav (16,044 bytes) in 0.5 s");
    EXPECT_EQ(screen.writes[screen.writes.size() - 2], "\r\x1b[K");
    EXPECT_EQ(screen.writes.back(), "Saved ALARM.wav (16,044 bytes) in 0.5 s\n");
    // 1505 - 1000: elapsed time runs from start to the last progress call, as printAbove and
    // finish take no time.
    EXPECT_EQ(line.elapsedMs(), 505u);
}

TEST(ProgressLineOutput, NarrowAndDumbTerminals) {
    // A terminal of one column (width 0 once the last column is kept free)
    // still cuts the bar: one character.
    Screen narrow;
    ProgressLine one(true, narrow.writer(), 0);
    one.start("Convert", 1000, "B", 0);
    // 200 ms after the start, so the 100 ms limit lets this drawing through.
    one.count(500, 200);
    ASSERT_EQ(narrow.writes.size(), 2u);
    for (const auto& w : narrow.writes) EXPECT_EQ(w, "\rC\x1b[K");

    // A terminal that knows no escapes: a shorter drawing is padded with
    // blanks over the longer one, and clearing blanks it out.
    Screen dumb;
    ProgressLine line(true, dumb.writer(), 79, false);
    line.start("Convert", 1000, "B", 0);
    line.count(500, 200);
    line.label("Done", 400);
    line.finish("wrote out.csv");
    EXPECT_EQ(dumb.all().find('\x1b'), std::string::npos) << dumb.all();
    // Start, count, label, then the clearing and the summary from finish. The assertion stops the
    // test before the indexes below could run past the end.
    ASSERT_EQ(dumb.writes.size(), 5u);
    // Less one for the leading carriage return, which takes no column.
    const size_t longest = dumb.writes[1].size() - 1;  // "Convert  [###...]  50 %  2.5 kB/s"
    EXPECT_EQ(dumb.writes[2].rfind("\rDone", 0), 0u);
    EXPECT_EQ(dumb.writes[2].size(), longest + 1);
    EXPECT_EQ(dumb.writes[2].back(), ' ');
    // The blanks must cover the longest drawing, not just "Done", and the second carriage return
    // puts the summary at the first column.
    EXPECT_EQ(dumb.writes[3], "\r" + std::string(longest, ' ') + "\r");
    EXPECT_EQ(dumb.writes[4], "wrote out.csv\n");
}

TEST(ProgressLineOutput, ElsewhereOnlyTheSummaryAndLinesAbove) {
    Screen screen;
    ProgressLine line(false, screen.writer());
    line.start("Export", 0, "", 0);
    // Even the 100 % text, which a terminal always gets, writes nothing here.
    for (int p = 0; p <= 100; ++p) line.progress(std::to_string(p) + " %", static_cast<uint32_t>(p * 10));
    line.printAbove("a line");
    line.finish("Exported 21 lines in 1.0 s");
    EXPECT_EQ(screen.all(), "a line\nExported 21 lines in 1.0 s\n");
}

TEST(ProgressLineOutput, ProgressTextsThatAreNotFiguresKeepTheFigures) {
    Screen screen;
    ProgressLine line(false, screen.writer());
    line.start("RealTime", 0, "frames", 0);
    line.progress("...", 10);
    line.progress("417", 20);
    line.progress("Wait", 30);
    line.progress("-", 40);
    // "417" has no percent sign, so it sets the count. The later "Wait" and "-" must not reset it,
    // and the percentage stays unknown.
    EXPECT_EQ(line.state().done, 417u);
    EXPECT_EQ(line.state().percent, -1);
    line.clear();  // Ctrl-C: nothing was drawn, nothing to clear
    EXPECT_TRUE(screen.writes.empty());
}

TEST(JsonWriter, EscapesWhatJsonForbidsAndKeepsUtf8) {
    struct Case {
        std::string in;
        const char* out;
    };
    // Input that is not valid UTF-8 is escaped byte by byte, each byte as the code point of the
    // same value, so the output stays valid JSON. 0x7f is escaped too, although JSON would allow
    // it. The explicit length 3 keeps the NUL inside the string, and the literal is split before
    // "e" because the hex escape would otherwise take it as another digit.
    const Case cases[] = {
        {"ALARM", "\"ALARM\""},
        {"a\"b\\c", "\"a\\\"b\\\\c\""},
        {"\x1b[2J\x07\r\n\t\x7f", "\"\\u001b[2J\\u0007\\r\\n\\t\\u007f\""},
        {std::string("a\0b", 3), "\"a\\u0000b\""},
        {"Gr\xc3\xbc\xc3\x9f" "e \xe2\x82\xac", "\"Gr\xc3\xbc\xc3\x9f" "e \xe2\x82\xac\""},  // valid UTF-8 as is
        {"\xfc", "\"\\u00fc\""},                     // a lone Latin-1 byte
        {"\xc3", "\"\\u00c3\""},                     // a sequence cut off at the end
        {"\xc0\xaf", "\"\\u00c0\\u00af\""},           // overlong
        {"\xed\xa0\x80", "\"\\u00ed\\u00a0\\u0080\""},  // a surrogate
        {"\xf4\x90\x80\x80", "\"\\u00f4\\u0090\\u0080\\u0080\""},  // past U+10FFFF
    };
    for (const auto& c : cases) EXPECT_EQ(cliout::jsonQuote(c.in), c.out) << c.out;
}

TEST(JsonWriter, NestedDocumentWithCommasInTheirPlaces) {
    cliout::JsonWriter w;
    // The calls chain on one writer, which places the commas itself: before a second element or a
    // further key, but not after an opening bracket or a key. The empty array checks that nothing
    // is left over from the records before it.
    w.beginObject().key("category").value("sound").key("records").beginArray();
    for (int i = 1; i <= 2; ++i)
        w.beginObject().key("index").number(i).key("length").number(16044 * i).key("new").boolean(i == 2).endObject();
    w.endArray().key("empty").beginArray().endArray().endObject();
    EXPECT_EQ(w.text(),
              "{\"category\":\"sound\",\"records\":[{\"index\":1,\"length\":16044,\"new\":false},"
              "{\"index\":2,\"length\":32088,\"new\":true}],\"empty\":[]}");
}
