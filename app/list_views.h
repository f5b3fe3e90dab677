// The views of the record list: a catalogue of "Sound" or "Telemetry" (one
// line per entry, line i = entry i), the "Mx" device and parameter table, and
// the single line of the categories that have no view. Window thread only.
#pragma once
#include "app/record_list.h"

#include <cstdint>

constexpr const char* NOT_AVAILABLE_LINE = "---------------- not available ----------------";

// category: 2 "Sound" or 4 "Telemetry". Also appends "sdcFat.getCntFAT=" with
// the entry count to the debug list.
void listCatalogue(RecordList& list, int32_t category);
void listMxTable(RecordList& list);
void listNotAvailable(RecordList& list);
