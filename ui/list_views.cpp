// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/list_views.h"

#include "platform/status_channel.h"
#include "store/mx_par.h"
#include "store/card_store.h"
#include "store/sdc_fat.h"

#include <cstdio>
#include <mutex>
#include <string>

namespace {
// Formats card records as fixed-width text for the record list. showCategoryView dispatches on the
// category. Both table builders take one view of the store and use it for the count as well as the
// records, so a listing does not mix two views. A category without a table gets the placeholder
// line, whereas listCatalogue called directly with an index out of range leaves the list empty.
const char* const NOT_AVAILABLE = "---------------- not available ----------------";
}

void listCatalogue(RecordList& list, const zor::CardStore& store, int32_t category) {
    list.clear();
    // The index goes straight into fatArea, so -1 (no selection) has to be turned away first.
    if (category < 0 || category >= FAT_AREA_COUNT) return;
    auto card = store.view();
    const FatArea& area = card->fatArea[category];
    uint32_t n = getCntFAT(area);
    appendCountLine(static_cast<int32_t>(n));
    for (uint32_t i = 0; i < n; ++i) {
        FatDateTime t = decodeFatDateTime(getDateTimeFAT(area, i));
        std::string name = getNameFAT(area, i);
        char line[128];
        // The number shown is the FAT index plus one. A long name cannot overrun the buffer:
        // snprintf cuts the line at 127 characters.
        snprintf(line, sizeof line, "%3d %02d.%02d.%04d %02d:%02d:%02d %6dB \"%s\" %25s", static_cast<int>(i + 1), t.day,
                 t.month, t.year, t.hours, t.minutes, t.seconds, static_cast<int32_t>(getLenFAT(area, i)), name.c_str(),
                 "");
        list.append(line);
    }
}

void listMxTable(RecordList& list, const zor::CardStore& store) {
    list.clear();
    auto card = store.view();
    for (uint32_t r = 0; r < card->mxParCnt; ++r) {
        const DeviceRecord& dev = card->devices[r];
        char line[160];
        list.append("--------------------------------------------");
        // Slot 0 supplies the heading of the device, which is why the loop below starts at 1.
        // Without it, blanks stand before the id pair.
        if (dev.par[0].flags & PAR_PRESENT)
            snprintf(line, sizeof line, "       %12s  %-7s (%05u:%05u)", dev.par[0].label, dev.par[0].unit, dev.id1,
                     dev.id2);
        else
            snprintf(line, sizeof line, "                             (%05u:%05u)", dev.id1, dev.id2);
        list.append(line);
        for (int j = 1; j < MX_SLOTS; ++j) {
            // Skipped slots still count: with slots 1 and 3 present the lines read par 1 and par
            // 3.
            if (!(dev.par[j].flags & PAR_PRESENT)) continue;
            snprintf(line, sizeof line, "par %2u %12s  %-7s", static_cast<unsigned>(j), dev.par[j].label,
                     dev.par[j].unit);
            list.append(line);
        }
    }
}

void listNotAvailable(RecordList& list) {
    list.clear();
    list.append(NOT_AVAILABLE);
}

void showCategoryView(RecordList& list, const zor::CardStore& store, int32_t category) {
    switch (category) {
    case CAT_MX: listMxTable(list, store); break;
    case CAT_SOUND:
    case CAT_TELEMETRY: listCatalogue(list, store, category); break;
    // Takes -1 as well as the areas that have no view of their own.
    default: listNotAvailable(list); break;
    }
}
