// The record list while no store of the card's records exists in the
// program: every catalogue and the device table are empty.
#include "app/list_views.h"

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
