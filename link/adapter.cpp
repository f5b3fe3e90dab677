#include "link/adapter.h"

#include "app/settings.h"
#include "app/status_channel.h"
#include "platform/clock.h"
#include "platform/prompts.h"

#include <cstdio>
#include <mutex>

sAdapter adapter;

namespace {

// What the last open tried and what went wrong, for adapterOpenHelp. Written
// on the worker thread, read by the front end while the error box is up.
struct OpenReport {
    std::mutex mu;
    std::string overridePort;
    int32_t rv = 0;
    bool accessDenied = false;  // the port is there; the user may not open it
    std::string choice;   // the path tried, "" when looked up by description
    std::string problem;  // the driver's words, "" when nothing was found
};
OpenReport report;

void noteOpen(int32_t rv, const std::string& choice, const std::string& problem, bool accessDenied = false) {
    std::lock_guard<std::mutex> lk(report.mu);
    report.rv = rv;
    report.accessDenied = accessDenied;
    report.choice = choice;
    report.problem = problem;
}

}  // namespace

sAdapter::~sAdapter() { closeAdapter(); }

void setAdapterPortOverride(const std::string& path) {
    std::lock_guard<std::mutex> lk(report.mu);
    report.overridePort = path;
}

std::string adapterPortChoice() {
    {
        std::lock_guard<std::mutex> lk(report.mu);
        if (!report.overridePort.empty()) return report.overridePort;
    }
    return readAdapterPort();
}

int32_t openAdapter() {
    if (adapter.hAdapter) {
        adapter.hAdapter->close();
        adapter.hAdapter.reset();
    }
    adapter.unitEchoesSectors = false;
    platform::SerialSystem& drv = platform::serial();
    std::string choice = adapterPortChoice();
    std::unique_ptr<platform::SerialPort> port;
    int32_t st;
    if (choice.empty()) {
        // Only the search by description needs the list of ports.
        uint32_t count = 0;
        if (drv.createDeviceList(count) != platform::SERIAL_OK) {
            noteOpen(ADAPTER_LIST_FAILED, choice, drv.lastProblem());
            return ADAPTER_LIST_FAILED;
        }
        st = drv.openByDescription(ADAPTER_DESCRIPTION, port);
    } else {
        st = drv.openByPath(choice, port);
    }
    if (st == platform::SERIAL_OK && port) {
        adapter.hAdapter = std::move(port);
        adapter.hAdapter->setFlowControl(platform::SERIAL_FLOW_NONE);
        adapter.hAdapter->setDataCharacteristics(platform::SERIAL_BITS_8, platform::SERIAL_STOP_BITS_1,
                                                 platform::SERIAL_PARITY_NONE);
        adapter.hAdapter->setBaudRate(LINK_OPEN_BAUD);
    }
    if (!adapter.hAdapter) {
        noteOpen(ADAPTER_NOT_OPENED, choice, drv.lastProblem(), st == platform::SERIAL_ACCESS_DENIED);
        return ADAPTER_NOT_OPENED;
    }
    noteOpen(0, choice, "");
    return 0;
}

int32_t openLink() {
    for (;;) {
        int32_t rv = openAdapter();
        if (rv == 0) break;
        char text[64];
        snprintf(text, sizeof text, "USB adapter Error! (rv=%d)", rv);
        platform::Answer a = platform::prompter().messageBox(text, "Error", platform::Icon::Error,
                                                             platform::Buttons::RetryCancel);
        if (a != platform::Answer::Retry) return 1;
    }
    if (adapter.hAdapter) {
        adapter.hAdapter->setBaudRate(LINK_BAUD);
        adapter.hAdapter->setLatencyTimer(LINK_LATENCY_MS);
        platform::LatencySetting got = adapter.hAdapter->latencyInEffect();
        if (got.route != platform::LatencyRoute::None)
            postDebugLineF("Adapter latency %u ms (%s)", got.ms,
                           got.route == platform::LatencyRoute::Timer ? "latency_timer" : "low-latency flag");
    }
    return 0;
}

namespace {
// The driver's receive-queue count; a failed query counts as empty.
uint32_t queuedBytes() {
    uint32_t rx = 0, tx = 0, ev = 0;
    if (adapter.hAdapter->getStatus(rx, tx, ev) != platform::SERIAL_OK) return 0;
    return rx;
}
}  // namespace

int32_t fillRxChunk() {
    if (!adapter.hAdapter) return -1;
    adapter.rxChunkPos = 0;
    uint32_t queued = queuedBytes();
    if (queued == 0) return 0;
    uint32_t want = queued < RX_CHUNK_SIZE ? queued : RX_CHUNK_SIZE;
    uint32_t got = 0;
    if (adapter.hAdapter->read(adapter.rxChunk, want, got) != platform::SERIAL_OK) return 0;
    return static_cast<int32_t>(got > want ? want : got);
}

int readLinkByte() {
    if (adapter.rxChunkLeft == 0) {
        int32_t n = fillRxChunk();  // asks the driver once per chunk
        if (n <= 0) return -1;
        adapter.rxChunkLeft = static_cast<uint32_t>(n);
    }
    uint8_t b = adapter.rxChunk[adapter.rxChunkPos++];
    --adapter.rxChunkLeft;
    return b;
}

uint32_t linkInputCount() {
    if (adapter.rxChunkLeft != 0) return adapter.rxChunkLeft;
    if (!adapter.hAdapter) return 0;
    return queuedBytes();
}

void drainInput() {
    // Ends as well when the driver reports bytes that its read does not give.
    while (readLinkByte() >= 0) {
    }
}

void writeLink(const uint8_t* bytes, uint32_t count) {
    if (!adapter.hAdapter) return;
    uint32_t written = 0;
    adapter.hAdapter->write(bytes, count, written);
}

bool waitLinkInput(uint32_t limitMs) {
    if (adapter.rxChunkLeft != 0) return true;
    if (!adapter.hAdapter) {
        platform::clock().sleepMs(limitMs);
        return false;
    }
    if (queuedBytes() != 0) return true;
    return adapter.hAdapter->waitReadable(limitMs);
}

int nextLinkByte(uint32_t limitMs) {
    if (linkInputCount() == 0) {
        waitLinkInput(limitMs);
        if (linkInputCount() == 0) return -1;
    }
    int b = readLinkByte();
    if (b < 0) platform::clock().sleepMs(limitMs);
    return b;
}

void closeAdapter() {
    if (!adapter.hAdapter) return;
    adapter.hAdapter->close();
    adapter.hAdapter.reset();
}

std::string adapterOpenHelp() {
    std::lock_guard<std::mutex> lk(report.mu);
    const char* access = "The user needs read/write access to the tty (for example membership of the dialout group).";
    if (report.accessDenied)
        return report.problem + ". Two ways to get access: the udev rule " + ADAPTER_UDEV_RULE +
               " that comes with the package gives it to the user at the desk (unplug the adapter and plug it in"
               " again after installing), or membership of the dialout group (sudo usermod -aG dialout $USER,"
               " then log in again).";
    if (report.rv == ADAPTER_LIST_FAILED)
        return "The serial ports could not be listed (" + report.problem + "). " + access;
    if (!report.choice.empty())
        return (report.problem.empty() ? report.choice + ": could not be opened" : report.problem) +
               ". Check the adapter port named by --port or [Adapter] Port. " + access;
    if (!report.problem.empty())
        return "The FT232R adapter was found but not opened: " + report.problem + ". " + access;
    return std::string("No FT232R adapter found (no serial port with the USB description \"") + ADAPTER_DESCRIPTION +
           "\"): plug it in, or name its port with --port PATH or [Adapter] Port in ZOR_Read.ini. " + access;
}

void resetAdapter() {
    closeAdapter();
    adapter.rxChunkLeft = 0;
    adapter.rxChunkPos = 0;
    adapter.unitEchoesSectors = false;
    std::lock_guard<std::mutex> lk(report.mu);
    report.overridePort.clear();
    report.rv = 0;
    report.accessDenied = false;
    report.choice.clear();
    report.problem.clear();
}
