// SPDX-License-Identifier: GPL-3.0-or-later
// The tool's viewer socket on any datagrams from any sender: the window's
// poll (pollViewer) taking them one at a time, or a worker sending a log line
// while the datagrams arrive during its wait for the acknowledgement.
//
// What must hold: a datagram from anywhere but the viewer's address and port
// (127.0.0.1:8080) changes nothing (no sign of life, no acknowledgement, no
// wait request, not the viewer's port); a line whose only answers came from
// elsewhere is given up after its five attempts.
//
// Input: flags (bit 0: send a line), then datagrams: sender (0 the viewer's
// address, at the viewer's port when the source port is even, 1 another loopback address, 2 an outside address), source port,
// arrival in ms after the send starts, length, bytes.
#include "fuzz_support.h"

#include "jobs/viewer_launch.h"
#include "telemetry/viewer_link.h"

namespace {

constexpr platform::UdpAddress VIEWER{platform::IPV4_LOOPBACK, 8080};

struct Datagram {
    platform::UdpAddress from;
    uint32_t atMs;
    std::string bytes;
};

platform::UdpAddress senderOf(uint8_t kind, uint16_t port) {
    switch (kind % 3) {
    case 0:
        return {platform::IPV4_LOOPBACK, port % 2 ? port : VIEWER.port};
    case 1:
        return {0x7F000002, port};  // 127.0.0.2
    default:
        return {0x0A000001, port};  // 10.0.0.1
    }
}

struct ViewerWords {
    int32_t alive, ack, wait;
    uint32_t port;
    static ViewerWords now() {
        return {testViewer().alive(), testViewer().ackNumber(), testViewer().waitRequested(),
                testViewer().lastViewerPort()};
    }
    bool operator==(const ViewerWords&) const = default;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzing::Process& proc = fuzzing::process();
    proc.begin();
    HOLDS(openViewerLink(*proc.app) == 0);
    const platform::UdpAddress me{platform::IPV4_LOOPBACK, testViewer().myPort()};

    fuzzing::Input in(data, size);
    const uint8_t flags = in.u8();
    std::vector<Datagram> script;
    bool anyFromViewer = false;
    while (!in.empty() && script.size() < 16) {
        Datagram d;
        uint8_t kind = in.u8();
        d.from = senderOf(kind, in.u16());
        d.atMs = in.u16() % 12000;
        d.bytes = [&] {
            auto b = in.bytes(in.u16() % (VIEWER_DATAGRAM_MAX + 64));
            return std::string(b.begin(), b.end());
        }();
        anyFromViewer = anyFromViewer || d.from == VIEWER;
        script.push_back(std::move(d));
    }

    if (!(flags & 1)) {
        // The window's poll, one datagram at a time.
        for (const Datagram& d : script) {
            ViewerWords before = ViewerWords::now();
            HOLDS(proc.network.inject(me, d.from, d.bytes));
            testViewer().pollViewer();
            if (!(d.from == VIEWER)) HOLDS(ViewerWords::now() == before);
        }
    } else {
        // A worker's line, answered (or not) by the script on the way.
        testFlags().udpEnabled.store(1);
        for (const Datagram& d : script) {
            Datagram copy = d;
            proc.clock.schedule(d.atMs, [&proc, me, copy] { proc.network.inject(me, copy.from, copy.bytes); });
        }
        const uint32_t start = proc.clock.tickMs();
        testViewer().sendLogLine("000000101;4200100017;1;12.6;3.40");
        const uint32_t took = proc.clock.tickMs() - start;
        if (!anyFromViewer) {
            HOLDS(testViewer().alive() == 0);
            HOLDS(testViewer().lastViewerPort() == 8080);
            HOLDS(took >= SEND_ATTEMPTS * ATTEMPT_MIN_MS);
        }
        testFlags().udpEnabled.store(0);
        proc.clock.advance(12000);  // what is still scheduled arrives and is dropped with the socket
    }
    proc.settle();
    return 0;
}
