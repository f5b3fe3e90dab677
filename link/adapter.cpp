// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/adapter.h"

#include "link/link_session.h"
#include "platform/clock.h"
#include "platform/status_channel.h"

namespace zor {

// Opens the serial adapter for a link session, moves bytes through it and explains a failed open.
// openAdapter sets port_ and startLine then switches the line to its working speed. Input passes
// through one chunk buffer: fillRxChunk loads it from the driver, and readLinkByte hands it out
// byte by byte. Each open leaves a report under reportMu_, from which openHelp builds its advice.
const char* toString(AdapterResult r) {
    switch (r) {
    case AdapterResult::Ok: return "open";
    case AdapterResult::ListFailed: return "the serial ports could not be listed";
    case AdapterResult::NotOpened: return "no adapter was opened";
    }
    return "unknown";
}

LinkSession::~LinkSession() { closeAdapter(); }

// The fields change together under one lock, so openHelp cannot mix the results of two attempts.
void LinkSession::noteOpen(AdapterResult rv, const std::string& choice, const std::string& problem,
                           bool accessDenied, const std::string& search) {
    std::lock_guard<std::mutex> lk(reportMu_);
    reportSearch_ = search;
    reportRv_ = rv;
    reportAccessDenied_ = accessDenied;
    reportChoice_ = choice;
    reportProblem_ = problem;
}

// An empty choice searches by the adapter's USB description; otherwise choice is the path to open.
// A port still open from before is closed first.
AdapterResult LinkSession::openAdapter(const std::string& choice) {
    closeAdapter();
    unitEchoesSectors_ = false;
    platform::SerialSystem& drv = platform::serial();
    std::unique_ptr<platform::SerialPort> port;
    int32_t st;
    if (choice.empty()) {
        // Only the search by description needs the list of ports.
        uint32_t count = 0;
        if (drv.createDeviceList(count) != platform::SERIAL_OK) {
            noteOpen(AdapterResult::ListFailed, choice, drv.lastProblem());
            return AdapterResult::ListFailed;
        }
        st = drv.openByDescription(ADAPTER_DESCRIPTION, port);
    } else {
        st = drv.openByPath(choice, port);
    }
    // port_ is set only when the driver reports success and also hands over a port, so the test of
    // port_ below decides the result.
    if (st == platform::SERIAL_OK && port) {
        port_ = std::move(port);
        port_->setFlowControl(platform::SERIAL_FLOW_NONE);
        port_->setDataCharacteristics(platform::SERIAL_BITS_8, platform::SERIAL_STOP_BITS_1,
                                      platform::SERIAL_PARITY_NONE);
        port_->setBaudRate(LINK_OPEN_BAUD);
    }
    if (!port_) {
        // The search report is kept only when a search was made; openHelp uses it to tell a failed
        // search from a failed named port.
        noteOpen(AdapterResult::NotOpened, choice, drv.lastProblem(), st == platform::SERIAL_ACCESS_DENIED,
                 choice.empty() ? drv.searchReport() : std::string());
        return AdapterResult::NotOpened;
    }
    noteOpen(AdapterResult::Ok, choice, "");
    return AdapterResult::Ok;
}

void LinkSession::startLine() {
    if (!port_) return;
    port_->setBaudRate(LINK_BAUD);
    port_->setLatencyTimer(LINK_LATENCY_MS);
    // The setting is read back because the latency in effect may differ from the one asked for.
    platform::LatencySetting got = port_->latencyInEffect();
    if (got.route != platform::LatencyRoute::None)
        postDebugLineF("Adapter latency %u ms (%s)", got.ms,
                       got.route == platform::LatencyRoute::Timer ? "latency_timer" : "low-latency flag");
}

// The driver's receive-queue count; a failed query counts as empty.
uint32_t LinkSession::queuedBytes() {
    uint32_t rx = 0, tx = 0, ev = 0;
    // port_ is not tested here: the callers in this class do that first.
    if (port_->getStatus(rx, tx, ev) != platform::SERIAL_OK) return 0;
    return rx;
}

// Call it only with the chunk used up, since it resets the position and overwrites the buffer.
// Returns -1 without a port, 0 when nothing was got, else the byte count.
int32_t LinkSession::fillRxChunk() {
    if (!port_) return -1;
    rxChunkPos_ = 0;
    uint32_t queued = queuedBytes();
    if (queued == 0) return 0;
    // With 300 bytes queued, 260 are read now and 40 stay with the driver for the next chunk.
    uint32_t want = queued < RX_CHUNK_SIZE ? queued : RX_CHUNK_SIZE;
    uint32_t got = 0;
    if (port_->read(rxChunk_, want, got) != platform::SERIAL_OK) return 0;
    // Capped so that rxChunkLeft_ can never lead readLinkByte past the bytes asked for.
    return static_cast<int32_t>(got > want ? want : got);
}

// Returns 0 to 255, or -1 when there is no byte; the int keeps a received 0xFF apart from -1.
int LinkSession::readLinkByte() {
    if (rxChunkLeft_ == 0) {
        int32_t n = fillRxChunk();  // asks the driver once per chunk
        if (n <= 0) return -1;
        rxChunkLeft_ = static_cast<uint32_t>(n);
    }
    uint8_t b = rxChunk_[rxChunkPos_++];
    --rxChunkLeft_;
    return b;
}

// Gives the rest of the chunk or the driver's count, not their sum: 10 left and 50 queued gives
// 10. Use it as a test for input, not as a total.
uint32_t LinkSession::linkInputCount() {
    if (rxChunkLeft_ != 0) return rxChunkLeft_;
    if (!port_) return 0;
    return queuedBytes();
}

void LinkSession::drainInput() {
    // Ends as well when the driver reports bytes that its read does not give.
    while (readLinkByte() >= 0) {
    }
}

void LinkSession::writeLink(const uint8_t* bytes, uint32_t count) {
    if (!port_) return;
    uint32_t written = 0;
    port_->write(bytes, count, written);
}

bool LinkSession::waitLinkInput(uint32_t limitMs) {
    // Bytes already in the chunk no longer show in the driver's queue, so they are looked at
    // first.
    if (rxChunkLeft_ != 0) return true;
    if (!port_) {
        // Sleeps the full limit even without a port, so a caller that polls in a loop does not
        // spin.
        platform::clock().sleepMs(limitMs);
        return false;
    }
    if (queuedBytes() != 0) return true;
    return port_->waitReadable(limitMs);
}

int LinkSession::nextLinkByte(uint32_t limitMs) {
    if (linkInputCount() == 0) {
        waitLinkInput(limitMs);
        // Asked again after the wait, so the driver's count decides, not the wait's result.
        if (linkInputCount() == 0) return -1;
    }
    int b = readLinkByte();
    // The driver reported bytes but its read gave none. The pause keeps a retrying caller from
    // spinning; together with the wait above, a call can take about twice limitMs.
    if (b < 0) platform::clock().sleepMs(limitMs);
    return b;
}

// Calling it again does nothing, so the destructor can follow an explicit close. The reset makes
// port_ null, which the other methods test for.
void LinkSession::closeAdapter() {
    if (!port_) return;
    port_->close();
    port_.reset();
}

// Meant for use after a failed open: there is no branch for Ok. The order of the tests matters, as
// a refused port may also have a choice or a search report set, and the access advice must win.
std::string LinkSession::openHelp() const {
    std::lock_guard<std::mutex> lk(reportMu_);
    platform::SerialSystem& drv = platform::serial();
    const std::string access = drv.accessAdvice(false);
    if (reportAccessDenied_) return reportProblem_ + ". " + drv.accessAdvice(true);
    if (reportRv_ == AdapterResult::ListFailed)
        return "The serial ports could not be listed (" + reportProblem_ + "). " + access;
    if (!reportChoice_.empty())
        return (reportProblem_.empty() ? reportChoice_ + ": could not be opened" : reportProblem_) +
               ". Check the adapter port named by --port or [Adapter] Port. " + access;
    if (!reportSearch_.empty())
        return "No FT232R adapter found (" + reportSearch_ +
               "): plug it in, or name its port with --port PORT or [Adapter] Port in ZOR_Read.ini. " + access;
    // Reached only with no named port and no search report, so a recorded problem means that
    // opening failed, not finding.
    if (!reportProblem_.empty())
        return "The FT232R adapter was found but not opened: " + reportProblem_ + ". " + access;
    return std::string("No FT232R adapter found (no serial port with the USB description \"") + ADAPTER_DESCRIPTION +
           "\"): plug it in, or name its port with --port PATH or [Adapter] Port in ZOR_Read.ini. " + access;
}

}  // namespace zor
