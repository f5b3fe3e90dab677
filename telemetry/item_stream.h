// A recorded telemetry item cut into its frames and exported to the viewer.
#pragma once
#include <cstdint>

// Decodes the item's telemetry and sends it to the viewer, writing display,
// PPM and status frames to DBG.LOG while "save debug file" is ticked.
int32_t exportItemToOv(const uint8_t* bytes, uint32_t len);
