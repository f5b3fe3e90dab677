// ZOR_Read: reads the Vantrel unit's SD card and feeds the Orvane viewer.
#include "app/gui/zor_read_app.h"

int main(int argc, char** argv) {
    CZOR_ReadApp theApp(argc, argv);
    theApp.initInstance();
    return theApp.exitInstance();
}
