/*
 * Holds the one definition of each flag; all start off.
 */
#include "app/runtime_flags.h"

std::atomic<uint32_t> udpEnabled{0};
std::atomic<uint32_t> saveDebugFile{0};
std::atomic<uint32_t> saveUdpFile{0};
std::atomic<uint32_t> oldParameters{0};
