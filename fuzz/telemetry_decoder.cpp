// SPDX-License-Identifier: GPL-3.0-or-later
// Telemetry messages as the unit sends them: any bytes, with or without the
// line byte, in both value forms, with DBG.LOG on or off, and with the
// message's device known to the device table or not (a known device has its
// descriptor lines built first). "UDP enable" is off, so each line is built
// into its envelope and dropped.
//
// Input: flags (bit 0 line byte, bit 1 old value form, bit 2 fixed decimals
// for procParam, bit 3 DBG.LOG, bit 4 the device is in the table), message.
#include "fuzz_support.h"

#include "store/mx_par.h"
#include "store/sdc_fat.h"
#include "telemetry/announcing_sink.h"
#include "telemetry/decoder.h"
#include "telemetry/diag_log.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    fuzzing::Process& proc = fuzzing::process();
    proc.begin();
    testFlags().setLogFolder(testSettings().dataFolder());
    const uint8_t flags = data[0];
    const bool lineByte = (flags & 1) != 0;
    testFlags().oldParameters = (flags & 2) ? 1 : 0;
    testFlags().saveDebugFile = (flags & 8) ? 1 : 0;
    if (flags & 16) {
        // The device named by the message's id bytes, with a label and unit in slots 0 to 2.
        const uint8_t* m = data + 1 + (lineByte ? 1 : 0);
        size_t n = size - 1 - (lineByte ? 1 : 0);
        if (size > 1 + (lineByte ? 1u : 0u) && n >= 5) {
            uint32_t id1 = m[1] | m[2] << 8, id2 = m[3] | m[4] << 8;
            testStore().allocMxPar(2);
            for (uint32_t p = 0; p < 3; ++p) testStore().setMxPar(id1, p, id2, "Voltage", "V");
        }
    }
    MxMessage s;
    memset(&s, 0x5A, sizeof s);  // a state left over from an earlier message
    zor::AnnouncingSink toViewer(fuzzing::viewerWriter(), testStore().deviceTable());
    decodeTelemetryMessage(data + 1, static_cast<int32_t>(size - 1), 12345, lineByte, s, testDecodeEnv(), toViewer);
    // A value field on its own, with the 7 bytes it may read.
    uint8_t field[8] = {};
    memcpy(field, data + 1, size - 1 < sizeof field ? size - 1 : sizeof field);
    procParam(field, s, (flags & 4) != 0);
    proc.settle();
    return 0;
}
