// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/main_dialog.h"

const char* const CATEGORY_NAMES[FAT_AREA_COUNT] = {"Mx", "Profile", "Sound", "Config", "Telemetry"};

WindowSize windowSizeFor(WindowLayout layout, bool debugWindowChecked) {
    if (debugWindowChecked) return FULL_WINDOW;
    return layout == WindowLayout::List ? LIST_WINDOW : NARROW_WINDOW;
}

DownloadView downloadViewFor(int category) {
    switch (category) {
    case CAT_SOUND: return {true, "Save to file"};
    case CAT_TELEMETRY: return {true, "Download to OV"};
    default: return {false, ""};
    }
}

bool selectionEnablesDownload(int category) { return category == CAT_SOUND || category == CAT_TELEMETRY; }
