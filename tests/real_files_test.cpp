// SPDX-License-Identifier: GPL-3.0-or-later
// The real file system on what is not a plain file: symbolic links, FIFOs,
// devices and folders, in a folder of the test's own under /tmp. Nothing here
// may wait for a FIFO's other end.
#include "jobs/settings.h"
#include "ui/sound_upload.h"
#include "platform/files.h"
#include "store/download.h"
#include "test_support.h"

#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fsys = std::filesystem;

class RealFiles : public ProcessFixture {
protected:
    void SetUp() override {
        ProcessFixture::SetUp();
        char tmpl[] = "/tmp/zor-real-files-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        platform::setFiles(&platform::realFiles());
    }
    void TearDown() override {
        platform::setFiles(&fs);
        std::error_code ec;
        fsys::remove_all(dir, ec);
        ProcessFixture::TearDown();
    }
    std::string at(const std::string& name) const { return dir + "/" + name; }
    static void put(const std::string& path, const std::string& bytes) {
        FILE* f = fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
    }
    static std::string get(const std::string& path) {
        std::string out;
        if (FILE* f = fopen(path.c_str(), "rb")) {
            char buf[4096];
            size_t n;
            while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
            fclose(f);
        }
        return out;
    }
    static mode_t typeOf(const std::string& path) {
        struct stat st;
        return lstat(path.c_str(), &st) == 0 ? (st.st_mode & S_IFMT) : 0;
    }
    std::vector<std::string> partFiles() const {
        std::vector<std::string> parts;
        for (const auto& e : fsys::directory_iterator(dir))
            if (e.path().filename().string().find(".part") != std::string::npos) parts.push_back(e.path());
        return parts;
    }
    std::string dir;
};

TEST_F(RealFiles, ASaveFollowsLinksAndNeverReplacesWhatIsNotAPlainFile) {
    const std::string wav = "RIFF....WAVEfmt new contents";
    struct Case {
        const char* what;
        std::function<void(const std::string&)> arrange;  // makes "out" (and what it leads to)
        bool written;
        mode_t outType;       // what "out" is afterwards
        std::string landsIn;  // the file that holds the contents afterwards ("" none)
    };
    int reader = -1, writer = -1;
    const std::string target = at("target.wav");
    const Case cases[] = {
        {"nothing there", [](const std::string&) {}, true, S_IFREG, "out"},
        {"a plain file", [&](const std::string& p) { put(p, "old"); }, true, S_IFREG, "out"},
        {"a link to a plain file", [&](const std::string& p) { put(target, "old"); symlink(target.c_str(), p.c_str()); },
         true, S_IFLNK, target},
        {"a link to nothing yet", [&](const std::string& p) { symlink("target.wav", p.c_str()); }, true, S_IFLNK, target},
        {"a link to a link", [&](const std::string& p) {
             put(target, "old");
             symlink(target.c_str(), at("hop").c_str());
             symlink("hop", p.c_str());
         },
         true, S_IFLNK, target},
        {"a FIFO with a reader", [&](const std::string& p) {
             mkfifo(p.c_str(), 0600);
             reader = open(p.c_str(), O_RDONLY | O_NONBLOCK);
         },
         true, S_IFIFO, ""},
        {"a FIFO without a reader", [&](const std::string& p) { mkfifo(p.c_str(), 0600); }, false, S_IFIFO, ""},
        {"a link to a FIFO with a reader", [&](const std::string& p) {
             mkfifo(at("fifo").c_str(), 0600);
             reader = open(at("fifo").c_str(), O_RDONLY | O_NONBLOCK);
             symlink(at("fifo").c_str(), p.c_str());
         },
         true, S_IFLNK, ""},
        // The system's own links (/dev/stdout, a shell's /dev/fd/63) may lead
        // to a pipe that has no name ("pipe:[1234]"): it is written in place.
        {"a link to a pipe through /proc/self/fd", [&](const std::string& p) {
             int ends[2];
             ASSERT_EQ(pipe2(ends, O_NONBLOCK), 0);
             reader = ends[0];
             writer = ends[1];
             symlink(("/proc/self/fd/" + std::to_string(writer)).c_str(), p.c_str());
         },
         true, S_IFLNK, ""},
        {"a folder", [&](const std::string& p) { fsys::create_directory(p); }, false, S_IFDIR, ""},
        {"a link loop", [&](const std::string& p) { symlink("out", p.c_str()); }, false, S_IFLNK, ""},
    };
    const uint8_t header[4] = {'R', 'I', 'F', 'F'};
    const std::string body = wav.substr(4);
    for (const Case& c : cases) {
        std::error_code ec;
        for (const auto& e : fsys::directory_iterator(dir)) fsys::remove_all(e.path(), ec);
        reader = writer = -1;
        const std::string out = at("out");
        c.arrange(out);
        const bool ok = writeFileWhole(out, header, 4, reinterpret_cast<const uint8_t*>(body.data()), body.size());
        EXPECT_EQ(ok, c.written) << c.what;
        EXPECT_EQ(typeOf(out), c.outType) << c.what;
        if (!c.landsIn.empty()) {
            EXPECT_EQ(get(c.landsIn == "out" ? out : c.landsIn), wav) << c.what;
        }
        if (reader >= 0) {
            char buf[256];
            ssize_t n = read(reader, buf, sizeof buf);
            EXPECT_EQ(std::string(buf, n > 0 ? static_cast<size_t>(n) : 0), wav) << c.what << ": the reader's bytes";
            close(reader);
        }
        if (writer >= 0) close(writer);
        EXPECT_TRUE(partFiles().empty()) << c.what;
    }
}

// The settings file as a link into another folder (a dotfiles checkout):
// rewritten through the link, which stays a link, with the user's lines kept.
TEST_F(RealFiles, SettingsAreWrittenThroughALink) {
    fsys::create_directory(at("dotfiles"));
    put(at("dotfiles/zor.ini"), "; mine\n[Orvane]\nUdpPort=9000\n");
    ASSERT_EQ(symlink(at("dotfiles/zor.ini").c_str(), at("ZOR_Read.ini").c_str()), 0);
    std::string why;
    EXPECT_EQ(writeProfileStrings({{"Folders", "LogOpen", "/logs"}, {"Orvane", "UdpPort", "9100"}}, at("ZOR_Read.ini"), why),
              ProfileWrite::Written)
        << why;
    EXPECT_EQ(typeOf(at("ZOR_Read.ini")), S_IFLNK);
    EXPECT_EQ(get(at("dotfiles/zor.ini")), "; mine\n[Orvane]\nUdpPort=9100\n\n[Folders]\nLogOpen=/logs\n");
    EXPECT_EQ(readProfileString("Folders", "LogOpen", "", 260, at("ZOR_Read.ini")), "/logs");
    EXPECT_TRUE(partFiles().empty());
    // A settings folder that cannot hold a file: an error that says why.
    put(at("plain"), "x");
    EXPECT_EQ(writeProfileStrings({{"Folders", "LogOpen", "/logs"}}, at("plain/ZOR_Read.ini"), why),
              ProfileWrite::NotWritten);
    EXPECT_NE(why.find(at("plain/ZOR_Read.ini")), std::string::npos) << why;
}

TEST_F(RealFiles, OnlyPlainFilesAreReadAndNothingWaits) {
    // The upload's and the settings' reads: a FIFO (no writer), a device or a
    // folder reads as a file that cannot be opened.
    put(at("plain"), "[Orvane]\nUdpPort=9100\n");
    mkfifo(at("fifo").c_str(), 0600);
    fsys::create_directory(at("folder"));
    struct Case {
        std::string path;
        bool opens;
    };
    const Case cases[] = {{at("plain"), true}, {at("fifo"), false}, {"/dev/null", false},
                          {at("folder"), false}, {at("missing"), false}};
    for (const Case& c : cases) {
        EXPECT_EQ(platform::files().openRead(c.path) != nullptr, c.opens) << c.path;
        EXPECT_EQ(readProfileInt("Orvane", "UdpPort", 8080, c.path), c.opens ? 9100 : 8080) << c.path;
        if (c.opens) continue;  // a plain file would go on to FileCopy.bin beside the test program
        prompter.openAnswer(c.path);
        prompter.boxes.clear();
        EXPECT_EQ(saveSoundFile(testSettings()), 1) << c.path;
        ASSERT_EQ(prompter.boxesSeen().size(), 1u) << c.path;
        EXPECT_EQ(prompter.boxesSeen()[0].text, "Unable open file") << c.path;
    }
}

}  // namespace
