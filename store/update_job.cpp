// Reading the card's tables: the sector tables (once they are known they are
// kept), the current FAT copy of all five areas, then the MxBlock and the
// device table.
#include "app/status_channel.h"
#include "link/transactions.h"
#include "store/mx_par.h"
#include "store/sdc_fat.h"

#include <cstdio>

int32_t ReadFAT() {
    if (sdcFat.secTabValid != 1) {
        readSecTab();
        if (sdcFat.secTabValid != 1) return 1;
    }
    for (int32_t a = 0; a < FAT_AREA_COUNT; ++a) {
        char status[32];
        snprintf(status, sizeof status, "ReadFAT %d/%d", a + 1, FAT_AREA_COUNT);
        postStatusText(status);
        int32_t r = readFatArea(a);
        if (r != 0) return r;
    }
    return readMxBlock();
}
