// The UDP link to the viewer Orvane. Each telemetry log line travels in a
// numbered envelope closed by a CRC-16:
//     >1SF<number, 4 hex>,T;<line>;$<CRC-16 of all before ";$", 4 hex>
// and the viewer answers "<1SF<number>,T;OK;..." (delivered) or
// "<1SF....,C;WAIT;" (send it again in a while). One non-blocking socket on a
// port that the system picks carries everything; the window thread polls it
// every 100 ms and the worker that sends lines polls it while it waits for an
// answer, so whichever reads an answer applies it for both.
#pragma once
#include "platform/udp.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

constexpr int VIEWER_DATAGRAM_MAX = 2000;   // receive buffer
constexpr int ENVELOPE_HEAD_SIZE = 1032;    // ">1SF%04X,T;%s"
constexpr int ENVELOPE_SIZE = 1040;         // "%s;$%04X"
constexpr int LOG_LINE_MAX = 1020;          // the longest line that fits the envelope
constexpr int VIEWER_ADDRESS_MAX = 259;
constexpr int SEND_ATTEMPTS = 5;
constexpr int POLLS_PER_ATTEMPT = 1000;
constexpr uint32_t POLL_WAIT_MS = 2;        // each poll waits at most this long on the socket
constexpr uint32_t ATTEMPT_MIN_MS = 2000;   // an unanswered attempt lasts at least this long
constexpr uint32_t WAIT_REQUEST_PAUSE_MS = 500;
constexpr int32_t ACK_NONE = 0x10000;       // no 16-bit envelope number equals it
constexpr int32_t REPLY_MIN_LEN = 15;       // shorter datagrams are not parsed
constexpr int POLL_BATCH_MAX = 256;         // datagrams one poll takes at most

// Results of parseViewerReply.
constexpr int32_t REPLY_ACK = 0;
constexpr int32_t REPLY_WRONG_START = 2;
constexpr int32_t REPLY_WAIT = 3;
constexpr int32_t REPLY_OTHER = 4;

// The link's state, one for the process. The socket, MyPort and the viewer's
// address are set up on the window thread before any job runs and stay for the
// run; the other words are written whole by either thread.
struct ViewerLinkState {
    std::unique_ptr<platform::UdpSocket> viewerSocket;  // null: no socket
    std::atomic<uint16_t> MyPort{0};                    // local port; 0 without a socket
    std::string viewerAddress;                          // the IpAddr setting, at most 259 characters
    uint32_t viewerIp = 0;                              // viewerAddress read as dotted IPv4
    bool viewerIpValid = false;
    std::atomic<uint16_t> UdpPortOV{0};                 // the viewer's port (destination)
    std::atomic<int32_t> viewerAlive{0};                // a datagram came from the viewer
    std::atomic<uint16_t> msgCounter{0};                // number of the last envelope built
    std::atomic<int32_t> ackCounter{ACK_NONE};          // number of the last acknowledgement
    std::atomic<int32_t> waitRequested{0};              // the viewer asked to wait
    std::atomic<int32_t> lastRecvError{0};              // last receive error reported
    std::atomic<uint32_t> foreignDatagrams{0};          // datagrams not from the viewer, dropped
    std::atomic<uint32_t> lastForeignIp{0};             // sender of the last one reported
    std::atomic<int32_t> launchPending{0};              // the viewer we launched has not spoken yet
    bool socketsStarted = false;                        // the socket library is started
};

extern ViewerLinkState viewerLink;

// Window thread, at start: reads IpAddr and UdpPort and sets the socket up,
// asking Retry/Cancel on a failure. 0 ready, 2 the user gave up (no socket).
int32_t openViewerLink();
// 0, or -1 socket library not started, -2 no socket, -3 not bound, -4 no local address.
int32_t createViewerSocket();
// Wraps one log line in the next envelope and sends it with acknowledgement.
// A line longer than LOG_LINE_MAX is refused whole with a debug line.
void sendLogLine(const char* line);
// Sends a finished envelope until it is acknowledged or given up.
void send_UDP(const char* envelope);
// 0 sent (or count <= 0), -1 no socket, -2 fewer bytes went out.
int32_t sendDatagram(const uint8_t* bytes, int32_t count);
// Who a datagram comes from. The viewer is the address IpAddr at the port the
// lines go to (UdpPortOV): only its datagrams are replies. While a viewer that
// we launched has not spoken yet (launchPending), a datagram from 127.0.0.1,
// where we told it to send its alive message, is that viewer: it counts as a
// sign of life and hands its port over (lastViewerPort), but is no reply.
// Anything else is foreign and changes nothing.
enum class Sender { Foreign, Viewer, LaunchedViewer };
Sender senderOf(const platform::UdpAddress& from);
// Takes one waiting datagram into buf (at least VIEWER_DATAGRAM_MAX bytes);
// the byte count when it came from the viewer (or the launched viewer, see
// senderOf), else 0 (nothing, foreign, error). Never waits.
int32_t receiveDatagram(uint8_t* buf, platform::UdpAddress& from);
// Applies one reply of at least REPLY_MIN_LEN bytes: REPLY_ACK, REPLY_WRONG_START,
// REPLY_WAIT or REPLY_OTHER. Never reads past count or past byte 15.
int32_t parseViewerReply(const uint8_t* data, int32_t count);
// Takes the waiting datagrams and applies the viewer's: foreign ones are
// dropped on the way, and the poll ends after one datagram of the viewer, when
// nothing waits, or after POLL_BATCH_MAX datagrams. So a flood from elsewhere
// cannot fill the socket's queue in front of the viewer's answers. Window
// thread every 100 ms; the worker while it waits for the viewer.
void pollViewer();
// Waits until a datagram waits on the socket, at most limitMs (without a
// socket the time simply passes).
void waitForDatagram(uint32_t limitMs);
// 0..15 for a hex digit of either case, else 0.
int32_t hexDigitValue(char c);

// At process exit: closes the socket and releases the socket library.
void closeViewerLink();
// Closes the socket and puts every word back to its start value (tests).
void resetViewerLink();
