// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/memory_network.h"

#include "platform/clock.h"

#include <algorithm>
#include <cstring>

namespace platform {

// Datagrams pass between sockets of one process through queues guarded by the network's mutex mu_.
// A send settles its source address, then deliver finds the endpoint by port and appends to its
// queue; a receive takes from the front of the socket's own queue. The port map and the socket
// share the endpoint, and the socket's destructor takes the port out of the map. The socket keeps
// a plain reference to the network, so the network must outlive it.
class MemorySocket : public UdpSocket {
public:
    MemorySocket(MemoryNetwork& net, std::shared_ptr<MemoryNetwork::Endpoint> ep) : net_(net), ep_(std::move(ep)) {}
    ~MemorySocket() override { net_.unbind(ep_->addr.port); }

    uint16_t localPort() const override { return ep_->addr.port; }

    long sendTo(const void* bytes, size_t count, const UdpAddress& to) override {
        UdpAddress from = ep_->addr;
        bool cut;
        {
            // The lock ends before deliver is called, which takes the same non-recursive mutex and
            // would deadlock in here.
            std::lock_guard<std::mutex> lk(net_.mu_);
            cut = ep_->shortSend && count > 0;
            if (from.ip == IPV4_ANY) from.ip = isLoopback(to.ip) ? IPV4_LOOPBACK : net_.hostIp;
        }
        // A cut send of 10 bytes queues and reports 9; an empty one has nothing to cut.
        size_t n = cut ? count - 1 : count;
        net_.deliver(to, from, std::string(static_cast<const char*>(bytes), n));
        return static_cast<long>(n);
    }

    long receiveFrom(void* buf, size_t cap, UdpAddress& from, int& error) override {
        std::lock_guard<std::mutex> lk(net_.mu_);
        // Planned failures come before queued datagrams, which stay queued until failCount is down
        // to 0.
        if (ep_->failCount > 0) {
            --ep_->failCount;
            error = ep_->failCode;
            return -1;
        }
        if (ep_->queue.empty()) return 0;
        auto d = std::move(ep_->queue.front());
        ep_->queue.pop_front();
        from = d.first;
        // What does not fit is lost with its datagram: 100 bytes read into a cap of 60 give 60,
        // and the next call starts on the next datagram.
        size_t n = std::min(cap, d.second.size());
        if (n) std::memcpy(buf, d.second.data(), n);
        return static_cast<long>(n);
    }

    bool waitReadable(uint32_t limitMs) override {
        return clock().waitFor(
            [this] {
                std::lock_guard<std::mutex> lk(net_.mu_);
                return !ep_->queue.empty() || ep_->failCount > 0;
            },
            limitMs);
    }

private:
    MemoryNetwork& net_;
    std::shared_ptr<MemoryNetwork::Endpoint> ep_;
};

bool MemoryNetwork::startup() { return !failStartup; }

UdpOpenResult MemoryNetwork::open(const UdpAddress& bindTo, std::unique_ptr<UdpSocket>& out) {
    out.reset();
    std::lock_guard<std::mutex> lk(mu_);
    if (failOpen != UdpOpenResult::Ok) return failOpen;
    uint16_t port = bindTo.port;
    if (port == 0) {
        // The tries cover 49152 to 65535 once. nextPort_ goes on from the last port tried, so a
        // freed port is not handed out again at once.
        for (int tries = 0; tries < 16384; ++tries) {
            uint16_t p = nextPort_;
            nextPort_ = nextPort_ == 65535 ? 49152 : static_cast<uint16_t>(nextPort_ + 1);
            if (!ports_.count(p)) {
                port = p;
                break;
            }
        }
        if (port == 0) return UdpOpenResult::BindFailed;
    } else if (ports_.count(port)) {
        return UdpOpenResult::BindFailed;
    }
    auto ep = std::make_shared<Endpoint>();
    ep->addr = {bindTo.ip, port};
    ports_[port] = ep;
    binds_.push_back(bindTo);
    out = std::make_unique<MemorySocket>(*this, ep);
    return UdpOpenResult::Ok;
}

bool MemoryNetwork::deliver(const UdpAddress& to, const UdpAddress& from, std::string bytes) {
    {
        std::lock_guard<std::mutex> lk(mu_);
        auto it = ports_.find(to.port);
        if (it == ports_.end() || (it->second->addr.ip != IPV4_ANY && it->second->addr.ip != to.ip)) return false;
        it->second->queue.emplace_back(from, std::move(bytes));
    }
    // Told after mu_ is released, since the condition in waitReadable takes mu_ itself.
    clock().notify();
    return true;
}

void MemoryNetwork::unbind(uint16_t port) {
    std::lock_guard<std::mutex> lk(mu_);
    ports_.erase(port);
}

void MemoryNetwork::failReceives(uint16_t port, int code, int count) {
    std::lock_guard<std::mutex> lk(mu_);
    auto it = ports_.find(port);
    if (it == ports_.end()) return;
    it->second->failCode = code;
    it->second->failCount = count;
}

void MemoryNetwork::shortSends(uint16_t port, bool on) {
    std::lock_guard<std::mutex> lk(mu_);
    auto it = ports_.find(port);
    if (it != ports_.end()) it->second->shortSend = on;
}

bool MemoryNetwork::inject(const UdpAddress& to, const UdpAddress& from, const std::string& bytes) {
    return deliver(to, from, bytes);
}

std::vector<UdpAddress> MemoryNetwork::binds() const {
    std::lock_guard<std::mutex> lk(mu_);
    return binds_;
}

}  // namespace platform
