// SPDX-License-Identifier: GPL-3.0-or-later
// A recorded Telemetry item on any bytes: the frame assembler (putItemByte)
// and the handling of each frame by its source with its texts (LCD, PPM,
// hex) and the decoder, then the whole export (exportItemToOv) to the viewer
// stand-in on the in-memory network, which acknowledges every line.
//
// What must hold: the assembler stays inside its 520 bytes; each text keeps
// to its size; the export walks the item to its end (the viewer answers).
//
// Input: flags (bit 0 DBG.LOG, bit 1 old value form, bit 2 the device of the
// first telemetry frame is in the table), then the item's bytes.
#include "fuzz_support.h"

#include "jobs/jobs.h"
#include "store/mx_par.h"
#include "store/sdc_fat.h"
#include "telemetry/announcing_sink.h"
#include "telemetry/decoder.h"
#include "telemetry/diag_log.h"
#include "telemetry/item_stream.h"
#include "jobs/viewer_launch.h"
#include "telemetry/viewer_link.h"

namespace {

void assembleAndHandle(const uint8_t* data, size_t size) {
    static ItemFrame f;
    static char text[ITEM_TEXT_SIZE];
    f.count = 0;
    MxMessage state;
    memset(&state, 0, sizeof state);
    zor::AnnouncingSink toViewer(fuzzing::viewerWriter(), testStore().deviceTable());
    for (size_t i = 0; i < size; ++i) {
        const ItemByte r = putItemByte(f, data[i]);
        HOLDS(f.count >= 0 && f.count <= ITEM_FRAME_BUF_SIZE);
        if (r == ItemByte::Taken) continue;
        if (r == ItemByte::FrameDone) {
            HOLDS(itemBodyLength(f) >= 0 && itemBodyLength(f) <= ITEM_FRAME_BUF_SIZE - ITEM_FRAMING);
            HOLDS(lcdText(text, f) < ITEM_TEXT_SIZE && strlen(text) < ITEM_TEXT_SIZE);
            HOLDS(ppmText(f, text) < ITEM_TEXT_SIZE && strlen(text) < ITEM_TEXT_SIZE);
            HOLDS(itemHexText(text, f, ITEM_HEX_LIMIT) < ITEM_HEX_LIMIT);
            HOLDS(itemHexText(text, f, ITEM_PPM_HEX_LIMIT) < ITEM_PPM_HEX_LIMIT);
            handleItemFrame(f, state, testDecodeEnv(), toViewer);
        }
        f.count = 0;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    fuzzing::Process& proc = fuzzing::process();
    proc.begin();
    testFlags().setLogFolder(testSettings().dataFolder());
    const uint8_t flags = data[0];
    testFlags().saveDebugFile.store((flags & 1) ? 1 : 0);
    testFlags().oldParameters.store((flags & 2) ? 1 : 0);
    if ((flags & 4) && size >= 14) {
        // The device named by the ids where a first telemetry frame would hold them.
        uint32_t id1 = data[6] | data[7] << 8, id2 = data[8] | data[9] << 8;
        testStore().allocMxPar(1);
        for (uint32_t p = 0; p < 3; ++p) testStore().setMxPar(id1, p, id2, "Altitude", "m");
    }
    assembleAndHandle(data + 1, size - 1);

    freshViewerLink();  // the frames above sent their lines to the link: numbering starts again
    HOLDS(openViewerLink(*proc.app) == 0);
    fuzzing::ServedViewer viewer(proc);
    testFlags().udpEnabled.store(1);
    proc.clock.schedule(1, [] { testViewer().setAlive(true); });
    HOLDS(exportItemToOv(*proc.app, data + 1, static_cast<uint32_t>(size - 1)) == zor::JobResult::Done);
    testFlags().udpEnabled.store(0);
    viewer.stop();
    proc.settle();
    return 0;
}
