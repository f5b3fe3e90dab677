// SPDX-License-Identifier: GPL-3.0-or-later
#include "frontends/cli/json_records.h"

#include "ui/main_dialog.h"
#include "frontends/cli/output/json_writer.h"
#include "store/sdc_fat.h"

#include <cstdio>

namespace {

// Builds the --json text for a card category or an information block, each in one JsonWriter and
// returned with a newline at its end. categoryJson writes the opening fields and opens an array,
// then lets mxTable or catalogue append one object per device or record, and closes the array
// itself. Both helpers therefore need an open array when called and must leave it open, with their
// own objects and arrays closed.
void catalogue(cliout::JsonWriter& w, const FatArea& area) {
    uint32_t n = getCntFAT(area);
    for (uint32_t i = 0; i < n; ++i) {
        FatDateTime t = decodeFatDateTime(getDateTimeFAT(area, i));
        char date[16], time[16];
        snprintf(date, sizeof date, "%04d-%02d-%02d", t.year, t.month, t.day);
        snprintf(time, sizeof time, "%02d:%02d:%02d", t.hours, t.minutes, t.seconds);
        // Records are read from 0 but shown from 1, so i = 0 is written as index 1.
        w.beginObject()
            .key("index").number(i + 1)
            .key("date").value(date)
            .key("time").value(time)
            .key("length").number(getLenFAT(area, i))
            .key("name").value(getNameFAT(area, i))
            .endObject();
    }
}

void mxTable(cliout::JsonWriter& w, const zor::CardData& card) {
    for (uint32_t r = 0; r < card.mxParCnt; ++r) {
        const DeviceRecord& dev = card.devices[r];
        w.beginObject().key("id1").number(dev.id1).key("id2").number(dev.id2);
        // Slot 0 describes the device itself; without it the ids and parameters are still written,
        // only name and unit are left out.
        if (dev.par[0].flags & PAR_PRESENT) w.key("name").value(dev.par[0].label).key("unit").value(dev.par[0].unit);
        w.key("parameters").beginArray();
        for (int j = 1; j < MX_SLOTS; ++j) {
            // The index stays the slot number: with slots 1 and 3 present, the indexes are 1 and
            // 3, not 1 and 2.
            if (!(dev.par[j].flags & PAR_PRESENT)) continue;
            w.beginObject().key("index").number(j).key("label").value(dev.par[j].label).key("unit").value(dev.par[j].unit).endObject();
        }
        w.endArray().endObject();
    }
}

}  // namespace

std::string categoryJson(const zor::CardStore& store, int32_t category) {
    cliout::JsonWriter w;
    auto card = store.view();
    // A category outside these three still gives a whole document, with available false and an
    // empty array, but it must be a valid index into CATEGORY_NAMES.
    const bool shown = category == CAT_MX || category == CAT_SOUND || category == CAT_TELEMETRY;
    w.beginObject().key("category").value(CATEGORY_NAMES[category]).key("available").boolean(shown);
    w.key(category == CAT_MX ? "devices" : "records").beginArray();
    if (category == CAT_MX)
        mxTable(w, *card);
    else if (shown)
        catalogue(w, card->fatArea[category]);
    w.endArray().endObject();
    return w.text() + "\n";
}

std::string infoJson(const zor::InfoBlockFields& info) {
    cliout::JsonWriter w;
    w.beginObject().key("length").number(info.length).key("name").value(info.name).key("values").beginArray();
    for (const auto& [letter, value] : info.values)
        w.beginObject().key("key").value(std::string(1, letter)).key("value").number(value).endObject();
    w.endArray().endObject();
    return w.text() + "\n";
}
