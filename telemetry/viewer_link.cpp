#include "telemetry/viewer_link.h"

#include "app/app_context.h"
#include "app/settings.h"
#include "platform/status_channel.h"
#include "link/link_frame.h"
#include "platform/clock.h"
#include "platform/prompts.h"
#include "telemetry/diag_log.h"

#include <cstdio>
#include <cstring>
#include <string>

ViewerLinkState viewerLink;

namespace {

// A datagram from the viewer is a sign of life and tells the viewer's port;
// only the viewer's own (not the launched viewer's hand-over) may be a reply.
void noteDatagram(const uint8_t* data, int32_t n, const platform::UdpAddress& from, Sender sender) {
    lastViewerPort.store(from.port);
    viewerLink.viewerAlive.store(1);
    if (sender == Sender::LaunchedViewer) viewerLink.launchPending.store(0);
    if (sender == Sender::Viewer && n >= REPLY_MIN_LEN) parseViewerReply(data, n);
    platform::clock().notify();  // a worker may wait for viewerAlive
}

enum class Take { Nothing, Dropped, Taken };

// Takes one datagram; Taken when it came from the viewer (n bytes in buf).
Take takeDatagram(uint8_t* buf, platform::UdpAddress& from, int32_t& n, Sender& sender) {
    n = 0;
    if (!viewerLink.viewerSocket) return Take::Nothing;
    int err = 0;
    long got = viewerLink.viewerSocket->receiveFrom(buf, VIEWER_DATAGRAM_MAX, from, err);
    if (got < 0) {
        if (viewerLink.lastRecvError.exchange(err) != err) postDebugLineF("recvfrom Error=%d", err);
        return Take::Nothing;
    }
    if (got == 0) return Take::Nothing;
    sender = senderOf(from);
    if (sender == Sender::Foreign) {
        // Another program could otherwise fake a sign of life, an
        // acknowledgement, a wait request or the viewer's port.
        viewerLink.foreignDatagrams.fetch_add(1);
        if (viewerLink.lastForeignIp.exchange(from.ip) != from.ip)
            postDebugLineF("Datagram from %s:%u dropped (not the viewer)", platform::formatIpv4(from.ip).c_str(),
                           from.port);
        return Take::Dropped;
    }
    n = static_cast<int32_t>(got);
    return Take::Taken;
}

}  // namespace

Sender senderOf(const platform::UdpAddress& from) {
    if (viewerLink.viewerIpValid && from.ip == viewerLink.viewerIp && from.port == viewerLink.UdpPortOV.load())
        return Sender::Viewer;
    if (viewerLink.launchPending.load() && from.ip == platform::IPV4_LOOPBACK) return Sender::LaunchedViewer;
    return Sender::Foreign;
}

void waitForDatagram(uint32_t limitMs) {
    if (viewerLink.viewerSocket)
        viewerLink.viewerSocket->waitReadable(limitMs);
    else
        platform::clock().sleepMs(limitMs);
}

int32_t hexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 0;
}

int32_t parseViewerReply(const uint8_t* data, int32_t count) {
    if (!data || count < REPLY_MIN_LEN) return REPLY_OTHER;
    if (memcmp(data, "<1SF", 4) != 0) return REPLY_WRONG_START;
    if (count >= 16 && memcmp(data + 8, ",C;WAIT;", 8) == 0) {
        viewerLink.waitRequested.store(1);
        return REPLY_WAIT;
    }
    if (memcmp(data + 8, ",T;OK;", 6) == 0) {
        int32_t n = 0;
        for (int i = 4; i < 8; ++i) n = n * 16 + hexDigitValue(static_cast<char>(data[i]));
        viewerLink.ackCounter.store(n);
        return REPLY_ACK;
    }
    return REPLY_OTHER;
}

int32_t createViewerSocket() {
    if (!viewerLink.socketsStarted) return -1;
    if (viewerLink.viewerSocket) {
        viewerLink.viewerSocket.reset();
        viewerLink.MyPort.store(0);
    }
    // A viewer on this machine is reached through the loopback address only,
    // so nothing from the network can reach the socket; a viewer elsewhere
    // needs a socket on every address.
    uint32_t bindIp = viewerLink.viewerIpValid && platform::isLoopback(viewerLink.viewerIp) ? platform::IPV4_LOOPBACK
                                                                                             : platform::IPV4_ANY;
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
    viewerLink.MyPort.store(sock->localPort());
    viewerLink.viewerSocket = std::move(sock);
    return 0;
}

int32_t openViewerLink() {
    for (;;) {
        viewerLink.socketsStarted = platform::network().startup();
        buildSettingsPath();
        viewerLink.viewerAddress = readIpAddr();
        if (viewerLink.viewerAddress.size() > VIEWER_ADDRESS_MAX) viewerLink.viewerAddress.resize(VIEWER_ADDRESS_MAX);
        viewerLink.viewerIpValid = platform::parseIpv4(viewerLink.viewerAddress, viewerLink.viewerIp);
        buildSettingsPath();
        viewerLink.UdpPortOV.store(static_cast<uint16_t>(readUdpPort()));
        int32_t r = createViewerSocket();
        if (r == 0) return 0;
        char text[64];
        snprintf(text, sizeof text, "TCPIP socket error! (rv=%d)", r);
        platform::Answer a =
            platform::prompter().messageBox(text, "Error", platform::Icon::Error, platform::Buttons::RetryCancel);
        if (a != platform::Answer::Retry) return 2;
    }
}

int32_t sendDatagram(const uint8_t* bytes, int32_t count) {
    if (!viewerLink.viewerSocket) return -1;
    if (count <= 0) return 0;
    // An address that is not dotted IPv4 gives no destination: nothing goes out.
    if (!viewerLink.viewerIpValid) return -2;
    platform::UdpAddress to{viewerLink.viewerIp, viewerLink.UdpPortOV.load()};
    long sent = viewerLink.viewerSocket->sendTo(bytes, static_cast<size_t>(count), to);
    return sent == count ? 0 : -2;
}

int32_t receiveDatagram(uint8_t* buf, platform::UdpAddress& from) {
    int32_t n = 0;
    Sender sender = Sender::Foreign;
    return takeDatagram(buf, from, n, sender) == Take::Taken ? n : 0;
}

void pollViewer() {
    uint8_t buf[VIEWER_DATAGRAM_MAX];
    platform::UdpAddress from;
    for (int i = 0; i < POLL_BATCH_MAX; ++i) {
        int32_t n = 0;
        Sender sender = Sender::Foreign;
        Take t = takeDatagram(buf, from, n, sender);
        if (t == Take::Nothing) return;
        if (t == Take::Taken) {
            noteDatagram(buf, n, from, sender);
            return;
        }
    }
}

void send_UDP(const char* envelope) {
    size_t len = strlen(envelope);
    const zor::RuntimeFlags& flags = zor::appContext().flags;
    if (flags.saveUdpFile.load()) {
        std::string entry = "\r\n";
        entry.append(envelope, len);
        appendToFile(flags.udpLogPath, entry.data(), entry.size());
    }
    platform::Clock& clk = platform::clock();
    int k = 0;
    for (;;) {
        if (!flags.udpEnabled.load()) break;
        viewerLink.waitRequested.store(0);
        viewerLink.ackCounter.store(ACK_NONE);
        sendDatagram(reinterpret_cast<const uint8_t*>(envelope), static_cast<int32_t>(len));

        // Up to POLLS_PER_ATTEMPT polls; each waits on the socket for at most
        // POLL_WAIT_MS, so an answer is taken as soon as it arrives, and an
        // unanswered attempt still lasts ATTEMPT_MIN_MS.
        uint32_t start = clk.tickMs();
        bool waitRequest = false;
        for (int polls = 1;; ++polls) {
            pollViewer();
            if (viewerLink.ackCounter.load() == static_cast<int32_t>(viewerLink.msgCounter.load())) return;
            if (viewerLink.waitRequested.load()) {
                waitRequest = true;
                break;
            }
            if (polls >= POLLS_PER_ATTEMPT && clk.tickMs() - start >= ATTEMPT_MIN_MS) break;
            waitForDatagram(POLL_WAIT_MS);
        }
        if (waitRequest) {
            postProgressText("Wait");
            // A viewer may ask to wait for ever; a user's Break then ends the
            // line here instead of never.
            if (zor::appContext().jobs->stopRequest().load()) return;
            clk.sleepMs(WAIT_REQUEST_PAUSE_MS);
            k = 1;
            continue;
        }
        postDebugLine("send_UDP retry");
        if (++k >= SEND_ATTEMPTS) break;
    }
    viewerLink.viewerAlive.store(0);
}

void sendLogLine(const char* line) {
    if (!line) line = "";
    size_t n = strlen(line);
    if (n > static_cast<size_t>(LOG_LINE_MAX)) {
        postDebugLineF("Log line of %zu characters is too long for the viewer, not sent", n);
        return;
    }
    uint16_t number = static_cast<uint16_t>(viewerLink.msgCounter.load() + 1);
    viewerLink.msgCounter.store(number);
    char head[ENVELOPE_HEAD_SIZE];
    int headLen = snprintf(head, sizeof head, ">1SF%04X,T;%s", number, line);
    uint16_t crc = crc16(reinterpret_cast<const uint8_t*>(head), static_cast<size_t>(headLen));
    char envelope[ENVELOPE_SIZE];
    snprintf(envelope, sizeof envelope, "%s;$%04X", head, crc);
    send_UDP(envelope);
}

void closeViewerLink() {
    viewerLink.viewerSocket.reset();
    viewerLink.MyPort.store(0);
    if (viewerLink.socketsStarted) platform::network().cleanup();
    viewerLink.socketsStarted = false;
}

void resetViewerLink() {
    viewerLink.viewerSocket.reset();
    viewerLink.MyPort.store(0);
    viewerLink.viewerAddress.clear();
    viewerLink.viewerIp = 0;
    viewerLink.viewerIpValid = false;
    viewerLink.UdpPortOV.store(0);
    viewerLink.viewerAlive.store(0);
    viewerLink.msgCounter.store(0);
    viewerLink.ackCounter.store(ACK_NONE);
    viewerLink.waitRequested.store(0);
    viewerLink.lastRecvError.store(0);
    viewerLink.foreignDatagrams.store(0);
    viewerLink.lastForeignIp.store(0);
    viewerLink.launchPending.store(0);
    viewerLink.socketsStarted = false;
}
