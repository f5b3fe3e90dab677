// SPDX-License-Identifier: GPL-3.0-or-later
// The files the tool writes beside its executable (DBG.LOG, UDP.LOG,
// FileCopy.bin) and a chosen .wav, in a read-only folder and on a full disk:
// in memory (a read-only prefix, a write budget), and on real small tmpfs
// mounts where this process may mount them.
//
// What must hold: the jobs go on (decoding, sending and replaying do not stop
// for a log that cannot be written); a log entry is there whole or not at
// all; FileCopy.bin keeps what it held when a sound does not fit; a .wav is
// either complete under its name or absent, and no .part file is left.
#include "soak_support.h"

#include "jobs/job_runner.h"
#include "jobs/jobs.h"
#include "jobs/settings.h"
#include "platform/event_loop.h"
#include "platform/memory_files.h"
#include "platform/recording_launcher.h"
#include "platform/test_prompter.h"
#include "platform/virtual_clock.h"
#include "jobs/save_wav.h"
#include "store/download.h"
#include "ui/sound_upload.h"
#include "telemetry/decoder.h"
#include "telemetry/diag_log.h"
#include "telemetry/log_replay.h"
#include "telemetry/viewer_line_writer.h"
#include "telemetry/viewer_link.h"
#include "vantrel/telemetry_encoder.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/mount.h>
#include <unistd.h>

namespace soak {
namespace {

// Drives the log, sound-copy, .wav and replay writers on file systems that refuse writes or run
// out of space, and tallies whether each left a whole result or none. reference() first records
// the logs as they come out with room. filesSoak() then installs one file system after another,
// and a Stage runs the writers on it and looks at the outcome through a Place. The Place has to
// describe the file system that is installed, because the writers find their own folder while the
// checks use the Place. On each file system the stages that must fail come before the one with
// room.
constexpr uint32_t SOUND_BYTES = 20000;

// The real file system with the executable placed in another folder.
class RelocatedFiles : public platform::FileSystem {
public:
    explicit RelocatedFiles(std::string exe) : exe_(std::move(exe)) {}
    platform::FileSystem& real() { return platform::realFiles(); }
    bool exists(const std::string& p) override { return real().exists(p); }
    std::unique_ptr<platform::File> create(const std::string& p, platform::CreateMode m) override { return real().create(p, m); }
    std::unique_ptr<platform::File> openAppend(const std::string& p) override { return real().openAppend(p); }
    std::unique_ptr<platform::File> openRead(const std::string& p) override { return real().openRead(p); }
    int64_t size(const std::string& p) override { return real().size(p); }
    bool rename(const std::string& a, const std::string& b) override { return real().rename(a, b); }
    bool truncate(const std::string& p, int64_t size) override { return real().truncate(p, size); }
    bool remove(const std::string& p) override { return real().remove(p); }
    // The one answer that is not the real one. Files written beside the executable thereby land on
    // the mount under test; the program itself need not exist there.
    std::string executablePath() override { return exe_; }
    platform::PathKind kind(const std::string& p) override { return real().kind(p); }
    std::string followLinks(const std::string& p) override { return real().followLinks(p); }
    std::unique_ptr<platform::File> openInPlace(const std::string& p) override { return real().openInPlace(p); }
    std::unique_ptr<platform::File> standardOutput() override { return real().standardOutput(); }

private:
    std::string exe_;
};

// How a stage reads back what was written, on either kind of file system.
struct Place {
    std::string folder;                                   // the executable's folder
    std::string sources;                                  // a writable folder for the chosen input files
    std::function<std::string(const std::string&)> get;   // "" when missing
    std::function<bool(const std::string&)> has;
    std::function<void(const std::string&, const std::string&)> put;
};

std::vector<std::vector<uint8_t>> messages() {
    using vantrel::MessageBuilder;
    // The descriptor goes first, ahead of the data message with the same two ids, 42001 and 17.
    // The third message has other ids and no descriptor in this set.
    return {vantrel::descriptorMessage(42001, 17, 1, "Voltage", "V"),
            MessageBuilder::data(42001, 17).number(1, 2, 126, 1).number(2, 2, -340, 2).build(),
            MessageBuilder::data(43010, 3).gps(1, 47.3977, false).gps(2, -8.5456, true).build()};
}

// The writes of the two logs as a job makes them.
void writeLogs() {
    // Each call starts with a fresh viewer link and a zeroed MxMessage, because its output is
    // compared byte for byte with the reference.
    freshViewerLink();
    testFlags().saveDebugFile.store(1);
    testFlags().saveUdpFile.store(1);
    testFlags().udpEnabled.store(0);
    MxMessage s{};
    zor::ViewerLineWriter writer(sendToTestViewer, testFlags().oldParameters);
    for (const auto& m : messages())
        decodeTelemetryMessage(m.data(), static_cast<int32_t>(m.size()), 4711, false, s, testDecodeEnv(), writer);
    // Five lines for the UDP log, starting with 000000100 to 000000104, so entries differ and a
    // missing one in the middle breaks the prefix that wholeEntries() looks for.
    for (int i = 0; i < 5; ++i) testViewer().sendLogLine(("000000" + std::to_string(100 + i) + ";4200100017;1;8;1;126").c_str());
    // Switched off again so that the sound copy and the .wav that follow do not add to the logs or
    // use up the write budget.
    testFlags().saveDebugFile.store(0);
    testFlags().saveUdpFile.store(0);
}

// The logs as they come out on a disk with room.
struct Reference {
    std::string dbg, udp;
};
Reference reference() {
    platform::MemoryFiles mem;
    platform::setFiles(&mem);
    // Needed after setFiles() and before the writes, since it sets the log paths that are read
    // back below.
    testFlags().setLogFolder(testSettings().dataFolder());
    writeLogs();
    Reference r{mem.get(testFlags().debugLogPath), mem.get(testFlags().udpLogPath)};
    // mem ends with this function, so the installed pointer has to be withdrawn first. The texts
    // were already copied into r.
    platform::setFiles(nullptr);
    return r;
}

// content is whole entries of the reference: a prefix that ends where an entry ends.
bool wholeEntries(const std::string& content, const std::string& ref) {
    // Content longer than the reference fails here too, because compare() stops at the end of ref
    // and then finds unequal lengths.
    if (ref.compare(0, content.size(), content) != 0) return false;
    if (content.size() == ref.size() || content.empty()) return true;
    // A cut is accepted just before a '\r' or just after a "\r\n". With the reference
    // "\r\nA\r\nB", the content "\r\nA" passes, while "\r\nA\r" does not: the next byte is '\n'
    // and the content ends in "A\r".
    return ref[content.size()] == '\r' || content.compare(content.size() - 2, 2, "\r\n") == 0;
}

// Runs the writers on whichever file system is installed and records every deviation in the tally
// instead of stopping, so later steps still run. The prompter, clock and tally are held by
// reference and have to outlive it.
class Stage {
public:
    Stage(Tally& t, Place p, platform::ScriptedPrompter& prompter, platform::VirtualClock& clock)
        : t_(t), p_(std::move(p)), prompter_(prompter), clock_(clock) {}

    // Returns the box texts and empties the list under the prompter's lock. The other steps call
    // it just to discard their boxes, so that fileCopy() does not take an old message for its own.
    std::string boxes() {
        std::lock_guard<std::mutex> lk(prompter_.mu);
        std::string s;
        for (const auto& b : prompter_.boxes) s += b.text + "|";
        prompter_.boxes.clear();
        return s;
    }

    // The logs: the work goes on; entries whole or absent.
    void logs(const std::string& stage, const Reference& ref, bool expectAll) {
        // Set at each stage because the data folder depends on the file system installed at the
        // moment.
        testFlags().setLogFolder(testSettings().dataFolder());
        writeLogs();
        ++t_.runs;
        const std::string dbg = p_.get(testFlags().debugLogPath), udp = p_.get(testFlags().udpLogPath);
        if (!wholeEntries(dbg, ref.dbg)) t_.problem(stage + ": DBG.LOG holds a part of an entry");
        if (!wholeEntries(udp, ref.udp)) t_.problem(stage + ": UDP.LOG holds a part of an entry");
        // Without room any whole-entry prefix passes, even an empty log; with room both logs must
        // equal the reference.
        if (expectAll && (dbg != ref.dbg || udp != ref.udp)) t_.problem(stage + ": a log lost entries with room on the disk");
        t_.outcome(stage + " DBG.LOG bytes kept of " + std::to_string(ref.dbg.size()), static_cast<int32_t>(dbg.size()));
    }

    // FileCopy.bin: the sound appended whole, or the file as it was with the box.
    void fileCopy(const std::string& stage, bool shouldFit) {
        const std::string copy = p_.folder + "/" + FILE_COPY_NAME;
        const std::string before = p_.get(copy);
        const bool existed = p_.has(copy);
        const std::string src = p_.sources + "/sound.raw";
        std::string sound(SOUND_BYTES, '\0');
        // The step of 31 is odd, so the bytes 7, 38, 69 and so on repeat only after 256. A block
        // lost or written twice therefore shows, unless its length is a multiple of 256.
        for (size_t i = 0; i < sound.size(); ++i) sound[i] = static_cast<char>(i * 31 + 7);
        p_.put(src, sound);
        // The answer must be queued before saveSoundFile(), which asks the prompter for the file
        // and returns only when it is done.
        prompter_.openAnswer(src);
        saveSoundFile(testSettings());
        ++t_.runs;
        const std::string after = p_.get(copy);
        const std::string shown = boxes();
        // Three results are told apart by comparing with the earlier content. For a copy of 1000
        // bytes, 21000 means appended and 1000 unchanged, while 6000 is reported as a part, 5000
        // of 20000. If there was no file before, a missing or an empty one both count as
        // unchanged.
        if (after == before + sound) {
            t_.outcome(stage + " FileCopy.bin appended", 0);
            if (!shouldFit) t_.problem(stage + ": FileCopy.bin was appended where it should not fit");
        } else if (after == before && (existed || !p_.has(copy) || after.empty())) {
            t_.outcome(stage + " FileCopy.bin unchanged", 0);
            if (shown.find("Unable to write " + copy) == std::string::npos)
                t_.problem(stage + ": FileCopy.bin not written and the user not told");
            if (shouldFit) t_.problem(stage + ": FileCopy.bin not written with room on the disk");
        } else {
            t_.problem(stage + ": FileCopy.bin holds a part of the sound (" + std::to_string(after.size() - before.size()) + " of " +
                       std::to_string(sound.size()) + " bytes)");
        }
    }

    // A .wav: whole under its name or absent, and no .part.
    void wav(const std::string& stage, bool shouldFit) {
        const std::string path = p_.folder + "/beep.wav";
        std::vector<uint8_t> bytes(SOUND_BYTES);
        for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 13 + 1);
        int32_t r = zor::toInt(saveWav(path, static_cast<uint32_t>(bytes.size()), bytes.data()));
        ++t_.runs;
        t_.outcome(stage + " saveWav", r);
        boxes();
        if (p_.has(path + ".part")) t_.problem(stage + ": a .part file was left");
        if (r == 0) {
            uint8_t header[WAV_HEADER_SIZE];
            buildWavHeader(header, static_cast<uint32_t>(bytes.size()));
            std::string want(reinterpret_cast<char*>(header), WAV_HEADER_SIZE);
            want.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
            if (p_.get(path) != want) t_.problem(stage + ": the .wav is not what was saved");
            if (!shouldFit) t_.problem(stage + ": the .wav was saved where it should not fit");
        } else {
            // This takes any beep.wav for a leftover of the failed save, so a stage that should
            // fail cannot follow a successful one in the same folder.
            if (p_.has(path)) t_.problem(stage + ": a failed save left " + path);
            if (shouldFit) t_.problem(stage + ": the .wav was not saved with room on the disk");
        }
    }

    // The replay job with UDP.LOG on: it plays the whole file whatever the log.
    void replay(const std::string& stage) {
        const std::string src = p_.sources + "/flight.log";
        std::string text;
        // Twenty lines whose first field runs from 5100 to 7000 in steps of 100; the count is what
        // the envelope check below expects.
        for (int i = 1; i <= 20; ++i) text += std::to_string(5000 + 100 * i) + ";4200100017;1;8;1;" + std::to_string(i) + "\r\n";
        p_.put(src, text);
        testJob().request.path = src;
        // Restarts the envelope count, so that the 20 checked at the end belongs to this replay
        // alone.
        freshViewerLink();
        // No viewer program is started, so the sign of life is supplied by the virtual clock. It
        // has to be scheduled beforehand because runJobBody() holds this thread until the replay
        // ends.
        clock_.schedule(1, [] { testViewer().setAlive(true); });
        testFlags().saveUdpFile.store(1);
        testFlags().udpEnabled.store(0);
        testJob().cancelRequested.store(0);
        int32_t r = runJobBody(ReadFromFile);
        testFlags().saveUdpFile.store(0);
        ++t_.runs;
        t_.outcome(stage + " replay", r);
        if (r != 0) t_.problem(stage + ": the replay stopped with " + std::to_string(r));
        if (testViewer().envelopeNumber() != 20) t_.problem(stage + ": the replay did not send every line");
        boxes();
    }

private:
    Tally& t_;
    Place p_;
    platform::ScriptedPrompter& prompter_;
    platform::VirtualClock& clock_;
};

// ---- real tmpfs ----

bool mountTmpfs(const std::string& where, const char* options, bool readOnly, std::string& why) {
    std::filesystem::create_directories(where);
    if (::mount("tmpfs", where.c_str(), "tmpfs", readOnly ? MS_RDONLY : 0, options) != 0) {
        why = std::string("mount: ") + strerror(errno);
        return false;
    }
    return true;
}

// Fills the file system at folder to the last byte (filler grows until a write fails).
void fill(const std::string& filler) {
    int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (fd < 0) return;
    char block[4096] = {};
    // Whole blocks first for speed, then single bytes, which take up whatever room is too small
    // for a block.
    while (::write(fd, block, sizeof block) > 0) {
    }
    while (::write(fd, block, 1) > 0) {
    }
    ::close(fd);
}

}  // namespace

Tally filesSoak(const Options& o) {
    Tally t;
    t.name = "files";
    platform::VirtualClock clock;
    platform::ScriptedPrompter prompter;
    platform::EventLoop loop;
    platform::LoopStatusWindow window(loop);
    platform::RecordingLauncher launcher;  // no viewer program is ever started
    platform::setClock(&clock);
    platform::setPrompter(&prompter);
    platform::setStatusWindow(&window);
    platform::setProcesses(&launcher);
    // Taken once the virtual clock and the prompter are in place, so the reference is made under
    // the same conditions as the stages.
    const Reference ref = reference();

    // In memory.
    {
        auto mem = std::make_unique<platform::MemoryFiles>();
        mem->exePath = "/opt/zor/ZOR_Read";
        platform::setFiles(mem.get());
        // The functions capture the variable mem by reference, not the object. The same Stage
        // therefore goes on working when mem is replaced below, but setFiles() holds a plain
        // pointer and must be called again.
        Place p{"/opt/zor", "/home/pilot", [&](const std::string& f) { return mem->get(f); },
                [&](const std::string& f) { return mem->has(f); },
                [&](const std::string& f, const std::string& b) { mem->put(f, b); }};
        Stage s(t, p, prompter, clock);
        // Only the executable's folder is closed; /home/pilot stays writable for the input files.
        mem->setReadOnly("/opt/zor/");
        s.logs("memory read-only", ref, false);
        s.fileCopy("memory read-only", false);
        s.wav("memory read-only", false);
        s.replay("memory read-only");
        mem = std::make_unique<platform::MemoryFiles>();
        mem->exePath = "/opt/zor/ZOR_Read";
        platform::setFiles(mem.get());
        mem->put("/opt/zor/FileCopy.bin", std::string(1000, 'o'));
        // Each budget is below the 20000 bytes of the sound, so neither the copy nor the .wav can
        // fit, while the larger ones let a write begin and then fail partway.
        for (long budget : {0L, 100L, 700L, 5000L, 15000L}) {
            std::string stage = "memory full (" + std::to_string(budget) + " bytes left)";
            mem->setWriteBudget(budget);
            s.logs(stage, ref, false);
            // Renewed before each step, since the step before may have used some of it.
            mem->setWriteBudget(budget);
            s.fileCopy(stage, false);
            mem->setWriteBudget(budget);
            s.wav(stage, false);
            mem->setWriteBudget(budget);
            s.replay(stage);
            // Logs are appended to, and the replay adds lines that the reference lacks. Left in
            // place, they would make the next logs() check fail.
            mem->remove(testFlags().debugLogPath);
            mem->remove(testFlags().udpLogPath);
        }
        mem->setWriteBudget(-1);
        s.logs("memory with room", ref, true);
        s.fileCopy("memory with room", true);
        s.wav("memory with room", true);
        platform::setFiles(nullptr);
    }

    // On real tmpfs mounts, where this process may mount them.
    std::string why = "not tried (short form)";
    bool real = false;
    if (o.mounts && !o.shortForm) {
        char tmpl[] = "/tmp/zor-soak-files-XXXXXX";
        const std::string root = mkdtemp(tmpl) ? tmpl : "";
        const std::string ro = root + "/ro", full = root + "/full", src = root + "/src";
        std::filesystem::create_directories(src);
        if (!root.empty() && mountTmpfs(ro, "size=64k", true, why)) {
            real = true;
            RelocatedFiles fsRo(ro + "/ZOR_Read");
            platform::setFiles(&fsRo);
            Place p{ro, src, [](const std::string& f) { return readWhole(f); }, [](const std::string& f) { return fileExists(f); },
                    [](const std::string& f, const std::string& b) {
                        auto h = platform::realFiles().create(f);
                        if (h) h->write(b.data(), b.size());
                    }};
            Stage s(t, p, prompter, clock);
            s.logs("tmpfs read-only", ref, false);
            s.fileCopy("tmpfs read-only", false);
            s.wav("tmpfs read-only", false);
            s.replay("tmpfs read-only");
            platform::setFiles(nullptr);
            ::umount2(ro.c_str(), MNT_DETACH);

            // The second mount is tried only after the first succeeded. A failure here leaves real
            // set, as the read-only stages did run.
            if (mountTmpfs(full, "size=64k", false, why)) {
                RelocatedFiles fsFull(full + "/ZOR_Read");
                platform::setFiles(&fsFull);
                Place q = p;
                q.folder = full;
                Stage f(t, q, prompter, clock);
                // Written before fill(), while there is still room: the stage needs existing
                // content to show that it is kept.
                p.put(full + "/FileCopy.bin", std::string(1000, 'o'));
                fill(full + "/filler");
                f.logs("tmpfs full", ref, false);
                f.fileCopy("tmpfs full", false);
                f.wav("tmpfs full", false);
                f.replay("tmpfs full");
                ::truncate((full + "/filler").c_str(), std::max<long>(0, static_cast<long>(std::filesystem::file_size(full + "/filler")) - 8192));
                // The filler has just been cut by 8192 bytes, so a sound of 20000 can be started
                // but not finished, and the partial write has to be undone.
                f.fileCopy("tmpfs 8 KiB left", false);
                f.wav("tmpfs 8 KiB left", false);
                // With the filler gone, the 64 KiB hold the grown copy of 21000 bytes, the .wav of
                // a little over 20000 and the logs.
                std::filesystem::remove(full + "/filler");
                std::filesystem::remove(testFlags().debugLogPath);
                std::filesystem::remove(testFlags().udpLogPath);
                f.logs("tmpfs with room", ref, true);
                f.fileCopy("tmpfs with room", true);
                f.wav("tmpfs with room", true);
                platform::setFiles(nullptr);
                ::umount2(full.c_str(), MNT_DETACH);
            }
        }
        // The error-code form keeps a failed clean-up from throwing and losing the tally.
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
    t.fed = std::string("DBG.LOG, UDP.LOG, FileCopy.bin and a .wav in a read-only folder and on a full disk: ") +
            "MemoryFiles (read-only prefix, write budgets 0..15000 bytes)" +
            (real ? ", and real 64 KiB tmpfs mounts (read-only; filled to the last byte; 8 KiB left)" : " (tmpfs: " + why + ")");
    // Runs what is still queued for the window while the window and the loop exist.
    loop.processPending();
    platform::setProcesses(nullptr);
    platform::setStatusWindow(nullptr);
    platform::setPrompter(nullptr);
    platform::setClock(nullptr);
    freshViewerLink();
    return t;
}

}  // namespace soak
