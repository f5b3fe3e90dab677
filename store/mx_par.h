// The table of telemetry devices and the labels and units of their
// parameters, read from the unit's MxBlock.
#pragma once
#include <cstdint>

// Sends, through sendLogLine, the descriptor lines of the device id1:id2 that
// have not been sent yet, and marks them sent. 0 when the device is in the
// table (whether or not a line went out), -1 when the table is empty or does
// not hold the device.
int32_t sendMxParDescr(uint32_t id1, uint32_t id2);
