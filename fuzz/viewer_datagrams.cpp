// SPDX-License-Identifier: GPL-3.0-or-later
// Datagrams on the viewer link: replies as the tool reads them, envelopes
// and log lines as the viewer stand-in reads them.
#include "orvane/orvane.h"
#include "telemetry/viewer_link.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const zor::RuntimeFlags flags;
    zor::ViewerLink link(flags, nullptr);
    link.parseViewerReply(data, static_cast<int32_t>(size));
    uint16_t number = 0;
    std::string line;
    orvane::checkEnvelope(data, size, number, line);
    orvane::ValueBoard board;
    board.take(std::string(reinterpret_cast<const char*>(data), size));
    board.render();
    platform::UdpAddress a;
    orvane::parseHostPort(std::string(reinterpret_cast<const char*>(data), size), a);
    return 0;
}
