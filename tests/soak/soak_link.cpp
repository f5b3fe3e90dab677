// SPDX-License-Identifier: GPL-3.0-or-later
// The link under faults, in real time over a pseudo-terminal against
// vantrel-sim with the demo card: every failure mode at rates from 1% to 30%,
// full updates and downloads of sounds; and the adapter vanishing in the
// middle of a read.
//
// The update runs the update job's steps one by one (open the link, the
// information block, readCard) so that each step's result is seen; the
// download is the download job itself.
#include "soak_support.h"

#include "../system/child_process.h"
#include "jobs/job_runner.h"
#include "jobs/job_result.h"
#include "jobs/settings.h"
#include "orvane/orvane.h"
#include "platform/event_loop.h"
#include "platform/memory_files.h"
#include "platform/memory_network.h"
#include "platform/recording_launcher.h"
#include "platform/test_prompter.h"
#include "platform/virtual_clock.h"
#include "jobs/jobs.h"
#include "store/download.h"
#include "jobs/viewer_launch.h"
#include "telemetry/viewer_link.h"
#include "vantrel/in_process.h"
#include "vantrel/unit.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

namespace soak {
namespace {

const vantrel::CardImage& demo() { return vantrel::demoCard().image; }

// The Telemetry item exported in the soak: the shortest recording.
uint32_t shortestFlight() {
    const auto& items = vantrel::demoCard().content.areas[CAT_TELEMETRY].current;
    uint32_t best = 0;
    for (uint32_t i = 1; i < items.size(); ++i)
        if (items[i].length() < items[best].length()) best = i;
    return best;
}

// The lines a fault-free download of Telemetry item entry sends to the viewer:
// the tool's own export on the virtual clock, against the simulated unit and
// the viewer stand-in in memory.
std::vector<std::string> referenceExport(uint32_t entry) {
    platform::VirtualClock clock;
    platform::MemoryFiles files;
    platform::MemoryNetwork net;
    platform::RecordingLauncher launcher;
    platform::ScriptedPrompter prompter;
    platform::setClock(&clock);
    platform::setFiles(&files);
    platform::setNetwork(&net);
    platform::setProcesses(&launcher);
    platform::setPrompter(&prompter);
    std::vector<std::string> lines;
    {
        vantrel::SimulatedLink link(clock, demo());
        FreshContext fresh;
        openViewerLink(fresh.ctx);
        orvane::Options o;
        o.quiet = true;
        o.keepLines = true;
        orvane::Viewer viewer(o, net);
        viewer.start();
        auto active = std::make_shared<bool>(true);
        std::function<void()> serve = [&] {
            if (!*active) return;
            viewer.serve();
            clock.schedule(1, serve);
        };
        clock.schedule(1, serve);
        // The viewer program "starts" and is alive at once.
        files.put("/opt/zor/bin/Orvane.exe", "program");
        launcher.onStart = [](const std::vector<std::string>&) { testViewer().setAlive(true); };
        testFlags().udpEnabled.store(1);
        if (runJobBody(TaskUpdate) == 0) {
            testJob().request.category = CAT_TELEMETRY;
            testJob().request.entryIndex = static_cast<int32_t>(entry);
            if (runJobBody(TaskDownload) == 0) lines = viewer.lines();
        }
        testFlags().udpEnabled.store(0);
        *active = false;
        clock.advance(10);
    }
    platform::setPrompter(nullptr);
    platform::setProcesses(nullptr);
    platform::setNetwork(nullptr);
    platform::setFiles(nullptr);
    platform::setClock(nullptr);
    return lines;
}

// The window side and the driver of a run against a program on a pseudo-terminal.
class PtyRig {
public:
    PtyRig() : window(loop), timed(platform::systemSerial()) {
        platform::setStatusWindow(&window);
        platform::setPrompter(&prompter);
        platform::setSerial(&timed);
        char tmpl[] = "/tmp/zor-soak-XXXXXX";
        dir = mkdtemp(tmpl) ? tmpl : "/tmp";
        link = dir + "/vantrel";
    }
    ~PtyRig() {
        stopViewer();
        context.ctx.link->closeAdapter();
        platform::setSerial(nullptr);
        platform::setPrompter(nullptr);
        platform::setStatusWindow(nullptr);
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    // Runs what waits for the window and forgets the lines and boxes.
    void settle() {
        loop.processPending();
        window.lines.clear();
        std::lock_guard<std::mutex> lk(prompter.mu);
        prompter.boxes.clear();
        prompter.dialogs.clear();
    }
    bool startSim(systest::Child& sim, const std::vector<std::string>& extra, Tally& t) {
        std::vector<std::string> args = {buildPath("tools/vantrel-sim"), "--link", link};
        args.insert(args.end(), extra.begin(), extra.end());
        if (!sim.start(args, systest::Child::Err::Merge)) {
            t.problem("vantrel-sim did not start");
            return false;
        }
        std::string line = sim.readLine(10000);
        if (line.rfind("vantrel-sim: serving on ", 0) != 0) {
            t.problem("vantrel-sim: " + line + sim.rest());
            return false;
        }
        return true;
    }

    // One update: the steps of the update job, their results checked against the card.
    void update(const vantrel::CardImage& card, Tally& t, const std::string& run, int32_t* fat = nullptr) {
        // A fresh link session and card store for each update; the viewer
        // link stays the one orvane-sim was started against.
        context.ctx.link = std::make_unique<zor::LinkSession>();
        context.ctx.store = std::make_unique<zor::CardStore>();
        context.ctx.adapterPortOverride = link;
        const UpdateSteps u = runUpdateSteps(timed);
        t.longestWaitMs = std::max(t.longestWaitMs, u.quietMs);
        if (u.quietMs > QUIET_LIMIT_MS)
            t.problem(run + ": update went " + std::to_string(u.quietMs) + " ms without a request");
        t.outcome("open", u.open);
        if (u.open == 0) {
            t.outcome("infoBlock", u.info);
            t.outcome("ReadFAT", u.fat);
            checkUpdate(card, u.info, u.fat, t, run);
        }
        if (fat) *fat = u.open == 0 ? u.fat : -1;
        settle();
    }

    // The download job for sound i: a .wav exactly the card's, or a failure and no file.
    void download(const vantrel::CardImage& card, uint32_t i, Tally& t, const std::string& run, int32_t* code = nullptr) {
        const std::string wav = dir + "/sound.wav";
        std::filesystem::remove(wav);
        testJob().request.path = wav;
        testJob().request.category = CAT_SOUND;
        testJob().request.entryIndex = static_cast<int32_t>(i);
        int32_t r = -1;
        double quiet = timed.longestQuietMs([&] { r = runJobBody(TaskDownload); });
        t.longestWaitMs = std::max(t.longestWaitMs, quiet);
        if (quiet > QUIET_LIMIT_MS) t.problem(run + ": download went " + std::to_string(quiet) + " ms without a request");
        t.outcome("download", r);
        if (code) *code = r;
        bool exists = fileExists(wav);
        if (fileExists(wav + ".part")) t.problem(run + ": a .part file was left behind");
        if (r != 0) {
            if (exists) t.problem(run + ": download failed with " + std::to_string(r) + " but a .wav was written");
            settle();
            return;
        }
        if (!exists) {
            t.problem(run + ": download gave 0 without a .wav");
            settle();
            return;
        }
        uint32_t len, start;
        {
            auto lk = testStore().view();
            len = getLenFAT(testCard().fatArea[CAT_SOUND], i);
            start = getSectFAT(testCard().fatArea[CAT_SOUND], i);
        }
        std::string got = readWhole(wav);
        uint8_t header[WAV_HEADER_SIZE];
        buildWavHeader(header, len);
        uint64_t first = static_cast<uint64_t>(testStore().secTabField(CAT_SOUND, DESC_DATA_SECT)) + start;
        if (got.size() != WAV_HEADER_SIZE + len || memcmp(got.data(), header, WAV_HEADER_SIZE) != 0 ||
            !cardHolds(card, first, reinterpret_cast<const uint8_t*>(got.data()) + WAV_HEADER_SIZE, len))
            t.problem(run + ": the .wav differs from the card's sound");
        settle();
    }

    // orvane-sim, the viewer socket and the window's 100 ms poll of it.
    bool startViewer(Tally& t) {
        if (openViewerLink(context.ctx) != 0) {
            t.problem("the viewer socket could not be opened");
            return false;
        }
        viewerOut = dir + "/received.log";
        if (!viewer.start({buildPath("tools/orvane-sim"), "--port", "0", "--quiet", "--out", viewerOut,
                           "--QAlive=127.0.0.1:" + std::to_string(testViewer().myPort())},
                          systest::Child::Err::Merge) ||
            systest::listeningPort(viewer.readLine(10000)) == 0) {
            t.problem("orvane-sim did not start");
            return false;
        }
        platform::setProcesses(&launcher);
        polling = true;
        poller = std::thread([this] {
            while (polling.load()) {
                testViewer().pollViewer();
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        });
        testFlags().udpEnabled.store(1);
        return true;
    }
    // orvane-sim's exit status (0 when it ended as asked), or -1 when it was not running.
    int stopViewer() {
        testFlags().udpEnabled.store(0);
        if (poller.joinable()) {
            polling = false;
            poller.join();
        }
        int rc = viewer.stop();
        platform::setProcesses(nullptr);
        testViewer().close();
        return rc;
    }

    // The download job for Telemetry item i: the viewer receives exactly the
    // lines of a fault-free export, or the job fails and sends nothing.
    void exportTelemetry(uint32_t i, const std::vector<std::string>& want, Tally& t, const std::string& run) {
        const uint64_t before = fileExists(viewerOut) ? std::filesystem::file_size(viewerOut) : 0;
        testJob().request.category = CAT_TELEMETRY;
        testJob().request.entryIndex = static_cast<int32_t>(i);
        int32_t r = -1;
        double quiet = timed.longestQuietMs([&] { r = runJobBody(TaskDownload); });
        (void)quiet;  // the export's own waits (the viewer's readiness) are not link waits
        t.outcome("export", r);
        std::string got;  // what the viewer recorded during this download
        {
            std::ifstream f(viewerOut, std::ios::binary);
            f.seekg(static_cast<std::streamoff>(before));
            got.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
        }
        std::string expect;
        for (const std::string& l : want) expect += l + "\r\n";
        if (r == 0 && got != expect)
            t.problem(run + ": the viewer received " + std::to_string(got.size()) + " bytes of lines, a fault-free export " +
                      std::to_string(expect.size()));
        if (r != 0 && !got.empty()) t.problem(run + ": a failed download sent lines");
        // Faults are injected on the serial line only: the export may fail to
        // read the item, never to reach the viewer.
        if (r == zor::toInt(zor::JobResult::ViewerNotReady) || r == zor::toInt(zor::JobResult::ViewerLost))
            t.problem(run + ": the export did not reach orvane-sim (" + zor::toString(static_cast<zor::JobResult>(r)) +
                      ")");
        settle();
    }

    platform::EventLoop loop;
    platform::LoopStatusWindow window;
    platform::ScriptedPrompter prompter;
    platform::RecordingLauncher launcher;  // no viewer program is started by the tool
    TimedSerial timed;
    std::string dir, link;
    FreshContext context;  // installed for the rig's life
    systest::Child viewer;
    std::string viewerOut;
    std::thread poller;
    std::atomic<bool> polling{false};
};

}  // namespace

Tally linkSoak(const Options& o) {
    Tally t;
    t.name = "link";
    const uint32_t flight = shortestFlight();
    const std::vector<std::string> flightLines = referenceExport(flight);
    if (flightLines.empty()) t.problem("the fault-free export of the reference gave no lines");
    PtyRig rig;
    if (!rig.startViewer(t)) return t;
    struct Config {
        std::string mode;
        double rate;
    };
    std::vector<Config> configs;
    if (o.shortForm) {
        configs = {{"flip", 0.3}, {"drop-first", 0.3}, {"garbage", 0.1}};
    } else {
        configs.push_back({"none", 0});
        for (int f = 0; f < vantrel::FAILURE_COUNT; ++f) {
            if (vantrel::FAILURES[f].mode == vantrel::Failure::None) continue;
            for (double rate : {0.01, 0.05, 0.10, 0.30}) configs.push_back({vantrel::FAILURES[f].name, rate});
        }
    }
    const int runsPer = o.shortForm ? 1 : o.linkRunsPerConfig;
    t.fed = "vantrel-sim, demo card, " + std::to_string(configs.size()) + " failure configurations x " +
            std::to_string(runsPer) +
            " runs (update + 2 sound downloads each; the shortest recording exported to orvane-sim once per configuration)";
    MemoryTrend memory;
    const uint32_t sounds = static_cast<uint32_t>(vantrel::demoCard().content.areas[CAT_SOUND].current.size());
    int run = 0;
    for (size_t c = 0; c < configs.size(); ++c) {
        systest::Child sim;
        char rate[32];
        snprintf(rate, sizeof rate, "%.2f", configs[c].rate);
        std::vector<std::string> extra;
        if (configs[c].mode != "none")
            extra = {"--fail", configs[c].mode, "--rate", rate, "--seed", std::to_string(o.seed + c)};
        if (!rig.startSim(sim, extra, t)) break;
        for (int k = 0; k < runsPer; ++k, ++run) {
            std::string name = configs[c].mode + "@" + rate + " run " + std::to_string(k + 1);
            int32_t fat = -1;
            rig.update(demo(), t, name, &fat);
            for (uint32_t d = 0; d < 2; ++d) rig.download(demo(), (static_cast<uint32_t>(run) * 2 + d) % sounds, t, name);
            // Once per configuration, after a whole update (the device table
            // is then the card's), the shortest recording goes to the viewer.
            if (k == 0 && fat == 0 && (!o.shortForm || c == 0)) rig.exportTelemetry(flight, flightLines, t, name);
            ++t.runs;
            memory.sample();
        }
        if (int rc = sim.stop(); rc != 0) t.problem("vantrel-sim ended with " + std::to_string(rc) + ": " + sim.rest());
        fprintf(stderr, "zor-soak: link %s@%s done (%d runs so far)\n", configs[c].mode.c_str(), rate, t.runs);
    }
    if (int rc = rig.stopViewer(); rc != 0) t.problem("orvane-sim ended with " + std::to_string(rc));
    const int warmup = std::min(5, t.runs / 2);
    t.memory = memory.text(warmup);
    std::string v = memory.verdict(warmup, 2048);
    if (!v.empty()) t.problem("memory: " + v);
    return t;
}

Tally vanishSoak(const Options& o) {
    Tally t;
    t.name = "vanish";
    PtyRig rig;
    const int runs = o.shortForm ? 1 : o.vanishRuns;
    t.fed = "vantrel-sim killed after the n-th request of an update, " + std::to_string(runs) + " times";
    for (int k = 0; k < runs; ++k) {
        std::string name = "vanish " + std::to_string(k + 1);
        systest::Child sim;
        if (!rig.startSim(sim, {}, t)) break;
        // The plug is pulled right after request n of the update went out,
        // before its reply (the demo card's update makes 9 requests).
        const size_t n = rig.timed.writes() + 1 + static_cast<size_t>((k * 3) % 8);
        rig.timed.onWrite([&sim, n](size_t written) {
            if (written == n) sim.stop(SIGKILL);
        });
        int32_t fat = 0;
        rig.update(demo(), t, name, &fat);
        rig.timed.onWrite({});
        if (fat == 0) t.problem(name + ": the update read everything although the unit was gone");
        // While the unit is gone the next job cannot open the adapter: the
        // Retry/Cancel box, and Cancel ends the job with 1.
        int32_t code = -1;
        rig.download(demo(), 0, t, name + " while gone", &code);
        if (code != 1) t.problem(name + ": a download without the unit gave " + std::to_string(code));
        // The unit is back on the same path: the next update and download are whole.
        systest::Child again;
        if (!rig.startSim(again, {}, t)) break;
        rig.update(demo(), t, name + " after", &fat);
        if (fat != 0) t.problem(name + ": the update after the unit came back gave " + std::to_string(fat));
        rig.download(demo(), 1, t, name + " after", &code);
        if (code != 0) t.problem(name + ": the download after the unit came back gave " + std::to_string(code));
        if (int rc = again.stop(); rc != 0) t.problem("vantrel-sim ended with " + std::to_string(rc));
        ++t.runs;
    }
    return t;
}

}  // namespace soak
