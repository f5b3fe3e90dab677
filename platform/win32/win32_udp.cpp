// SPDX-License-Identifier: GPL-3.0-or-later
// Datagram sockets on Windows Sockets 2: the library started once per
// process for the program's life (startup/cleanup count as WSAStartup does),
// a non-blocking socket (FIONBIO) with a 1 MiB receive queue, select() for
// the wait. A datagram too long for the buffer is cut (WSAEMSGSIZE, as
// recvfrom cuts on POSIX); the "port unreachable" report that Windows hands
// to the next receive after a send to a closed port (WSAECONNRESET) is turned
// off, and taken as nothing waiting where it still comes, so a viewer that
// went away does not look like an error of our socket.
#include "platform/clock.h"
#include "platform/udp.h"

#include <winsock2.h>
#include <ws2tcpip.h>

namespace platform {
namespace {

constexpr int RECEIVE_QUEUE_BYTES = 1 << 20;
// The socket control that turns the "port unreachable" reports off (the
// system's number; the cross compiler's headers lack it).
constexpr DWORD UDP_CONNRESET_CONTROL = _WSAIOW(IOC_VENDOR, 12);

sockaddr_in toSockaddr(const UdpAddress& a) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(a.ip);
    sa.sin_port = htons(a.port);
    return sa;
}

class WinsockUdpSocket : public UdpSocket {
public:
    WinsockUdpSocket(SOCKET s, uint16_t port) : s_(s), port_(port) {}
    ~WinsockUdpSocket() override { closesocket(s_); }

    uint16_t localPort() const override { return port_; }

    long sendTo(const void* bytes, size_t count, const UdpAddress& to) override {
        sockaddr_in sa = toSockaddr(to);
        int n = ::sendto(s_, static_cast<const char*>(bytes), static_cast<int>(count), 0,
                         reinterpret_cast<const sockaddr*>(&sa), sizeof sa);
        return n == SOCKET_ERROR ? -1 : n;
    }

    long receiveFrom(void* buf, size_t cap, UdpAddress& from, int& error) override {
        sockaddr_in sa{};
        int len = sizeof sa;
        int n = ::recvfrom(s_, static_cast<char*>(buf), static_cast<int>(cap), 0, reinterpret_cast<sockaddr*>(&sa), &len);
        if (n == SOCKET_ERROR) {
            int e = WSAGetLastError();
            if (e == WSAEMSGSIZE) {
                n = static_cast<int>(cap);
            } else {
                if (e == WSAEWOULDBLOCK || e == WSAECONNRESET) return 0;
                error = e;
                return -1;
            }
        }
        from.ip = ntohl(sa.sin_addr.s_addr);
        from.port = ntohs(sa.sin_port);
        return n;
    }

    bool waitReadable(uint32_t limitMs) override {
        Clock& c = clock();
        if (&c == &realClock()) return selectFor(limitMs);
        return c.waitFor([this] { return selectFor(0); }, limitMs);
    }

private:
    bool selectFor(uint32_t ms) {
        fd_set rd;
        FD_ZERO(&rd);
        FD_SET(s_, &rd);
        timeval tv{static_cast<long>(ms / 1000), static_cast<long>((ms % 1000) * 1000)};
        return ::select(0, &rd, nullptr, nullptr, &tv) > 0;
    }

    SOCKET s_;
    uint16_t port_;
};

class WinsockNetwork : public UdpNetwork {
public:
    bool startup() override {
        WSADATA d;
        return WSAStartup(MAKEWORD(2, 2), &d) == 0;
    }
    void cleanup() override { WSACleanup(); }

    UdpOpenResult open(const UdpAddress& bindTo, std::unique_ptr<UdpSocket>& out) override {
        out.reset();
        SOCKET s = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
        if (s == INVALID_SOCKET) return UdpOpenResult::CreateFailed;
        // Not inherited by a program the tool starts (the viewer).
        SetHandleInformation(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT, 0);
        sockaddr_in sa = toSockaddr(bindTo);
        if (::bind(s, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0) {
            closesocket(s);
            return UdpOpenResult::BindFailed;
        }
        sockaddr_in local{};
        int len = sizeof local;
        if (::getsockname(s, reinterpret_cast<sockaddr*>(&local), &len) != 0) {
            closesocket(s);
            return UdpOpenResult::AddressFailed;
        }
        // No "port unreachable" reports at all (a send to a viewer that has
        // gone would otherwise fail the next receive).
        BOOL report = FALSE;
        DWORD got = 0;
        WSAIoctl(s, UDP_CONNRESET_CONTROL, &report, sizeof report, nullptr, 0, &got, nullptr, nullptr);
        u_long nonBlocking = 1;
        ioctlsocket(s, FIONBIO, &nonBlocking);
        int rcvbuf = RECEIVE_QUEUE_BYTES;
        setsockopt(s, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&rcvbuf), sizeof rcvbuf);
        out = std::make_unique<WinsockUdpSocket>(s, ntohs(local.sin_port));
        return UdpOpenResult::Ok;
    }
};

}  // namespace

UdpNetwork& realNetwork() {
    static WinsockNetwork n;
    return n;
}

}  // namespace platform
