// SPDX-License-Identifier: GPL-3.0-or-later
// The one safe write path on the in-memory files: part names that stay
// valid names, outputs checked together before a command reads anything,
// and the reasons a failure gives.
#include "platform/memory_files.h"
#include "platform/output_file.h"

#include <gtest/gtest.h>

namespace {

using platform::OutputsCheck;

TEST(OutputFile, PartNamesStayWithinTheLimitAndWholeCharacters) {
    const std::string e = "\xc3\xa9";  // é, two bytes
    struct Case {
        std::string target;
        int k;
        std::string part;
    };
    const Case cases[] = {
        {"/d/a.csv", 0, "/d/a.csv.part"},
        {"a.csv", 3, "a.csv.part3"},
        {"/d/" + std::string(250, 'n'), 0, "/d/" + std::string(250, 'n') + ".part"},
        {"/d/" + std::string(255, 'n'), 0, "/d/" + std::string(250, 'n') + ".part"},
        {"/d/" + std::string(255, 'n'), 12, "/d/" + std::string(248, 'n') + ".part12"},
        // 127 two-byte characters (254 bytes): cut to 125 of them, not 250 bytes in the middle of one.
        {"/d/" + [&] { std::string s; for (int i = 0; i < 127; ++i) s += e; return s; }(), 0,
         "/d/" + [&] { std::string s; for (int i = 0; i < 125; ++i) s += e; return s; }() + ".part"},
    };
    for (const Case& c : cases) {
        const std::string part = platform::partPathFor(c.target, c.k);
        EXPECT_EQ(part, c.part) << c.target.size();
        EXPECT_LE(part.size() - part.rfind('/') - 1, platform::MAX_NAME_BYTES);
    }
}

TEST(OutputFile, OutputsAreCheckedTogetherBeforeAnythingIsRead) {
    platform::MemoryFiles fs;
    platform::setFiles(&fs);
    fs.put("/d/in.log", "log");
    fs.makeLink("/d/link.log", "/d/in.log");
    fs.put("/d/ro.csv", "old");
    fs.setPermissions("/d/ro.csv", 0444);
    fs.setReadOnly("/locked/");
    struct Case {
        std::vector<std::string> outputs;
        OutputsCheck result;
        const char* why;
    };
    const Case cases[] = {
        {{"/d/o.csv", "/d/o.gpx", "-"}, OutputsCheck::Ok, ""},
        {{"/d/link.log"}, OutputsCheck::Clash, "/d/link.log is the input file /d/in.log"},
        {{"/d/./in.log"}, OutputsCheck::Clash, "/d/./in.log is the input file /d/in.log"},
        {{"/d/o.csv", "/d//o.csv"}, OutputsCheck::Clash, "/d/o.csv and /d//o.csv are the same file"},
        {{"/d/ro.csv"}, OutputsCheck::NotWritable, "/d/ro.csv: the file is read-only"},
        {{"/d/o.csv", "/locked/o.kml"}, OutputsCheck::NotWritable, "/locked/o.kml: Read-only file system"},
        // A clash is said first: it is a mistake on the command line.
        {{"/locked/o.kml", "/d/in.log"}, OutputsCheck::Clash, "/d/in.log is the input file /d/in.log"},
    };
    for (const Case& c : cases) {
        std::string why;
        EXPECT_EQ(platform::checkOutputs(c.outputs, {"/d/in.log"}, why), c.result) << c.outputs[0];
        if (c.result != OutputsCheck::Ok) EXPECT_EQ(why, c.why);
    }
    EXPECT_EQ(fs.opens(), 0) << "nothing opened by a check";
    platform::setFiles(nullptr);
}

TEST(OutputFile, AReplacedFileKeepsItsPermissionsAndAFailureSaysWhy) {
    platform::MemoryFiles fs;
    platform::setFiles(&fs);
    fs.put("/d/o.csv", "old");
    fs.setPermissions("/d/o.csv", 0600);
    {
        platform::OutputFile out;
        ASSERT_TRUE(out.open("/d/o.csv"));
        EXPECT_EQ(out.partPath(), "/d/o.csv.part");
        EXPECT_TRUE(out.write("new", 3));
        EXPECT_TRUE(out.commit());
    }
    EXPECT_EQ(fs.get("/d/o.csv"), "new");
    EXPECT_EQ(fs.mode("/d/o.csv"), 0600);
    fs.setWriteBudget(2);
    {
        platform::OutputFile out;
        ASSERT_TRUE(out.open("/d/o.csv"));
        EXPECT_FALSE(out.write("newer", 5));
        EXPECT_FALSE(out.commit());
        EXPECT_EQ(out.error(), "/d/o.csv: No space left on device");
    }
    EXPECT_EQ(fs.get("/d/o.csv"), "new");
    EXPECT_FALSE(fs.has("/d/o.csv.part"));
    platform::setFiles(nullptr);
}

}  // namespace
