// Telemetry messages as the unit sends them: any bytes, with or without the
// line byte, in both value forms. "UDP enable" is off, so each line is built
// into its envelope and dropped.
#include "app/runtime_flags.h"
#include "telemetry/decoder.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    udpEnabled = 0;
    saveDebugFile = 0;
    saveUdpFile = 0;
    oldParameters = (data[0] & 2) ? 1 : 0;
    sMxMsg s;
    memset(&s, 0x5A, sizeof s);  // a state left over from an earlier message
    decodeTelemetryMessage(data + 1, static_cast<int32_t>(size - 1), 12345, (data[0] & 1) != 0, s);
    // A value field on its own, with the 7 bytes it may read.
    uint8_t field[8] = {};
    memcpy(field, data + 1, size - 1 < sizeof field ? size - 1 : sizeof field);
    procParam(field, s, (data[0] & 4) != 0);
    return 0;
}
