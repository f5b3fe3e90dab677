// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/realtime.h"

#include "link/link_session.h"
#include "platform/status_channel.h"

// Sends a ready-made constant frame through the session's raw byte write, so neither buildRequest
// nor the link's own sequence number takes part in it.
const uint8_t ENABLE_FRAME[ENABLE_FRAME_SIZE] = {0x3E, 0x02, 0x14, 0x00, 0x0F, 0x16, 0x41, 0x01, 0x00, 0x01,
                                                 0x42, 0x01, 0x00, 0x01, 0x47, 0x01, 0x00, 0x01, 0x04, 0xA5};

void zorTxExtRxEnable(zor::LinkSession& link) {
    postDebugLine("zorTxExtRxEnable");
    link.writeLink(ENABLE_FRAME, ENABLE_FRAME_SIZE);
}
