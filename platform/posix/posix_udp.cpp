// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/clock.h"
#include "platform/udp.h"

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace platform {
namespace {

constexpr int RECEIVE_QUEUE_BYTES = 1 << 20;

sockaddr_in toSockaddr(const UdpAddress& a) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(a.ip);
    sa.sin_port = htons(a.port);
    return sa;
}

class PosixUdpSocket : public UdpSocket {
public:
    PosixUdpSocket(int fd, uint16_t port) : fd_(fd), port_(port) {}
    ~PosixUdpSocket() override { ::close(fd_); }

    uint16_t localPort() const override { return port_; }

    long sendTo(const void* bytes, size_t count, const UdpAddress& to) override {
        sockaddr_in sa = toSockaddr(to);
        for (;;) {
            ssize_t n = ::sendto(fd_, bytes, count, MSG_DONTWAIT, reinterpret_cast<const sockaddr*>(&sa), sizeof sa);
            if (n < 0 && errno == EINTR) continue;
            return static_cast<long>(n);
        }
    }

    long receiveFrom(void* buf, size_t cap, UdpAddress& from, int& error) override {
        return receive(buf, cap, from, error, MSG_DONTWAIT);
    }

    long receiveWithin(void* buf, size_t cap, UdpAddress& from, int& error, uint32_t limitMs) override {
        // A test's clock: wait on that clock, then take.
        if (limitMs == 0 || &clock() != &realClock())
            return UdpSocket::receiveWithin(buf, cap, from, error, limitMs);
        // One receive that blocks for at most limitMs (the socket's receive
        // time-out): no look at the socket before it.
        if (receiveLimitMs_.exchange(limitMs) != limitMs) {
            timeval tv{static_cast<time_t>(limitMs / 1000), static_cast<suseconds_t>((limitMs % 1000) * 1000)};
            ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        }
        return receive(buf, cap, from, error, 0);
    }

    bool waitReadable(uint32_t limitMs) override {
        Clock& c = clock();
        if (&c == &realClock()) return pollFor(static_cast<int>(limitMs));
        // A test's clock: the socket is only looked at, and the time passes
        // on that clock (its scheduled events may bring the datagram).
        return c.waitFor([this] { return pollFor(0); }, limitMs);
    }

private:
    // One recvfrom. flags MSG_DONTWAIT: never waits; 0: waits up to the
    // receive time-out, and a signal ends the wait as a time-out does.
    long receive(void* buf, size_t cap, UdpAddress& from, int& error, int flags) {
        // No "how many bytes wait" query first: an empty datagram would read
        // as "nothing waiting" for ever and hold up every datagram behind it.
        sockaddr_in sa{};
        for (;;) {
            socklen_t len = sizeof sa;
            ssize_t n = ::recvfrom(fd_, buf, cap, flags, reinterpret_cast<sockaddr*>(&sa), &len);
            if (n >= 0) {
                from.ip = ntohl(sa.sin_addr.s_addr);
                from.port = ntohs(sa.sin_port);
                return static_cast<long>(n);
            }
            if (errno == EINTR && flags == MSG_DONTWAIT) continue;
            if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) return 0;
            error = errno;
            return -1;
        }
    }

    bool pollFor(int ms) {
        pollfd p{fd_, POLLIN, 0};
        int r = ::poll(&p, 1, ms);
        return r > 0 && (p.revents & (POLLIN | POLLERR)) != 0;
    }

    int fd_;
    uint16_t port_;
    std::atomic<uint32_t> receiveLimitMs_{0};  // the receive time-out set on fd_ (0: none, blocks)
};

class PosixUdpNetwork : public UdpNetwork {
public:
    bool startup() override { return true; }  // nothing to start on POSIX
    void cleanup() override {}

    UdpOpenResult open(const UdpAddress& bindTo, std::unique_ptr<UdpSocket>& out) override {
        out.reset();
        int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return UdpOpenResult::CreateFailed;
        sockaddr_in sa = toSockaddr(bindTo);
        if (::bind(fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0) {
            ::close(fd);
            return UdpOpenResult::BindFailed;
        }
        sockaddr_in local{};
        socklen_t len = sizeof local;
        if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &len) != 0) {
            ::close(fd);
            return UdpOpenResult::AddressFailed;
        }
        // Room for a burst of datagrams while the reader is busy; the system
        // caps it at its own limit, and a smaller queue still works.
        int rcvbuf = RECEIVE_QUEUE_BYTES;
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &rcvbuf, sizeof rcvbuf);
        out = std::make_unique<PosixUdpSocket>(fd, ntohs(local.sin_port));
        return UdpOpenResult::Ok;
    }
};

}  // namespace

UdpNetwork& realNetwork() {
    static PosixUdpNetwork n;
    return n;
}

}  // namespace platform
