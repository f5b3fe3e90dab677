// SPDX-License-Identifier: GPL-3.0-or-later
// The USB-serial adapter as a link session sees it: how it is found, the line
// settings, and the results of opening it. The session (link/link_session.h)
// holds the open port; the front ends decide which port to try and what to
// tell the user when it cannot be opened.
#pragma once
#include "platform/serial.h"

#include <cstdint>

constexpr uint32_t RX_CHUNK_SIZE = 260;
constexpr const char* ADAPTER_DESCRIPTION = "FT232R USB UART";
constexpr uint32_t LINK_BAUD = 250000;
constexpr uint32_t LINK_OPEN_BAUD = 38400;
constexpr uint8_t LINK_LATENCY_MS = 5;
// The udev rule installed with the program that lets the user at the desk
// open the adapter (named by the help when the port is refused).
constexpr const char* ADAPTER_UDEV_RULE = platform::SERIAL_ACCESS_RULE;

namespace zor {

// The numbers show in "USB adapter Error! (rv=%d)".
enum class AdapterResult : int32_t {
    Ok = 0,
    ListFailed = 101,  // the serial ports could not be listed
    NotOpened = 102,   // no adapter was opened
};
const char* toString(AdapterResult r);

}  // namespace zor
