// SPDX-License-Identifier: GPL-3.0-or-later
// The viewer link against hostile peers, in real time on loopback: orvane-sim
// answering normally, with WAIT, leaving envelopes unanswered, or silent;
// meanwhile a second process sprays the tool's port with random datagrams
// from another port of the viewer's address, and with random datagrams,
// forged acknowledgements and forged wait requests from another address
// (127.0.0.2). The worker sends lines while the window's 100 ms poll runs on
// its own thread, as in the program.
//
// What must hold: no line counts as delivered that the viewer did not get (a
// line that only forged replies answered is given up after its five
// attempts); lastViewerPort is never the port of the foreign address's
// sender; the datagrams of the foreign address are counted and dropped;
// nothing crashes.
#include "soak_support.h"

#include "../system/child_process.h"
#include "jobs/settings.h"
#include "platform/clock.h"
#include "platform/event_loop.h"
#include "platform/memory_files.h"
#include "platform/test_prompter.h"
#include "platform/udp.h"
#include "jobs/viewer_launch.h"
#include "telemetry/viewer_link.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <random>
#include <thread>
#include <unistd.h>

namespace soak {

int sprayMain(const std::string& target, const std::string& forgeFrom, double seconds, double rate) {
    platform::UdpAddress to;
    uint32_t forgeIp = 0;
    size_t colon = target.rfind(':');
    if (colon == std::string::npos || !platform::parseIpv4(target.substr(0, colon), to.ip) ||
        !platform::parseIpv4(forgeFrom, forgeIp)) {
        fprintf(stderr, "zor-soak --spray: bad address\n");
        return 2;
    }
    to.port = static_cast<uint16_t>(atoi(target.c_str() + colon + 1));
    std::unique_ptr<platform::UdpSocket> local, foreign;
    if (platform::network().open({to.ip, 0}, local) != platform::UdpOpenResult::Ok ||
        platform::network().open({forgeIp, 0}, foreign) != platform::UdpOpenResult::Ok) {
        fprintf(stderr, "zor-soak --spray: cannot bind\n");
        return 1;
    }
    printf("spraying from %s:%u and %s:%u\n", platform::formatIpv4(to.ip).c_str(), local->localPort(),
           forgeFrom.c_str(), foreign->localPort());
    fflush(stdout);
    std::mt19937 rng(static_cast<uint32_t>(getpid()));
    auto junk = [&] {
        std::string d(rng() % 64 == 0 ? rng() % 2100 : rng() % 40, '\0');
        for (char& c : d) c = static_cast<char>(rng());
        if (rng() % 3 == 0 && d.size() >= 4) d.replace(0, 4, "<1SF");  // a reply's start, then nonsense
        return d;
    };
    auto start = std::chrono::steady_clock::now();
    uint32_t sent = 0;
    while (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() < seconds) {
        for (int burst = 0; burst < 20; ++burst) {
            std::string j = junk();
            local->sendTo(j.data(), j.size(), to);
            // From the other address: forged acknowledgements of the numbers
            // the tool is likely to use, forged waits, and junk.
            char forged[40];
            uint32_t number = rng() % 400;
            int n = rng() % 4 == 0 ? snprintf(forged, sizeof forged, "<1SF%04X,C;WAIT;", number)
                                   : snprintf(forged, sizeof forged, "<1SF%04X,T;OK;x", number);
            foreign->sendTo(forged, static_cast<size_t>(n), to);
            j = junk();
            foreign->sendTo(j.data(), j.size(), to);
            sent += 3;
        }
        if (rate < 0) {
            usleep(20000);
        } else if (rate > 0) {
            // Paced: wait until the count sent so far is due.
            const double due = sent / rate;
            const double now = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            if (due > now) usleep(static_cast<useconds_t>((due - now) * 1e6));
        }
    }
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    printf("sent %u datagrams, %.0f a second\n", sent, took > 0 ? sent / took : 0.0);
    return 0;
}

namespace {

// "spraying from A:Q and B:P": the two ports.
bool sprayPorts(const std::string& line, uint16_t& local, uint16_t& foreign) {
    unsigned q = 0, p = 0;
    char a[64], b[64];
    if (sscanf(line.c_str(), "spraying from %63[0-9.]:%u and %63[0-9.]:%u", a, &q, b, &p) != 4) return false;
    local = static_cast<uint16_t>(q);
    foreign = static_cast<uint16_t>(p);
    return true;
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> out;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t e = text.find("\r\n", pos);
        if (e == std::string::npos) e = text.size();
        if (e > pos) out.push_back(text.substr(pos, e - pos));
        pos = e + 2;
    }
    return out;
}

}  // namespace

Tally viewerSoak(const Options& o) {
    Tally t;
    t.name = "viewer";
    struct Mode {
        std::string name;
        std::vector<std::string> args;
        int lines;
        bool silent;
    };
    std::vector<Mode> modes;
    if (o.shortForm) {
        modes = {{"answering", {}, 10, false}, {"silent", {"--silent"}, 1, true}};
    } else {
        modes = {{"answering", {}, o.viewerLines, false},
                 {"wait", {"--wait-every", "3", "--seed", std::to_string(o.seed)}, o.viewerLines, false},
                 {"ignore", {"--ignore-every", "4", "--seed", std::to_string(o.seed + 1)}, o.viewerLines, false},
                 {"silent", {"--silent"}, 3, true}};
    }
    t.fed = "orvane-sim answering / WAIT every 3rd / ignoring every 4th / silent; a sprayer process at ~3000 "
            "datagrams/s (junk from 127.0.0.1, forged OK and WAIT replies and junk from 127.0.0.2)";

    platform::MemoryFiles files;  // the settings: the defaults, viewer at 127.0.0.1
    platform::ScriptedPrompter prompter;
    platform::EventLoop loop;
    platform::LoopStatusWindow window(loop);
    platform::setFiles(&files);
    platform::setPrompter(&prompter);
    platform::setStatusWindow(&window);
    char tmpl[] = "/tmp/zor-soak-viewer-XXXXXX";
    const std::string dir = mkdtemp(tmpl) ? tmpl : "/tmp";

    for (const Mode& m : modes) {
        freshViewerLink();
        if (openViewerLink(testContext()) != 0) {
            t.problem("the viewer socket could not be opened");
            break;
        }
        const uint16_t myPort = testViewer().myPort();
        const std::string out = dir + "/" + m.name + ".log";
        std::vector<std::string> args = {buildPath("tools/orvane-sim"), "--port", "0", "--quiet", "--out", out,
                                         "--QAlive=127.0.0.1:" + std::to_string(myPort)};
        args.insert(args.end(), m.args.begin(), m.args.end());
        systest::Child viewer, sprayer;
        if (!viewer.start(args, systest::Child::Err::Merge)) {
            t.problem("orvane-sim did not start");
            break;
        }
        uint16_t viewerPort = systest::listeningPort(viewer.readLine(10000));
        if (viewerPort == 0) {
            t.problem("orvane-sim did not say its port: " + viewer.rest());
            break;
        }
        testViewer().setViewerPort(viewerPort);
        const double seconds = m.silent ? m.lines * 12.0 + 5 : m.lines * 1.5 + 20;
        if (!sprayer.start({platform::realFiles().executablePath(), "--spray", "127.0.0.1:" + std::to_string(myPort), "--forge-from",
                            "127.0.0.2", "--seconds", std::to_string(seconds)})) {
            t.problem("the sprayer did not start");
            break;
        }
        uint16_t sprayLocal = 0, sprayForeign = 0;
        if (!sprayPorts(sprayer.readLine(10000), sprayLocal, sprayForeign)) {
            t.problem("the sprayer did not say its ports");
            break;
        }

        // The window's poll on a thread of its own.
        std::atomic<bool> stop{false};
        std::atomic<uint32_t> badPortSeen{0};
        std::thread windowThread([&] {
            while (!stop.load()) {
                testViewer().pollViewer();
                if (testViewer().lastViewerPort() == sprayForeign) badPortSeen.fetch_add(1);
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        });

        // The spray is under way before the first line and after the last.
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
        testFlags().udpEnabled.store(1);
        std::vector<std::string> delivered;
        int givenUp = 0;
        for (int i = 0; i < m.lines; ++i) {
            char line[96];
            snprintf(line, sizeof line, "%09d;4200100017;1;8;1;%d", 1000 * (i + 1), 120 + i % 17);
            const uint32_t t0 = platform::clock().tickMs();
            testViewer().sendLogLine(line);
            const uint32_t took = platform::clock().tickMs() - t0;
            if (testViewer().lastViewerPort() == sprayForeign) badPortSeen.fetch_add(1);
            // Delivered exactly when the acknowledgement of this envelope was
            // taken (viewerAlive cannot tell: junk from the viewer's own
            // address sets it again at once).
            if (testViewer().ackNumber() == static_cast<int32_t>(testViewer().envelopeNumber())) {
                delivered.push_back(line);
                if (m.silent) t.problem(m.name + ": line " + std::to_string(i + 1) + " acknowledged although the viewer is silent");
            } else {
                ++givenUp;
                if (took < SEND_ATTEMPTS * ATTEMPT_MIN_MS)
                    t.problem(m.name + ": line given up after " + std::to_string(took) + " ms");
            }
            ++t.runs;
            loop.processPending();
            window.lines.clear();
        }
        testFlags().udpEnabled.store(0);
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
        stop.store(true);
        windowThread.join();
        sprayer.stop();
        if (int rc = viewer.stop(); rc != 0) t.problem(m.name + ": orvane-sim ended with " + std::to_string(rc));
        t.outcome(m.name + " delivered", static_cast<int32_t>(delivered.size()));
        t.outcome(m.name + " given up", givenUp);

        if (badPortSeen.load()) t.problem(m.name + ": lastViewerPort was taken from the foreign sender");
        if (testViewer().foreignDatagrams() == 0) t.problem(m.name + ": no datagram of the foreign address was seen");
        // Every line counted as delivered was received by the viewer, in order.
        std::vector<std::string> got = linesOf(readWhole(out));
        size_t g = 0;
        for (const std::string& d : delivered) {
            while (g < got.size() && got[g] != d) ++g;
            if (g == got.size()) {
                t.problem(m.name + ": \"" + d + "\" counted as delivered but the viewer never recorded it");
                break;
            }
        }
        if (!m.silent && static_cast<int>(delivered.size()) < m.lines)
            t.notes += m.name + ": " + std::to_string(m.lines - delivered.size()) + " lines given up; ";
        t.notes += m.name + ": " + std::to_string(testViewer().foreignDatagrams()) + " foreign datagrams dropped; ";
        fprintf(stderr, "zor-soak: viewer %s done\n", m.name.c_str());
    }
    testViewer().close();
    platform::setStatusWindow(nullptr);
    platform::setPrompter(nullptr);
    platform::setFiles(nullptr);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return t;
}

}  // namespace soak
