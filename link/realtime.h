// SPDX-License-Identifier: GPL-3.0-or-later
// Real-time mode on the link: the enable frame that keeps the unit
// forwarding the telemetry it receives. What the unit then sends is read by
// telemetry/realtime_stream.h.
#pragma once
#include <cstdint>

namespace zor {
class LinkSession;
}

constexpr uint32_t ENABLE_PERIOD_MS = 5000;  // the enable frame again after this long without a good frame
constexpr uint32_t RT_IDLE_WAIT_MS = 5;      // the longest wait for a byte on an idle line
constexpr uint32_t ENABLE_FRAME_SIZE = 20;

// The enable frame: command 22 with the blocks 'A', 'B' and 'G', each
// carrying 1; sequence byte 15.
extern const uint8_t ENABLE_FRAME[ENABLE_FRAME_SIZE];

// Posts "zorTxExtRxEnable" and writes the enable frame.
void zorTxExtRxEnable(zor::LinkSession& link);
