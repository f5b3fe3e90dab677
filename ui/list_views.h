// SPDX-License-Identifier: GPL-3.0-or-later
// The record list's three views: a catalogue ("Sound", "Telemetry"), the
// device and parameter table ("Mx"), and the single not-available line.
// Window thread; each clears the list and appends its lines, read from a view
// of the store it is handed.
#pragma once
#include "ui/record_list.h"

namespace zor {
class CardStore;
}

#include <cstdint>

void listCatalogue(RecordList& list, const zor::CardStore& store, int32_t category);
void listMxTable(RecordList& list, const zor::CardStore& store);
void listNotAvailable(RecordList& list);

// The view for a category index (0 "Mx" ... 4 "Telemetry", -1 none), as the
// category selection chooses it.
void showCategoryView(RecordList& list, const zor::CardStore& store, int32_t category);
