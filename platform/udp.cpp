// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/udp.h"

#include <atomic>
#include <cstdio>

namespace platform {

// Converts IPv4 addresses between dotted text and host-order numbers, and hands out the network in
// use: the installed one, or the real one when none is installed.
bool parseIpv4(const std::string& text, uint32_t& ip) {
    uint32_t out = 0;
    size_t pos = 0;
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (pos >= text.size() || text[pos] != '.') return false;
            ++pos;
        }
        size_t start = pos;
        uint32_t v = 0;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9' && pos - start < 3) {
            v = v * 10 + static_cast<uint32_t>(text[pos] - '0');
            ++pos;
        }
        if (pos == start || v > 255) return false;
        if (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') return false;  // a fourth digit
        out = (out << 8) | v;
    }
    if (pos != text.size()) return false;
    // Written only on success: a refused text leaves the caller's ip as it was.
    ip = out;
    return true;
}

std::string formatIpv4(uint32_t ip) {
    char buf[16];
    snprintf(buf, sizeof buf, "%u.%u.%u.%u", ip >> 24, (ip >> 16) & 0xFF, (ip >> 8) & 0xFF, ip & 0xFF);
    return buf;
}

namespace {
std::atomic<UdpNetwork*> installed{nullptr};
}

UdpNetwork& network() {
    UdpNetwork* n = installed.load(std::memory_order_acquire);
    return n ? *n : realNetwork();
}
void setNetwork(UdpNetwork* n) { installed.store(n, std::memory_order_release); }

}  // namespace platform
