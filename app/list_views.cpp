// The record list while the program holds no store of the card's records:
// every catalogue and the device table are empty.
#include "app/list_views.h"

#include "app/main_dialog.h"
#include "app/status_channel.h"

void listCatalogue(RecordList& list, int32_t /*category*/) {
    list.clear();
    appendCountLine(0);
}

void listMxTable(RecordList& list) { list.clear(); }

void listNotAvailable(RecordList& list) {
    list.clear();
    list.append(NOT_AVAILABLE_LINE);
}

void showCategoryView(RecordList& list, int32_t category) {
    switch (category) {
    case CATEGORY_MX: listMxTable(list); break;
    case CATEGORY_SOUND:
    case CATEGORY_TELEMETRY: listCatalogue(list, category); break;
    default: listNotAvailable(list); break;
    }
}
