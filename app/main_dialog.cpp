#include "app/main_dialog.h"

const char* const CATEGORY_NAMES[CATEGORY_COUNT] = {"Mx", "Profile", "Sound", "Config", "Telemetry"};

WindowSize windowSizeFor(WindowLayout layout, bool debugWindowChecked) {
    if (debugWindowChecked) return FULL_WINDOW;
    return layout == WindowLayout::List ? LIST_WINDOW : NARROW_WINDOW;
}

DownloadView downloadViewFor(int category) {
    switch (category) {
    case CATEGORY_SOUND: return {true, "Save to file"};
    case CATEGORY_TELEMETRY: return {true, "Download to OV"};
    default: return {false, ""};
    }
}

bool selectionEnablesDownload(int category) { return category == CATEGORY_SOUND || category == CATEGORY_TELEMETRY; }
