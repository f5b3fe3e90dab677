// SPDX-License-Identifier: GPL-3.0-or-later
// Item download (.wav files through the save dialog, the job's results) and
// the sound upload to FileCopy.bin, on the simulated unit and in-memory files.
#include "ui/job_dialogs.h"
#include "jobs/job_result.h"
#include "link_viewer_support.h"

#include "ui/sound_upload.h"

#include <cstring>

namespace {

using Bytes = std::vector<uint8_t>;

// char may be signed, so each byte goes through uint8_t first, or 0x80 and above would fill the
// higher bits with ones. The top byte is widened to 32 bits before its shift so that it cannot run
// into the sign bit of an int.
uint32_t le32(const std::string& s, size_t at) {
    return static_cast<uint8_t>(s[at]) | static_cast<uint8_t>(s[at + 1]) << 8 |
           static_cast<uint8_t>(s[at + 2]) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(s[at + 3])) << 24;
}
uint16_t le16(const std::string& s, size_t at) {
    return static_cast<uint16_t>(static_cast<uint8_t>(s[at]) | static_cast<uint8_t>(s[at + 1]) << 8);
}

const vantrel::CatalogueEntry& demoSound(size_t i) { return vantrel::demoCard().content.areas[CAT_SOUND].current[i]; }

// The expected file: the 44-byte header for this length, then the item's bytes unchanged.
std::string wavOf(const Bytes& item) {
    uint8_t h[WAV_HEADER_SIZE];
    buildWavHeader(h, static_cast<uint32_t>(item.size()));
    return std::string(reinterpret_cast<char*>(h), WAV_HEADER_SIZE) + std::string(item.begin(), item.end());
}

TEST(WavHeader, FieldsForEachLength) {
    struct Case {
        uint32_t len, riff, data;
    };
    // The RIFF size is the data length plus 36, the 44 header bytes less the 8 of "RIFF" and the
    // size itself. An odd length gets no padding: 1001 gives 1037. The last length is near the top
    // of 32 bits, where adding 36 still does not wrap.
    for (const Case& c : {Case{0, 36, 0}, Case{1000, 1036, 1000}, Case{1001, 1037, 1001}, Case{0xFFFFFFD0u, 0xFFFFFFF4u, 0xFFFFFFD0u}}) {
        uint8_t raw[WAV_HEADER_SIZE];
        buildWavHeader(raw, c.len);
        std::string h(reinterpret_cast<char*>(raw), WAV_HEADER_SIZE);
        EXPECT_EQ(h.substr(0, 4), "RIFF");
        EXPECT_EQ(le32(h, 4), c.riff) << c.len;
        EXPECT_EQ(h.substr(8, 8), "WAVEfmt ");
        EXPECT_EQ(le32(h, 16), 16u);
        EXPECT_EQ(le16(h, 20), 1);       // PCM
        EXPECT_EQ(le16(h, 22), 1);       // mono
        EXPECT_EQ(le32(h, 24), 16000u);  // samples per second
        // One channel of one byte per sample, so bytes per second equal samples per second and the
        // block size below is 1.
        EXPECT_EQ(le32(h, 28), 16000u);  // bytes per second
        EXPECT_EQ(le16(h, 32), 1);
        EXPECT_EQ(le16(h, 34), 8);
        EXPECT_EQ(h.substr(36, 4), "data");
        EXPECT_EQ(le32(h, 40), c.data) << c.len;
    }
}

class Download : public LinkViewerFixture {
protected:
    // A card whose Sound list holds these items (names and bytes).
    void soundCard(const std::vector<std::pair<std::string, Bytes>>& items) {
        vantrel::CardContent content = vantrel::demoCard().content;
        auto& area = content.areas[CAT_SOUND];
        area.current.clear();
        area.stale.clear();
        for (const auto& [name, bytes] : items) {
            vantrel::CatalogueEntry e;
            e.name = name;
            e.bytes = bytes;
            area.current.push_back(e);
        }
        vantrel::CardImage image;
        std::string why;
        // An ASSERT in a helper leaves only the helper. The failure is recorded, but the calling
        // test goes on with the card it had before.
        ASSERT_TRUE(vantrel::layOutCard(content, image, why)) << why;
        card = content;
        useCard(image);
    }
    // What the window does: the save dialog for a sound, then the job with the chosen path.
    int32_t download(int32_t category, int32_t entry) {
        // The path is asked for before the job runs and handed over in the request. An answer has
        // to be queued with saveAnswer() beforehand; without one the dialog counts as cancelled.
        testJob().request.path = askDownloadPath(testSettings(), testStore(), category, entry);
        return runBody(TaskDownload, category, entry);
    }
    int countPrefix(const std::string& prefix) {
        int n = 0;
        // rfind() with position 0 looks at the start of the line only. The lines pile up during a
        // test, so callers that loop compare counts before and after.
        for (const auto& l : debugLines()) n += l.rfind(prefix, 0) == 0;
        return n;
    }
    vantrel::CardContent card;
};

TEST_F(Download, SoundsAreSavedAsWavFiles) {
    // The job finds its items through the catalogue read from the card, so an update has to come
    // before any download.
    update();
    const auto& sounds = vantrel::demoCard().content.areas[CAT_SOUND].current;
    for (size_t i = 0; i < sounds.size(); ++i) {
        // Each in a folder of its own: the next dialog opens in the last one's.
        const std::string path = "/data/" + std::to_string(i) + "/" + std::to_string(i) + ".wav";
        prompter.saveAnswer(path);
        EXPECT_EQ(download(CAT_SOUND, static_cast<int32_t>(i)), 0) << i;
        EXPECT_EQ(fs.get(path), wavOf(sounds[i].bytes)) << sounds[i].name;
        // The data goes to a temporary name first and is renamed when complete, so nothing may be
        // left under that name.
        EXPECT_FALSE(fs.has(path + ".part"));
        ASSERT_EQ(prompter.dialogs.size(), i + 1);
        const platform::FileDialog& dlg = prompter.dialogs[i];
        EXPECT_EQ(dlg.initialName, sounds[i].name + ".wav");
        EXPECT_EQ(dlg.filter, "Wav Files (*.wav)|*.wav|All Files (*.*)|*.*||");
        EXPECT_EQ(dlg.defaultExtension, "wav");
        EXPECT_TRUE(dlg.promptOverwrite);
        // The first dialog has no folder to suggest. The second must open in /data/0, where the
        // first file was saved.
        EXPECT_EQ(dlg.initialFolder, i == 0 ? std::string() : "/data/" + std::to_string(i - 1));
        EXPECT_EQ(countPrefix("Downloaded item stored to file: " + path), 1);
    }
    EXPECT_EQ(countPrefix("TaskDownload1"), static_cast<int>(sounds.size()));
    EXPECT_EQ(window.status, "Download");
    EXPECT_TRUE(prompter.boxesSeen().empty());
}

TEST_F(Download, DefaultNames) {
    soundCard({{"LOW_BATTERY1", {1, 2, 3}}, {"ALERT.WAV", {}}, {"../A/B:C\\D", {4}}, {"X", Bytes(1000, 0x80)}});
    update();
    EXPECT_EQ(wavDefaultName(*app.store, 0, CAT_SOUND), "LOW_BATTERY1.wav");  // 12 characters, 16 with ".wav"
    // The extension is added even to a name that already ends in it.
    EXPECT_EQ(wavDefaultName(*app.store, 1, CAT_SOUND), "ALERT.WAV.wav");
    // Slash, colon and backslash each become an underscore while the dots stay, so a name from the
    // card cannot lead out of the chosen folder.
    EXPECT_EQ(wavDefaultName(*app.store, 2, CAT_SOUND), ".._A_B_C_D.wav");   // names a file, never a folder
    // A new store has no catalogue yet. The update after this check fills it again for the
    // downloads below.
    app.store = std::make_unique<zor::CardStore>();
    EXPECT_EQ(wavDefaultName(*app.store, 0, CAT_SOUND), ".wav");  // the Sound area has no buffer
    update();
    // The empty item and the one of 1000 bytes, through the job.
    prompter.saveAnswer("/data/empty.wav");
    prompter.saveAnswer("/data/x.wav");
    EXPECT_EQ(download(CAT_SOUND, 1), 0);
    EXPECT_EQ(download(CAT_SOUND, 3), 0);
    std::string empty = fs.get("/data/empty.wav"), x = fs.get("/data/x.wav");
    // An empty item still gives a valid file, made of the header alone.
    ASSERT_EQ(empty.size(), 44u);
    EXPECT_EQ(le32(empty, 4), 36u);
    EXPECT_EQ(le32(empty, 40), 0u);
    ASSERT_EQ(x.size(), 1044u);
    EXPECT_EQ(le32(x, 4), 1036u);
    EXPECT_EQ(le32(x, 40), 1000u);
    EXPECT_EQ(x.substr(44), std::string(1000, '\x80'));
}

TEST_F(Download, SavesThatFailLeaveNothingUnderTheChosenName) {
    update();
    const std::string item = wavOf(demoSound(0).bytes);
    using Files = platform::MemoryFiles;
    struct Case {
        const char* what;
        // Runs on files made for the case, before the download, to set up the obstacle and any
        // file that is already there.
        std::function<void(Files&)> arrange;
        bool cancel;
        int32_t result;
        std::string left;  // what is under /data/out.wav afterwards ("" nothing)
        const char* box;
    };
    const Case cases[] = {
        {"written", [](Files&) {}, false, 0, item, nullptr},
        {"cancelled", [](Files&) {}, true, 0, "", nullptr},
        {"folder read-only", [](Files& f) { f.setReadOnly("/data/"); }, false,
         zor::toInt(zor::JobResult::FileNotWritten), "", "Unable to write file /data/out.wav: Read-only file system"},
        {"disk full halfway, the old file kept", [](Files& f) { f.put("/data/out.wav", "old"); f.setWriteBudget(500); },
         false, zor::toInt(zor::JobResult::FileNotWritten), "old",
         "Unable to write file /data/out.wav: No space left on device"},
        {"the temporary name is taken", [](Files& f) { f.put("/data/out.wav.part", "mine"); }, false, 0, item, nullptr},
        {"written whole, but the rename onto the old file refused",
         [](Files& f) {
             f.put("/data/out.wav", "old");
             f.refuseRenameOnto("/data/out.wav");
         },
         false, zor::toInt(zor::JobResult::FileNotWritten), "old",
         "Unable to write file /data/out.wav: Operation not permitted"},
    };
    for (const Case& c : cases) {
        Files files;
        platform::setFiles(&files);
        c.arrange(files);
        prompter.boxes.clear();
        prompter.saveAnswer(c.cancel ? "" : "/data/out.wav");
        // Earlier cases have logged this line too, so only the difference counts.
        int before = countPrefix("Downloaded item stored to file:");
        EXPECT_EQ(download(CAT_SOUND, 0), c.result) << c.what;
        // The local files go away at the end of the round, so the fixture's are put back here. The
        // checks below ask the local object directly.
        platform::setFiles(&fs);
        EXPECT_EQ(files.get("/data/out.wav"), c.left) << c.what;
        // A cancelled dialog also gives result 0, so the result alone does not prove a stored
        // file. The log line must appear only when one was written.
        EXPECT_EQ(countPrefix("Downloaded item stored to file:") - before, c.result == 0 && !c.cancel ? 1 : 0)
            << c.what;
        EXPECT_EQ(files.get("/data/out.wav.part"), std::string(c.what) == "the temporary name is taken" ? "mine" : "")
            << c.what;
        // With .part taken, another temporary name has to be used, and that one must not stay
        // behind either.
        EXPECT_FALSE(files.has("/data/out.wav.part1")) << c.what;
        auto boxes = prompter.boxesSeen();
        if (c.box) {
            // ASSERT and not EXPECT, because the next lines read the first box.
            ASSERT_EQ(boxes.size(), 1u) << c.what;
            EXPECT_EQ(boxes[0].text, c.box);
            EXPECT_EQ(boxes[0].caption, "Error");
            EXPECT_EQ(boxes[0].icon, platform::Icon::Error);
        } else {
            EXPECT_TRUE(boxes.empty()) << c.what;
        }
    }
}

TEST_F(Download, ResultsOfTheJob) {
    struct Case {
        const char* what;
        // Once a case has updated, the catalogue stays loaded for those after it, so the case
        // without an update has to stay first.
        bool updated;
        int32_t category, entry, result;
    };
    const uint32_t sounds = static_cast<uint32_t>(vantrel::demoCard().content.areas[CAT_SOUND].current.size());
    const Case cases[] = {
        {"before any update", false, CAT_SOUND, 0, 3},
        {"no line selected", true, CAT_SOUND, -1, 3},
        {"index beyond the catalogue", true, CAT_SOUND, static_cast<int32_t>(sounds), 3},
        {"category 5", true, 5, 0, 2},
        {"category -1", true, -1, 0, 2},
        {"a Profile item: read, then dropped", true, CAT_PROFILE, 0, 0},
        {"a Config item: read, then dropped", true, CAT_CONFIG, 2, 0},
    };
    for (const Case& c : cases) {
        if (c.updated) update();
        // Reading an item means sending commands to the unit, so the number of serial writes shows
        // whether the job got as far as the card.
        size_t writes = serial().writes.size();
        EXPECT_EQ(download(c.category, c.entry), c.result) << c.what;
        // Holds for the Sound rows as well: with no such entry in the catalogue, no file name is
        // asked for.
        EXPECT_TRUE(prompter.dialogs.empty()) << c.what;
        EXPECT_EQ(serial().writes.size() > writes, c.result == 0) << c.what;  // the item was read
    }
    EXPECT_TRUE(prompter.boxesSeen().empty());
    EXPECT_TRUE(sentLines().empty());
}

TEST_F(Download, AnItemThatCannotBeHeldEndsTheJob) {
    update();
    // More than the job may allocate: no file, a non-zero result.
    app.itemBufferLimit = demoSound(0).length() - 1;
    prompter.saveAnswer("/data/big.wav");
    EXPECT_EQ(download(CAT_SOUND, 0), zor::toInt(zor::JobResult::NoMemory));
    EXPECT_FALSE(fs.has("/data/big.wav"));
    EXPECT_EQ(countPrefix("TaskDownload: no memory for"), 1);
    // The limit is lifted again so that the next part fails for its own reason.
    app.itemBufferLimit = UINT64_MAX;

    // A damaged length of 4 GiB - 1: the item cannot lie on the card.
    vantrel::CardContent content = vantrel::demoCard().content;
    vantrel::CardImage image = vantrel::demoCard().image;
    const auto& where = content.areas[CAT_SOUND].where;
    // The card holds two copies of the table, and the damage has to go into the active one, since
    // that is what the update reads. The getLenFAT() check below confirms that it arrived.
    uint32_t fatSect = content.areas[CAT_SOUND].activeFat == 2 ? where.fatSect2 : where.fatSect1;
    std::memset(&image.sectors[fatSect * vantrel::CARD_SECTOR_SIZE + 8], 0xFF, 4);  // entry 0's length
    useCard(image);
    update();
    EXPECT_EQ(getLenFAT(testCard().fatArea[CAT_SOUND], 0), 0xFFFFFFFFu);
    // With a limit of 1 MiB the claimed length is refused before any buffer is made. Without a
    // limit the job goes on to the reading and fails there, hence the two different results for
    // the same entry.
    app.itemBufferLimit = 1u << 20;
    prompter.saveAnswer("/data/big.wav");
    EXPECT_EQ(download(CAT_SOUND, 0), zor::toInt(zor::JobResult::NoMemory));
    app.itemBufferLimit = UINT64_MAX;
    // The dialog of the download before has used up its answer, so another is queued.
    prompter.saveAnswer("/data/big.wav");
    EXPECT_EQ(download(CAT_SOUND, 0), zor::toInt(zor::JobResult::ItemNotRead));
    EXPECT_FALSE(fs.has("/data/big.wav"));
}

// ---- the sound upload ----

class Upload : public ProcessFixture {
protected:
    const std::string copy = platform::nativePath("/opt/zor/FileCopy.bin");
    // The queued answer stands for the file picked in the open dialog. Calling saveSoundFile()
    // without one acts as a cancelled dialog.
    void upload(const std::string& path) {
        prompter.openAnswer(path);
        saveSoundFile(testSettings());
    }
    // Checks that each box is an error box and returns the texts in the order shown. Boxes add up
    // until prompter.boxes is cleared.
    std::vector<std::string> boxTexts() {
        std::vector<std::string> t;
        for (const auto& b : prompter.boxesSeen()) {
            EXPECT_EQ(b.caption, "Error");
            EXPECT_EQ(b.icon, platform::Icon::Error);
            t.push_back(b.text);
        }
        return t;
    }
};

TEST_F(Upload, FilesAreAppendedWhole) {
    const std::string k(1000, 'k');
    fs.put("/in/empty", "");
    fs.put("/in/k", k);
    // The limit is 1,000,000 bytes for one file, not for FileCopy.bin as a whole; the files on
    // either side of it are tried below.
    fs.put("/in/max", std::string(1000000, 'm'));
    fs.put("/in/over", std::string(1000001, 'o'));

    upload("/in/empty");  // creates an empty FileCopy.bin
    EXPECT_TRUE(fs.has(copy));
    EXPECT_EQ(fs.get(copy), "");
    upload("/in/k");
    upload("/in/k");
    EXPECT_EQ(fs.get(copy), k + k);
    upload("/in/over");
    // A file over the limit is refused whole, so the two copies of 1000 bytes are all there is.
    EXPECT_EQ(fs.get(copy).size(), 2000u);
    upload("/in/max");  // exactly the limit is taken
    // The 2000 bytes already there plus the 1,000,000 just added.
    EXPECT_EQ(fs.get(copy).size(), 1002000u);
    upload("/in/missing");
    // One box for the file that is too long and one for the missing file; the file of exactly the
    // limit brings none.
    EXPECT_EQ(boxTexts(), (std::vector<std::string>{"File too long", "Unable open file"}));

    prompter.boxes.clear();
    saveSoundFile(testSettings());  // the dialog cancelled: nothing at all
    EXPECT_TRUE(prompter.boxesSeen().empty());
    EXPECT_EQ(fs.get(copy).size(), 1002000u);
    EXPECT_EQ(prompter.dialogs.back().filter, "");
    EXPECT_EQ(prompter.dialogs.back().initialName, "");
}

TEST_F(Upload, ACopyThatCannotBeWrittenIsReportedAndTakenBack) {
    using Files = platform::MemoryFiles;
    struct Case {
        const char* what;
        std::function<void(Files&)> arrange;
        std::string after;  // FileCopy.bin afterwards; "-" absent
        const char* why;    // the reason the box gives after the path
    };
    // The budget of 300 runs out inside the 1000 bytes being added. What was written must be taken
    // back: a file that did not exist is removed, and one that did returns to its old content.
    const Case cases[] = {
        {"nothing may be made there, no file", [this](Files& f) { f.setReadOnly(copy); }, "-", "Read-only file system"},
        {"disk full halfway, no file before", [](Files& f) { f.setWriteBudget(300); }, "-",
         "No space left on device"},
        {"disk full halfway, a file before", [this](Files& f) { f.put(copy, "earlier"); f.setWriteBudget(300); },
         "earlier", "No space left on device"},
    };
    for (const Case& c : cases) {
        Files files;
        // Stored before arrange() sets a write budget, so that the input file does not use it up.
        files.put("/in/k", std::string(1000, 'k'));
        c.arrange(files);
        platform::setFiles(&files);
        prompter.boxes.clear();
        upload("/in/k");
        platform::setFiles(&fs);
        // The box names the file and says why.
        EXPECT_EQ(boxTexts(), (std::vector<std::string>{"Unable to write " + copy + ": " + c.why})) << c.what;
        // The absent file is asked for with has(), because get() gives an empty string for a
        // missing file and an empty one alike.
        if (c.after == "-")
            EXPECT_FALSE(files.has(copy)) << c.what;
        else
            EXPECT_EQ(files.get(copy), c.after) << c.what;
    }
}

// A file that gives fewer bytes than its size says.
class ShortFiles : public platform::MemoryFiles {
public:
    std::unique_ptr<platform::File> openRead(const std::string& path) override {
        auto f = MemoryFiles::openRead(path);
        // A file that cannot be opened is passed on as it is; there is nothing to wrap.
        if (!f) return f;
        struct Short : platform::File {
            std::unique_ptr<platform::File> f;
            bool done = false;
            long read(void* buf, size_t count) override {
                // The first read gives at most 10 bytes and the next ones 0, the end of the file,
                // while size() still reports the full length. For the 100-byte file of the test
                // below, 90 bytes never come.
                if (done) return 0;
                done = true;
                return f->read(buf, count < 10 ? count : 10);
            }
            long write(const void*, size_t) override { return -1; }
            int64_t size() override { return f->size(); }
            bool sync() override { return true; }
        };
        auto s = std::make_unique<Short>();
        s->f = std::move(f);
        return s;
    }
};

TEST_F(Upload, AShortReadIsAnError) {
    ShortFiles shortFs;
    shortFs.put("/in/k", std::string(100, 'k'));
    platform::setFiles(&shortFs);
    upload("/in/k");
    platform::setFiles(&fs);
    EXPECT_EQ(boxTexts(), (std::vector<std::string>{"File read error"}));
    // The shortfall is noticed before anything is added, so FileCopy.bin is not even created.
    EXPECT_FALSE(shortFs.has(copy));
}

TEST_F(Upload, FileCopyGoesIntoTheWholeFolderOfTheProgram) {
    // A program deeper than the 259 characters that the settings file takes
    // of its name: FileCopy.bin still goes beside it, never into a parent
    // folder, and a folder of 498 characters or more is refused.
    fs.put("/in/k", "kkk");
    struct Case {
        size_t folderLength;
        bool written;
    };
    const Case cases[] = {{250, true}, {260, true}, {300, true}, {497, true}, {498, false}, {600, false}};
    for (const Case& c : cases) {
        // The loop puts a slash at every 50th character, so the path is made of short folder names
        // and has many parents into which a cut-off name could fall.
        std::string folder = "/d";
        while (folder.size() < c.folderLength) folder += folder.size() % 50 == 49 ? '/' : 'x';
        folder.resize(c.folderLength);
        // Lengths that are a multiple of 50, such as 250 and 300, end on a slash. It is replaced
        // and not removed, to keep the length exact.
        if (folder.back() == '/') folder.back() = 'y';
        fs.exePath = platform::nativePath(folder + "/ZOR_Read");
        FreshContext fresh;  // its settings find the folders anew for the new place
        prompter.boxes.clear();
        upload("/in/k");
        const std::string where = platform::nativePath(folder + "/FileCopy.bin");
        EXPECT_EQ(fs.has(where), c.written) << c.folderLength;
        EXPECT_EQ(boxTexts(), c.written ? std::vector<std::string>{}
                                        : std::vector<std::string>{
                                              "Unable to write FileCopy.bin: the name of the program's folder is too long"})
            << c.folderLength;
        // Rebuilds the wrong target: the program's path cut to 259 characters, then up to its last
        // separator. A folder of 260 characters would be cut inside its last name, and the copy
        // would land one folder higher.
        const std::string cut = fs.exePath.substr(0, 259);
        const std::string parentCopy = cut.substr(0, cut.rfind(platform::PATH_SEPARATOR)) + platform::PATH_SEPARATOR + "FileCopy.bin";
        // With a folder of 250 characters, /ZOR_Read brings the path to exactly 259. Nothing is
        // cut, both names are the same, and the file is rightly there.
        if (parentCopy != where) {
            EXPECT_FALSE(fs.has(parentCopy)) << c.folderLength;
        }
        fs.remove(where);
    }
}

}  // namespace
