// SPDX-License-Identifier: GPL-3.0-or-later
// IPv4 datagram sockets as the tool uses them: one socket bound to a port
// that the system picks, datagrams sent to and taken from it without waiting,
// and waiting for one to arrive with a time limit. The real form works on POSIX
// sockets; MemoryNetwork (memory_network.h) stands in for tests and fails on
// demand.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace platform {

// An IPv4 address and port, both in host order (127.0.0.1 is 0x7F000001).
struct UdpAddress {
    uint32_t ip = 0;
    uint16_t port = 0;
    bool operator==(const UdpAddress&) const = default;
};

constexpr uint32_t IPV4_ANY = 0;
constexpr uint32_t IPV4_LOOPBACK = 0x7F000001;

// Reads a dotted IPv4 address: exactly four decimal parts of 0..255, nothing
// else (no name lookup, no short forms). False when the text is not one.
bool parseIpv4(const std::string& text, uint32_t& ip);
std::string formatIpv4(uint32_t ip);
// The loopback network 127.0.0.0/8.
inline bool isLoopback(uint32_t ip) { return (ip >> 24) == 127; }

class UdpSocket {
public:
    virtual ~UdpSocket() = default;
    virtual uint16_t localPort() const = 0;
    // Sends one datagram. Returns the count that went out, or -1.
    virtual long sendTo(const void* bytes, size_t count, const UdpAddress& to) = 0;
    // Takes one waiting datagram and its sender; never waits. Returns the
    // count (a longer datagram is cut to cap), 0 when nothing was waiting or
    // the datagram was empty, or -1 with the system's error code in error.
    virtual long receiveFrom(void* buf, size_t cap, UdpAddress& from, int& error) = 0;
    // Returns true as soon as a datagram waits, false after limitMs on the
    // process clock (platform::clock()).
    virtual bool waitReadable(uint32_t limitMs) = 0;
    // Takes one datagram as receiveFrom does, first waiting up to limitMs on
    // the process clock for one to arrive (0: no wait). Returns 0 when none
    // came in time; the wait may end early, so callers that need the whole
    // time look at the clock. This form waits and then takes; a socket of
    // the system overrides it with one receive that blocks, so that a reply
    // on its way costs one call instead of two.
    virtual long receiveWithin(void* buf, size_t cap, UdpAddress& from, int& error, uint32_t limitMs) {
        if (limitMs > 0 && !waitReadable(limitMs)) return 0;
        return receiveFrom(buf, cap, from, error);
    }
};

enum class UdpOpenResult { Ok, CreateFailed, BindFailed, AddressFailed };

class UdpNetwork {
public:
    virtual ~UdpNetwork() = default;
    // Starts the platform's socket library. False when it cannot be used.
    virtual bool startup() = 0;
    virtual void cleanup() = 0;
    // Creates a datagram socket bound to bindTo (port 0: the system picks
    // one) and reads back its local port. Only its waits wait.
    virtual UdpOpenResult open(const UdpAddress& bindTo, std::unique_ptr<UdpSocket>& out) = 0;
};

UdpNetwork& network();
void setNetwork(UdpNetwork* n);  // nullptr: the real network
UdpNetwork& realNetwork();

}  // namespace platform
