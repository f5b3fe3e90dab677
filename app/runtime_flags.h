// The four run-time flags. The window's 100 ms timer copies the check boxes
// into them; worker code reads them with plain atomic loads.
#pragma once
#include <atomic>
#include <cstdint>

extern std::atomic<uint32_t> udpEnabled;     // "UDP enable"
extern std::atomic<uint32_t> saveDebugFile;  // "save debug file": DBG.LOG
extern std::atomic<uint32_t> saveUdpFile;    // "save UDP file": UDP.LOG
extern std::atomic<uint32_t> oldParameters;  // "Old parameters": value form of data lines

inline void resetRuntimeFlags() {
    udpEnabled = 0;
    saveDebugFile = 0;
    saveUdpFile = 0;
    oldParameters = 0;
}
