// Until the device table is read from the unit, the table is empty: no device
// is found and no descriptor line is sent.
#include "store/mx_par.h"

int32_t sendMxParDescr(uint32_t, uint32_t) { return -1; }
