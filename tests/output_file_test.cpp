// SPDX-License-Identifier: GPL-3.0-or-later
// The one safe write path on the in-memory files: part names that stay
// valid names, outputs checked together before a command reads anything,
// and the reasons a failure gives.
#include "platform/memory_files.h"
#include "platform/output_file.h"

#include <gtest/gtest.h>

namespace {

using platform::OutputsCheck;

// Paths written with '/', as the program builds them on this platform.
std::string P(const std::string& path) { return platform::nativePath(path); }

TEST(OutputFile, PartNamesStayWithinTheLimitAndWholeCharacters) {
    const std::string e = "\xc3\xa9";  // é, two bytes
    struct Case {
        std::string target;
        // Appended after '.part' when it is not 0.
        int k;
        std::string part;
    };
    // The name gives way, never the suffix: '.part' takes 5 bytes and leaves 250 of a 255-byte
    // name, '.part12' takes 7 and leaves 248. A name of 250 bytes just fits uncut.
    const Case cases[] = {
        {P("/d/a.csv"), 0, P("/d/a.csv.part")},
        {"a.csv", 3, "a.csv.part3"},
        {P("/d/") + std::string(250, 'n'), 0, P("/d/") + std::string(250, 'n') + ".part"},
        {P("/d/") + std::string(255, 'n'), 0, P("/d/") + std::string(250, 'n') + ".part"},
        {P("/d/") + std::string(255, 'n'), 12, P("/d/") + std::string(248, 'n') + ".part12"},
        // 127 two-byte characters (254 bytes): cut to 125 of them, not 250 bytes in the middle of one.
        {P("/d/") + [&] { std::string s; for (int i = 0; i < 127; ++i) s += e; return s; }(), 0,
         P("/d/") + [&] { std::string s; for (int i = 0; i < 125; ++i) s += e; return s; }() + ".part"},
    };
    for (const Case& c : cases) {
        const std::string part = platform::partPathFor(c.target, c.k);
        EXPECT_EQ(part, c.part) << c.target.size();
        // Without a separator rfind gives npos, and the unsigned arithmetic wraps round to the
        // whole length: 'a.csv.part3' counts as 11 bytes.
        EXPECT_LE(part.size() - part.rfind(platform::PATH_SEPARATOR) - 1, platform::MAX_NAME_BYTES);
    }
}

TEST(OutputFile, OutputsAreCheckedTogetherBeforeAnythingIsRead) {
    platform::MemoryFiles fs;
    platform::setFiles(&fs);
    fs.put(P("/d/in.log"), "log");
    fs.makeLink(P("/d/link.log"), P("/d/in.log"));
    fs.put(P("/d/ro.csv"), "old");
    fs.setPermissions(P("/d/ro.csv"), 0444);
    fs.setReadOnly(P("/locked/"));
    struct Case {
        std::vector<std::string> outputs;
        OutputsCheck result;
        std::string why;
    };
    // Clashes are decided by the file a path leads to, not by its spelling, so a link, './' and a
    // doubled separator are all seen through. The message still quotes the paths as they were
    // given.
    const Case cases[] = {
        {{P("/d/o.csv"), P("/d/o.gpx"), "-"}, OutputsCheck::Ok, ""},
        {{P("/d/link.log")}, OutputsCheck::Clash, P("/d/link.log is the input file /d/in.log")},
        {{P("/d/./in.log")}, OutputsCheck::Clash, P("/d/./in.log is the input file /d/in.log")},
        {{P("/d/o.csv"), P("/d//o.csv")}, OutputsCheck::Clash, P("/d/o.csv and /d//o.csv are the same file")},
        {{P("/d/ro.csv")}, OutputsCheck::NotWritable, P("/d/ro.csv: the file is read-only")},
        {{P("/d/o.csv"), P("/locked/o.kml")}, OutputsCheck::NotWritable, P("/locked/o.kml: Read-only file system")},
        // A clash is said first: it is a mistake on the command line.
        {{P("/locked/o.kml"), P("/d/in.log")}, OutputsCheck::Clash, P("/d/in.log is the input file /d/in.log")},
    };
    for (const Case& c : cases) {
        std::string why;
        EXPECT_EQ(platform::checkOutputs(c.outputs, {P("/d/in.log")}, why), c.result) << c.outputs[0];
        if (c.result != OutputsCheck::Ok) {
            EXPECT_EQ(why, c.why);
        }
    }
    // Opening an output for writing could already create or empty it, so the check has to manage
    // without.
    EXPECT_EQ(fs.opens(), 0) << "nothing opened by a check";
    // The global pointer refers to a local object and must be reset before that object goes away.
    platform::setFiles(nullptr);
}

TEST(OutputFile, AReplacedFileKeepsItsPermissionsAndAFailureSaysWhy) {
    platform::MemoryFiles fs;
    platform::setFiles(&fs);
    fs.put(P("/d/o.csv"), "old");
    fs.setPermissions(P("/d/o.csv"), 0600);
    {
        platform::OutputFile out;
        ASSERT_TRUE(out.open(P("/d/o.csv")));
        EXPECT_EQ(out.partPath(), P("/d/o.csv.part"));
        EXPECT_TRUE(out.write("new", 3));
        EXPECT_TRUE(out.commit());
    }
    EXPECT_EQ(fs.get(P("/d/o.csv")), "new");
    // The new content arrives by way of the part file, so the 0600 of the old file has to be
    // carried over to it.
    EXPECT_EQ(fs.mode(P("/d/o.csv")), 0600);
    // Room for 2 bytes only, so the 5 bytes of the next write cannot fit.
    fs.setWriteBudget(2);
    {
        platform::OutputFile out;
        ASSERT_TRUE(out.open(P("/d/o.csv")));
        EXPECT_FALSE(out.write("newer", 5));
        // A commit after a failed write must fail too, or a caller that overlooked the write's
        // result would replace a good file with a cut one. The error keeps the reason of the write
        // and names the target, not the part file.
        EXPECT_FALSE(out.commit());
        EXPECT_EQ(out.error(), P("/d/o.csv: No space left on device"));
    }
    EXPECT_EQ(fs.get(P("/d/o.csv")), "new");
    // Looked at after the block has ended, when the OutputFile is gone: the old content stands and
    // no part file is left behind.
    EXPECT_FALSE(fs.has(P("/d/o.csv.part")));
    platform::setFiles(nullptr);
}

}  // namespace
