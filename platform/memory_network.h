// SPDX-License-Identifier: GPL-3.0-or-later
// An in-memory datagram network for tests. Sockets are queues by port; a
// datagram sent to a bound port lands in its queue at once. Faults are data:
// the socket library, the opening stages and receiving can be made to fail,
// sends can be cut short, and a test can drop datagrams from any sender into
// a queue. Waiting for a datagram runs on the process clock.
#pragma once
#include "platform/udp.h"

#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace platform {

class MemoryNetwork : public UdpNetwork {
public:
    bool startup() override;
    void cleanup() override {}
    UdpOpenResult open(const UdpAddress& bindTo, std::unique_ptr<UdpSocket>& out) override;

    // Test set-up and inspection.
    bool failStartup = false;
    UdpOpenResult failOpen = UdpOpenResult::Ok;  // every open fails at this stage while set
    // The address a socket bound to "any" sends from to a non-loopback place.
    uint32_t hostIp = 0xC000020A;  // 192.0.2.10
    // The next count receives on the socket bound to port fail with code.
    void failReceives(uint16_t port, int code, int count);
    // Sends from the socket bound to port send one byte less than asked.
    void shortSends(uint16_t port, bool on);
    // Queues bytes for the socket bound to to.port as if sent by from. False
    // when no socket takes them.
    bool inject(const UdpAddress& to, const UdpAddress& from, const std::string& bytes);
    // Every address asked for in an open, in order (port 0: any port).
    std::vector<UdpAddress> binds() const;

    struct Endpoint {
        UdpAddress addr;
        std::deque<std::pair<UdpAddress, std::string>> queue;
        int failCode = 0;
        int failCount = 0;
        bool shortSend = false;
    };

private:
    friend class MemorySocket;
    bool deliver(const UdpAddress& to, const UdpAddress& from, std::string bytes);
    void unbind(uint16_t port);

    mutable std::mutex mu_;
    std::map<uint16_t, std::shared_ptr<Endpoint>> ports_;
    std::vector<UdpAddress> binds_;
    uint16_t nextPort_ = 49152;
};

}  // namespace platform
