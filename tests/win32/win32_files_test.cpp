// SPDX-License-Identifier: GPL-3.0-or-later
// Files on Windows: names in any script through UTF-16, the whole-file write
// that replaces a file (MoveFileExW), the reserved device names, and the
// folders the program keeps its files in.
#include "platform/data_folders.h"
#include "platform/files.h"
#include "platform/memory_files.h"
#include "platform/output_file.h"
#include "platform/win32/temporaries.h"
#include "store/download.h"

#include <gtest/gtest.h>

#include <string>
#include <windows.h>

namespace {

// A fresh folder below the system's temporary folder, removed with its files.
class TempFolder {
public:
    // The process id keeps test programs that run side by side apart, and the counter keeps the
    // folders of one process apart: process 1234 makes zor-win32-test-1234-0, then
    // zor-win32-test-1234-1.
    TempFolder() {
        wchar_t base[MAX_PATH];
        GetTempPathW(MAX_PATH, base);
        path_ = std::wstring(base) + L"zor-win32-test-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                std::to_wstring(counter++);
        CreateDirectoryW(path_.c_str(), nullptr);
    }
    // Deletes only the files directly inside. A test that makes subfolders or read-only files has
    // to undo that itself, or RemoveDirectoryW finds the folder not empty and leaves it.
    ~TempFolder() {
        WIN32_FIND_DATAW d;
        HANDLE h = FindFirstFileW((path_ + L"\\*").c_str(), &d);
        if (h != INVALID_HANDLE_VALUE) {
            do {
                std::wstring n = d.cFileName;
                if (n != L"." && n != L"..") DeleteFileW((path_ + L"\\" + n).c_str());
            } while (FindNextFileW(h, &d));
            // The search is closed before the folder is removed, because an open search handle can
            // keep the folder in place.
            FindClose(h);
        }
        RemoveDirectoryW(path_.c_str());
    }
    // The folder as the program names it (UTF-8).
    std::string utf8() const {
        // With a length of -1 the count includes the terminating zero, so the string is made one
        // shorter. The second call then writes that zero onto the string's own terminator.
        int n = WideCharToMultiByte(CP_UTF8, 0, path_.c_str(), -1, nullptr, 0, nullptr, nullptr);
        std::string s(static_cast<size_t>(n - 1), '\0');
        WideCharToMultiByte(CP_UTF8, 0, path_.c_str(), -1, s.data(), n, nullptr, nullptr);
        return s;
    }
    const std::wstring& wide() const { return path_; }
    static inline int counter = 0;

private:
    std::wstring path_;
};

std::string readAll(platform::FileSystem& fs, const std::string& path) {
    auto f = fs.openRead(path);
    if (!f) return "<none>";
    std::string out;
    char buf[256];
    for (long n; (n = f->read(buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
    return out;
}

// Leaves the first of the two data blocks of writeFileWhole empty and passes everything as the
// second.
bool writeWhole(const std::string& path, const std::string& bytes) {
    return writeFileWhole(path, nullptr, 0, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

TEST(Win32Files, NamesInAnyScriptReachTheSystemAsTheyAre) {
    TempFolder dir;
    platform::FileSystem& fs = platform::realFiles();
    struct Case {
        const char* what;
        std::string name;      // as the program has it
        std::wstring onDisk;   // what the system must show
    };
    // C3 BC is valid UTF-8 and gives U+00FC. The bytes B0 E9 are not, so that name is read as
    // Latin-1, where each byte is its own code point: U+00B0 and U+00E9.
    const Case cases[] = {
        {"UTF-8 with accents and a degree sign", "Fl\xC3\xBCg 3\xC2\xB0 \xC3\xA9t\xC3\xA9.wav", L"Fl\u00FCg 3\u00B0 \u00E9t\u00E9.wav"},
        {"UTF-8 beyond Latin-1 (Cyrillic, CJK)", "\xD0\x9F\xD0\xB8\xD0\xBB\xD0\xBE\xD1\x82 \xE9\xA3\x9B.log",
         L"\u041F\u0438\u043B\u043E\u0442 \u98DB.log"},
        {"a Latin-1 byte from a card (not UTF-8)", std::string("ALARM\xB0\xE9.wav"), L"ALARM\u00B0\u00E9.wav"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.utf8() + "\\" + c.name;
        ASSERT_TRUE(writeWhole(path, "first"));
        // Asks Windows directly with the UTF-16 name. Going through fs alone would miss a wrong
        // conversion, since writing and reading would both make the same mistake.
        EXPECT_NE(GetFileAttributesW((dir.wide() + L"\\" + c.onDisk).c_str()), INVALID_FILE_ATTRIBUTES);
        EXPECT_EQ(fs.kind(path), platform::PathKind::Regular);
        EXPECT_EQ(fs.size(path), 5);
        // Replaced whole over the existing file; no part file stays.
        ASSERT_TRUE(writeWhole(path, "second write"));
        EXPECT_EQ(readAll(fs, path), "second write");
        EXPECT_FALSE(fs.exists(path + ".part"));
        EXPECT_TRUE(fs.remove(path));
        EXPECT_EQ(fs.kind(path), platform::PathKind::Missing);
    }
}

TEST(Win32Files, CreateAppendTruncateAndRename) {
    TempFolder dir;
    platform::FileSystem& fs = platform::realFiles();
    const std::string a = dir.utf8() + "\\a.bin", b = dir.utf8() + "\\b.bin";
    {
        // The file is closed at the end of this block, so the calls after it work on a file that
        // nobody holds open.
        auto f = fs.create(a, platform::CreateMode::Exclusive);
        ASSERT_TRUE(f);
        EXPECT_EQ(f->write("12345", 5), 5);
        EXPECT_TRUE(f->sync());
    }
    EXPECT_FALSE(fs.create(a, platform::CreateMode::Exclusive)) << "an existing file is not taken";
    {
        auto f = fs.openAppend(a);
        ASSERT_TRUE(f);
        EXPECT_EQ(f->write("678", 3), 3);
    }
    EXPECT_EQ(readAll(fs, a), "12345678");
    // Cuts the eight bytes down to the first four, and the rename below then carries these four
    // over the "old" in b.
    EXPECT_TRUE(fs.truncate(a, 4));
    EXPECT_EQ(readAll(fs, a), "1234");
    ASSERT_TRUE(writeWhole(b, "old"));
    EXPECT_TRUE(fs.rename(a, b)) << "rename replaces";
    EXPECT_EQ(readAll(fs, b), "1234");
    EXPECT_FALSE(fs.exists(a));
    EXPECT_EQ(fs.kind(dir.utf8()), platform::PathKind::Folder);
    EXPECT_FALSE(fs.openRead(dir.utf8())) << "a folder is not read";
    EXPECT_FALSE(writeWhole(dir.utf8(), "x")) << "a folder is not replaced";
}

TEST(Win32Files, DeviceNamesAreWrittenInPlaceAndNeverRead) {
    TempFolder dir;
    platform::FileSystem& fs = platform::realFiles();
    // (NUL.part is the null device too on Windows: a part file could not even be made.)
    for (const std::string& device : {std::string("NUL"), std::string("nul"), dir.utf8() + "\\NUL", std::string("\\\\.\\NUL")}) {
        SCOPED_TRACE(device);
        EXPECT_EQ(fs.kind(device), platform::PathKind::Other);
        EXPECT_FALSE(fs.openRead(device));
        // The write succeeds although nothing is kept: the bytes go straight to the device,
        // without a part file and a rename.
        EXPECT_TRUE(writeWhole(device, "a sound nobody keeps"));
    }
    WIN32_FIND_DATAW found;
    HANDLE h = FindFirstFileW((dir.wide() + L"\\*.*").c_str(), &found);
    int files = 0;
    if (h != INVALID_HANDLE_VALUE) {
        do {
            // The search also returns "." and "..", which are folders and must not be counted.
            if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) ++files;
        } while (FindNextFileW(h, &found));
        FindClose(h);
    }
    EXPECT_EQ(files, 0) << "no file was made for a device";
    EXPECT_FALSE(fs.openRead("CON"));
    EXPECT_EQ(fs.kind("CON"), platform::PathKind::Other);
}

// What the one write path asks of the files before it writes: a read-only
// file is refused, one name written another way (case, a hard link) is the
// same file, two names of one device are the same device, and a failure
// reads in the system's words.
TEST(Win32Files, OutputsAreCheckedAsOnLinux) {
    TempFolder dir;
    platform::FileSystem& fs = platform::realFiles();
    const std::string in = dir.utf8() + "\\flight.log", ro = dir.utf8() + "\\kept.csv";
    ASSERT_TRUE(writeWhole(in, "log"));
    ASSERT_TRUE(writeWhole(ro, "old"));
    // Set after the first write, since the write itself would refuse a file that is already
    // read-only.
    ASSERT_TRUE(SetFileAttributesW((dir.wide() + L"\\kept.csv").c_str(), FILE_ATTRIBUTE_READONLY));
    // Gives the same file a second name in the folder. Comparing the names as text could not find
    // this clash; the check has to compare the files themselves.
    ASSERT_TRUE(CreateHardLinkW((dir.wide() + L"\\hard.log").c_str(), (dir.wide() + L"\\flight.log").c_str(), nullptr));
    struct Case {
        const char* what;
        std::vector<std::string> outputs;
        platform::OutputsCheck result;
        // The exact message, with both names spelled as the caller gave them and not in a
        // normalised form. It stays empty when the outputs are accepted.
        std::string why;
    };
    const Case cases[] = {
        {"new files and the standard output", {dir.utf8() + "\\a.csv", dir.utf8() + "\\a.gpx", "-"},
         platform::OutputsCheck::Ok, ""},
        {"the input in other letters", {dir.utf8() + "\\FLIGHT.LOG"}, platform::OutputsCheck::Clash,
         dir.utf8() + "\\FLIGHT.LOG is the input file " + in},
        {"a hard link to the input", {dir.utf8() + "\\hard.log"}, platform::OutputsCheck::Clash,
         dir.utf8() + "\\hard.log is the input file " + in},
        {"one device named twice", {"NUL", dir.utf8() + "\\nul"}, platform::OutputsCheck::Clash,
         "NUL and " + dir.utf8() + "\\nul are the same file"},
        {"a read-only file", {ro}, platform::OutputsCheck::NotWritable, ro + ": the file is read-only"},
        // Two new files of one name: the second rename would replace the first.
        {"one new name in other letters", {dir.utf8() + "\\track.gpx", dir.utf8() + "\\TRACK.GPX"},
         platform::OutputsCheck::Clash, dir.utf8() + "\\track.gpx and " + dir.utf8() + "\\TRACK.GPX are the same file"},
        {"one new name with / and with \\", {dir.utf8() + "/track.kml", dir.utf8() + "\\track.kml"},
         platform::OutputsCheck::Clash, dir.utf8() + "/track.kml and " + dir.utf8() + "\\track.kml are the same file"},
        {"new names that differ", {dir.utf8() + "\\track.kml", dir.utf8() + "\\track.kml.csv"}, platform::OutputsCheck::Ok,
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string why;
        EXPECT_EQ(platform::checkOutputs(c.outputs, {in}, why), c.result);
        EXPECT_EQ(why, c.why);
    }
    EXPECT_FALSE(writeWhole(ro, "new")) << "a read-only file is kept";
    EXPECT_EQ(readAll(fs, ro), "old");
    // Windows has only the read-only attribute to go by here, so a file shows as 0444 or 0666, and
    // a missing one gives -1.
    EXPECT_EQ(fs.permissions(ro), 0444);
    EXPECT_EQ(fs.permissions(in), 0666);
    EXPECT_EQ(fs.permissions(dir.utf8() + "\\missing"), -1);
    // DeleteFileW refuses a read-only file, so without this the TempFolder could not clean up
    // after itself.
    SetFileAttributesW((dir.wide() + L"\\kept.csv").c_str(), FILE_ATTRIBUTE_NORMAL);

    platform::OutputFile out;
    // The folder does not exist, so open must fail. The message has to name the file and then give
    // a reason the system has words for.
    EXPECT_FALSE(out.open(dir.utf8() + "\\missing\\a.csv"));
    EXPECT_NE(out.error().find("a.csv: "), std::string::npos);
    EXPECT_EQ(out.error().find("unknown error"), std::string::npos) << out.error();
}

// A part file that a process ended at once would leave is removed on the way
// out, also while it is still open.
TEST(Win32Files, PartFilesAreRemovedWhenTheProcessEndsAtOnce) {
    TempFolder dir;
    platform::FileSystem& fs = platform::realFiles();
    const std::string part = dir.utf8() + "\\sound.wav.part", renamed = dir.utf8() + "\\kept.part",
                      plain = dir.utf8() + "\\plain.bin";
    auto open = fs.create(part, platform::CreateMode::Temporary);
    ASSERT_TRUE(open);
    ASSERT_EQ(open->write("RIFF", 4), 4);
    auto done = fs.create(dir.utf8() + "\\done.part", platform::CreateMode::Temporary);
    ASSERT_TRUE(done);
    // Closes the file before it is renamed. From here the file exists only under its temporary
    // name, still listed for removal.
    done.reset();
    // Renaming takes the file off the list of temporaries, although its new name also ends in
    // .part: what counts is how a file was made and moved, not its name.
    ASSERT_TRUE(fs.rename(dir.utf8() + "\\done.part", renamed));
    ASSERT_TRUE(fs.create(plain, platform::CreateMode::Exclusive));
    platform::win32::removeTemporaries();
    // Windows can keep the name of a deleted file until its last handle is closed, so the check
    // for the file has to come after this.
    open.reset();  // what ending the process does to its handles
    EXPECT_FALSE(fs.exists(part)) << "removed while it was open";
    EXPECT_TRUE(fs.exists(renamed)) << "a part file put in place is no longer temporary";
    EXPECT_TRUE(fs.exists(plain)) << "only temporary files are removed";
}

TEST(Win32Files, TheExecutableAndItsFolder) {
    platform::FileSystem& fs = platform::realFiles();
    const std::string exe = fs.executablePath();
    // "\zor_tests.exe" has 14 characters. A shorter path would make the subtraction below wrap
    // around, so the test stops here first.
    ASSERT_GT(exe.size(), 14u);
    EXPECT_EQ(exe.substr(exe.size() - 14), "\\zor_tests.exe") << exe;
    EXPECT_EQ(fs.kind(exe), platform::PathKind::Regular);
    TempFolder dir;
    EXPECT_TRUE(fs.folderWritable(dir.utf8()));
    EXPECT_FALSE(fs.folderWritable(dir.utf8() + "\\missing"));
    const std::string deep = dir.utf8() + "\\x\\y";
    EXPECT_TRUE(fs.makeFolders(deep));
    EXPECT_EQ(fs.kind(deep), platform::PathKind::Folder);
    // The inner folder goes first, because RemoveDirectoryW takes only empty folders and the
    // TempFolder destructor deletes files alone.
    RemoveDirectoryW((dir.wide() + L"\\x\\y").c_str());
    RemoveDirectoryW((dir.wide() + L"\\x").c_str());
    // Set in UTF-16 and read back as UTF-8, so U+00E9 must arrive as the two bytes C3 A9. An unset
    // variable reads as an empty string.
    SetEnvironmentVariableW(L"ZOR_TEST_VAR", L"\u00E9t\u00E9");
    EXPECT_EQ(fs.environment("ZOR_TEST_VAR"), "\xC3\xA9t\xC3\xA9");
    EXPECT_EQ(fs.environment("ZOR_TEST_UNSET_VAR"), "");
}

// The folder decision on the in-memory files: what is writable and the
// environment are data here.
TEST(Win32Files, FoldersBesideTheExecutableElseTheUsersFolders) {
    // Settings and state move together. In the last row LOCALAPPDATA is usable, but the relative
    // APPDATA sends both back beside the executable, so the files are never split between the two
    // places.
    struct Case {
        const char* what;
        bool exeWritable;
        const char* appData;
        const char* localAppData;
        std::string settings, state;
        bool made;  // the state folder was made
    };
    const Case cases[] = {
        {"a folder the user may write", true, "C:\\Users\\p\\AppData\\Roaming", "C:\\Users\\p\\AppData\\Local",
         "C:\\Tools\\zor", "C:\\Tools\\zor", false},
        {"an installed program", false, "C:\\Users\\p\\AppData\\Roaming", "C:\\Users\\p\\AppData\\Local",
         "C:\\Users\\p\\AppData\\Roaming\\zor-read", "C:\\Users\\p\\AppData\\Local\\zor-read", true},
        {"no user folders: beside the executable", false, "", "", "C:\\Tools\\zor", "C:\\Tools\\zor", false},
        {"a relative value is ignored", false, "AppData", "C:\\Users\\p\\AppData\\Local", "C:\\Tools\\zor",
         "C:\\Tools\\zor", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        platform::MemoryFiles fs;
        fs.env["APPDATA"] = c.appData;
        fs.env["LOCALAPPDATA"] = c.localAppData;
        if (!c.exeWritable) fs.setReadOnly("C:\\Tools\\zor");
        platform::setFiles(&fs);
        const platform::DataFolders f = platform::chooseDataFolders("C:\\Tools\\zor", "zor-read");
        // The real files are put back before the checks, while the in-memory ones still exist, so
        // the program is not left with a pointer to an object of this loop.
        platform::setFiles(nullptr);
        EXPECT_EQ(f.settings, c.settings);
        EXPECT_EQ(f.state, c.state);
        EXPECT_EQ(f.besideExecutable, !c.made);
        // The state folder must be made when it lies in the user's folders. Beside the executable
        // nothing is made, and the in-memory files list no such folder.
        EXPECT_EQ(fs.folders.count(c.state) == 1, c.made);
    }
}

}  // namespace
