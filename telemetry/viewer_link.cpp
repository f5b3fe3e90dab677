// SPDX-License-Identifier: GPL-3.0-or-later
#include "telemetry/viewer_link.h"

#include "link/link_frame.h"
#include "platform/clock.h"
#include "platform/status_channel.h"
#include "telemetry/diag_log.h"

#include <cstdio>
#include <cstring>
#include <string>

int32_t hexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 0;
}

namespace zor {

ViewerLink::ViewerLink(const RuntimeFlags& flags, std::function<bool()> stopRequested)
    : flags_(flags), stopRequested_(std::move(stopRequested)) {}

ViewerLink::~ViewerLink() { close(); }

// A datagram from the viewer is a sign of life and tells the viewer's port;
// only the viewer's own (not the launched viewer's hand-over) may be a reply.
void ViewerLink::noteDatagram(const uint8_t* data, int32_t n, const platform::UdpAddress& from, Sender sender) {
    lastViewerPort_.store(from.port);
    alive_.store(1);
    if (sender == Sender::LaunchedViewer) launchPending_.store(0);
    if (sender == Sender::Viewer && n >= REPLY_MIN_LEN) parseViewerReply(data, n);
    platform::clock().notify();  // a worker may wait for the sign of life
}

// Takes one datagram, waiting up to waitMs for it; Taken when it came from
// the viewer (n bytes in buf).
ViewerLink::Take ViewerLink::takeDatagram(uint8_t* buf, platform::UdpAddress& from, int32_t& n, Sender& sender,
                                          uint32_t waitMs) {
    n = 0;
    if (!socket_) return Take::Nothing;
    int err = 0;
    long got = socket_->receiveWithin(buf, VIEWER_DATAGRAM_MAX, from, err, waitMs);
    if (got < 0) {
        if (lastRecvError_.exchange(err) != err) postDebugLineF("recvfrom Error=%d", err);
        return Take::Nothing;
    }
    if (got == 0) return Take::Nothing;
    sender = senderOf(from);
    if (sender == Sender::Foreign) {
        // Another program could otherwise fake a sign of life, an
        // acknowledgement, a wait request or the viewer's port.
        foreignDatagrams_.fetch_add(1);
        if (lastForeignIp_.exchange(from.ip) != from.ip)
            postDebugLineF("Datagram from %s:%u dropped (not the viewer)", platform::formatIpv4(from.ip).c_str(),
                           from.port);
        return Take::Dropped;
    }
    n = static_cast<int32_t>(got);
    return Take::Taken;
}

Sender ViewerLink::senderOf(const platform::UdpAddress& from) const {
    if (ipValid_ && from.ip == ip_ && from.port == viewerPort_.load()) return Sender::Viewer;
    if (launchPending_.load() && from.ip == platform::IPV4_LOOPBACK) return Sender::LaunchedViewer;
    return Sender::Foreign;
}

void ViewerLink::waitForDatagram(uint32_t limitMs) {
    if (socket_)
        socket_->waitReadable(limitMs);
    else
        platform::clock().sleepMs(limitMs);
}

ViewerReply ViewerLink::parseViewerReply(const uint8_t* data, int32_t count) {
    if (!data || count < REPLY_MIN_LEN) return ViewerReply::Other;
    if (memcmp(data, "<1SF", 4) != 0) return ViewerReply::WrongStart;
    if (count >= 16 && memcmp(data + 8, ",C;WAIT;", 8) == 0) {
        waitRequested_.store(1);
        return ViewerReply::Wait;
    }
    if (memcmp(data + 8, ",T;OK;", 6) == 0) {
        int32_t n = 0;
        for (int i = 4; i < 8; ++i) n = n * 16 + hexDigitValue(static_cast<char>(data[i]));
        ackCounter_.store(n);
        return ViewerReply::Ack;
    }
    return ViewerReply::Other;
}

int32_t ViewerLink::createSocket() {
    if (!socketsStarted_) return -1;
    if (socket_) {
        socket_.reset();
        myPort_.store(0);
    }
    // A viewer on this machine is reached through the loopback address only,
    // so nothing from the network can reach the socket; a viewer elsewhere
    // needs a socket on every address.
    uint32_t bindIp = ipValid_ && platform::isLoopback(ip_) ? platform::IPV4_LOOPBACK : platform::IPV4_ANY;
    std::unique_ptr<platform::UdpSocket> sock;
    switch (platform::network().open({bindIp, 0}, sock)) {
    case platform::UdpOpenResult::Ok:
        break;
    case platform::UdpOpenResult::CreateFailed:
        return -2;
    case platform::UdpOpenResult::BindFailed:
        return -3;
    case platform::UdpOpenResult::AddressFailed:
        return -4;
    }
    myPort_.store(sock->localPort());
    socket_ = std::move(sock);
    return 0;
}

int32_t ViewerLink::open(const std::string& address, uint16_t port) {
    socketsStarted_ = platform::network().startup();
    address_ = address.size() > VIEWER_ADDRESS_MAX ? address.substr(0, VIEWER_ADDRESS_MAX) : address;
    ipValid_ = platform::parseIpv4(address_, ip_);
    viewerPort_.store(port);
    return createSocket();
}

int32_t ViewerLink::sendDatagram(const uint8_t* bytes, int32_t count) {
    if (!socket_) return -1;
    if (count <= 0) return 0;
    // An address that is not dotted IPv4 gives no destination: nothing goes out.
    if (!ipValid_) return -2;
    platform::UdpAddress to{ip_, viewerPort_.load()};
    long sent = socket_->sendTo(bytes, static_cast<size_t>(count), to);
    return sent == count ? 0 : -2;
}

void ViewerLink::pollViewer(uint32_t waitMs) {
    if (!socket_) {
        if (waitMs > 0) platform::clock().sleepMs(waitMs);  // the wait passes all the same
        return;
    }
    uint8_t buf[VIEWER_DATAGRAM_MAX];
    platform::UdpAddress from;
    for (int i = 0; i < POLL_BATCH_MAX; ++i) {
        int32_t n = 0;
        Sender sender = Sender::Foreign;
        Take t = takeDatagram(buf, from, n, sender, i == 0 ? waitMs : 0);
        if (t == Take::Nothing) return;
        if (t == Take::Taken) {
            noteDatagram(buf, n, from, sender);
            return;
        }
    }
}

void ViewerLink::sendEnvelope(const char* envelope, size_t len) {
    if (flags_.saveUdpFile.load()) {
        std::string entry = "\r\n";
        entry.append(envelope, len);
        appendToFile(flags_.udpLogPath, entry.data(), entry.size());
    }
    platform::Clock& clk = platform::clock();
    int k = 0;
    for (;;) {
        if (!flags_.udpEnabled.load()) break;
        waitRequested_.store(0);
        ackCounter_.store(ACK_NONE);
        sendDatagram(reinterpret_cast<const uint8_t*>(envelope), static_cast<int32_t>(len));

        // Up to POLLS_PER_ATTEMPT polls; each waits on the socket for at most
        // POLL_WAIT_MS in the receive itself, so an answer is taken as soon
        // as it arrives, in one call (and no poll is spent before the viewer
        // can have answered), and an unanswered attempt still lasts
        // ATTEMPT_MIN_MS.
        uint32_t start = clk.tickMs();
        bool waitRequest = false;
        for (int polls = 1;; ++polls) {
            pollViewer(POLL_WAIT_MS);
            if (lastLineDelivered()) return;
            if (waitRequested_.load()) {
                waitRequest = true;
                break;
            }
            if (polls >= POLLS_PER_ATTEMPT && clk.tickMs() - start >= ATTEMPT_MIN_MS) break;
        }
        if (waitRequest) {
            postProgressText("Wait");
            // A viewer may ask to wait for ever; a user's Break then ends the
            // line here instead of never.
            if (stopRequested_ && stopRequested_()) return;
            clk.sleepMs(WAIT_REQUEST_PAUSE_MS);
            k = 1;
            continue;
        }
        postDebugLine("send_UDP retry");
        if (++k >= SEND_ATTEMPTS) break;
    }
    alive_.store(0);
}

static_assert(11 + LOG_LINE_MAX + 6 + 1 <= ENVELOPE_SIZE, "the longest line's envelope fits");

void ViewerLink::sendLogLine(const char* line) {
    if (!line) line = "";
    size_t n = strlen(line);
    if (n > static_cast<size_t>(LOG_LINE_MAX)) {
        postDebugLineF("Log line of %s characters is too long for the viewer, not sent", std::to_string(n).c_str());
        return;
    }
    uint16_t number = static_cast<uint16_t>(msgCounter_.load() + 1);
    msgCounter_.store(number);
    // ">1SF" number ",T;" line ";$" CRC-16 of all before ";$", built in place
    // (one line per round trip: no formatting library on this path).
    char envelope[ENVELOPE_SIZE];
    memcpy(envelope, ">1SF", 4);
    putHex4(envelope + 4, number);
    memcpy(envelope + 8, ",T;", 3);
    memcpy(envelope + 11, line, n);
    size_t headLen = 11 + n;
    uint16_t crc = crc16(reinterpret_cast<const uint8_t*>(envelope), headLen);
    memcpy(envelope + headLen, ";$", 2);
    putHex4(envelope + headLen + 2, crc);
    envelope[headLen + 6] = '\0';
    sendEnvelope(envelope, headLen + 6);
}

void ViewerLink::close() {
    socket_.reset();
    myPort_.store(0);
    if (socketsStarted_) platform::network().cleanup();
    socketsStarted_ = false;
}

}  // namespace zor
