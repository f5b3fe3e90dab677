#include "store/sdc_fat.h"

sSdcFat sdcFat = {};

void resetSdcFat() { sdcFat = sSdcFat{}; }
