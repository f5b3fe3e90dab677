// SPDX-License-Identifier: GPL-3.0-or-later
// The UDP link to the viewer Orvane. Each telemetry log line travels in a
// numbered envelope closed by a CRC-16:
//     >1SF<number, 4 hex>,T;<line>;$<CRC-16 of all before ";$", 4 hex>
// and the viewer answers "<1SF<number>,T;OK;..." (delivered) or
// "<1SF....,C;WAIT;" (send it again in a while). One socket on a port that the
// system picks carries everything; the window thread polls it every 100 ms
// and the worker that sends lines receives on it, waiting, while it waits for
// an answer, so whichever reads an answer applies it for both. The application
// context owns the link; the front end sets it up before any job runs.
#pragma once
#include "platform/udp.h"
#include "telemetry/runtime_flags.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

constexpr int VIEWER_DATAGRAM_MAX = 2000;   // receive buffer
constexpr int ENVELOPE_SIZE = 1040;         // ">1SF" number ",T;" line ";$" CRC, and a NUL
constexpr int LOG_LINE_MAX = 1020;          // the longest line that fits the envelope
constexpr int VIEWER_ADDRESS_MAX = 259;
constexpr int SEND_ATTEMPTS = 5;
constexpr int POLLS_PER_ATTEMPT = 1000;
constexpr uint32_t POLL_WAIT_MS = 2;        // each poll waits at most this long on the socket
constexpr uint32_t ATTEMPT_MIN_MS = 2000;   // an unanswered attempt lasts at least this long
constexpr uint32_t WAIT_REQUEST_PAUSE_MS = 500;
constexpr int32_t ACK_NONE = 0x10000;       // no 16-bit envelope number equals it
constexpr uint16_t DEFAULT_VIEWER_PORT = 8080;  // the viewer's port until it has been heard from
constexpr int32_t REPLY_MIN_LEN = 15;       // shorter datagrams are not parsed
constexpr int POLL_BATCH_MAX = 256;         // datagrams one poll takes at most

// 0..15 for a hex digit of either case, else 0.
int32_t hexDigitValue(char c);

namespace zor {

// Who a datagram comes from. The viewer is the configured address at the port
// the lines go to: only its datagrams are replies. While a viewer that we
// launched has not spoken yet (launchPending), a datagram from 127.0.0.1,
// where we told it to send its alive message, is that viewer: it counts as a
// sign of life and hands its port over (lastViewerPort), but is no reply.
// Anything else is foreign and changes nothing.
enum class Sender { Foreign, Viewer, LaunchedViewer };

// What a reply from the viewer is.
enum class ViewerReply : int32_t {
    Ack = 0,         // an acknowledgement (its number is recorded)
    WrongStart = 2,  // not one of the viewer's envelopes
    Wait = 3,        // a wait request (recorded)
    Other = 4,       // too short, or an envelope of another kind
};

class ViewerLink {
public:
    // flags: "UDP enable", "save UDP file" and where UDP.LOG goes; it outlives
    // the link. stopRequested: whether the running job is asked to stop; a
    // line the viewer keeps answering with WAIT is given up when it is.
    ViewerLink(const RuntimeFlags& flags, std::function<bool()> stopRequested);
    ~ViewerLink();
    ViewerLink(const ViewerLink&) = delete;
    ViewerLink& operator=(const ViewerLink&) = delete;

    // Window thread, before any job: starts the socket library, takes the
    // viewer's address (cut to VIEWER_ADDRESS_MAX characters; dotted IPv4 or
    // no destination) and port, and sets the socket up: createSocket's result.
    int32_t open(const std::string& address, uint16_t port);
    // 0, or -1 socket library not started, -2 no socket, -3 not bound, -4 no local address.
    int32_t createSocket();
    // Closes the socket and releases the socket library (process exit).
    void close();

    // Wraps one log line in the next envelope and sends it with
    // acknowledgement. A line longer than LOG_LINE_MAX is refused whole with
    // a debug line.
    void sendLogLine(const char* line);
    // sendLogLine as a callable, for a line writer.
    std::function<void(const char*)> lineSender() {
        return [this](const char* line) { sendLogLine(line); };
    }
    // Sends a finished envelope of len bytes until it is acknowledged or
    // given up.
    void sendEnvelope(const char* envelope, size_t len);
    // 0 sent (or count <= 0), -1 no socket, -2 fewer bytes went out.
    int32_t sendDatagram(const uint8_t* bytes, int32_t count);

    Sender senderOf(const platform::UdpAddress& from) const;
    // Applies one reply of at least REPLY_MIN_LEN bytes and says what it
    // was. Never reads past count or past byte 15.
    ViewerReply parseViewerReply(const uint8_t* data, int32_t count);
    // Takes the waiting datagrams and applies the viewer's: foreign ones are
    // dropped on the way, and the poll ends after one datagram of the viewer,
    // when nothing waits, or after POLL_BATCH_MAX datagrams. So a flood from
    // elsewhere cannot fill the socket's queue in front of the viewer's
    // answers. The first take waits up to waitMs for a datagram (without a
    // socket the time simply passes). Window thread every 100 ms (no wait);
    // the worker while it waits for an answer.
    void pollViewer(uint32_t waitMs = 0);
    // Waits until a datagram waits on the socket, at most limitMs (without a
    // socket the time simply passes).
    void waitForDatagram(uint32_t limitMs);

    // What the link knows. The address and the socket are set on the window
    // thread before any job runs; the rest is read and written whole by
    // either thread.
    bool hasSocket() const { return socket_ != nullptr; }
    uint16_t myPort() const { return myPort_.load(); }  // local port; 0 without a socket
    const std::string& address() const { return address_; }
    uint32_t ip() const { return ip_; }
    // The viewer's port, where the lines go (the launched viewer's hand-over
    // and the UdpPort setting change it).
    uint16_t viewerPort() const { return viewerPort_.load(); }
    void setViewerPort(uint16_t port) { viewerPort_.store(port); }
    // The port the viewer last spoke from; DEFAULT_VIEWER_PORT until it has.
    uint16_t lastViewerPort() const { return lastViewerPort_.load(); }
    void setLastViewerPort(uint16_t port) { lastViewerPort_.store(port); }
    // A datagram came from the viewer since this was cleared (a line given up clears it).
    bool alive() const { return alive_.load() != 0; }
    void setAlive(bool on) { alive_.store(on ? 1 : 0); }
    // The viewer we launched has not spoken yet.
    void setLaunchPending(bool on) { launchPending_.store(on ? 1 : 0); }
    // The number of the last envelope built; the next is one more (modulo 2^16).
    uint16_t envelopeNumber() const { return msgCounter_.load(); }
    void setEnvelopeNumber(uint16_t n) { msgCounter_.store(n); }
    // The number of the last acknowledgement, ACK_NONE before one.
    int32_t ackNumber() const { return ackCounter_.load(); }
    // The last envelope built has been acknowledged.
    bool lastLineDelivered() const { return ackCounter_.load() == static_cast<int32_t>(msgCounter_.load()); }
    bool waitRequested() const { return waitRequested_.load() != 0; }
    uint32_t foreignDatagrams() const { return foreignDatagrams_.load(); }  // dropped, not from the viewer

private:
    enum class Take { Nothing, Dropped, Taken };
    Take takeDatagram(uint8_t* buf, platform::UdpAddress& from, int32_t& n, Sender& sender, uint32_t waitMs);
    void noteDatagram(const uint8_t* data, int32_t n, const platform::UdpAddress& from, Sender sender);

    const RuntimeFlags& flags_;
    std::function<bool()> stopRequested_;
    std::unique_ptr<platform::UdpSocket> socket_;  // null: no socket
    bool socketsStarted_ = false;
    std::string address_;  // the viewer's address as configured
    uint32_t ip_ = 0;      // address_ read as dotted IPv4
    bool ipValid_ = false;
    std::atomic<uint16_t> myPort_{0};
    std::atomic<uint16_t> viewerPort_{0};
    std::atomic<uint16_t> lastViewerPort_{DEFAULT_VIEWER_PORT};
    std::atomic<int32_t> alive_{0};
    std::atomic<uint16_t> msgCounter_{0};
    std::atomic<int32_t> ackCounter_{ACK_NONE};
    std::atomic<int32_t> waitRequested_{0};
    std::atomic<int32_t> lastRecvError_{0};
    std::atomic<uint32_t> foreignDatagrams_{0};
    std::atomic<uint32_t> lastForeignIp_{0};
    std::atomic<int32_t> launchPending_{0};
};

}  // namespace zor
