// SPDX-License-Identifier: GPL-3.0-or-later
// The four switches the pilot flips while the program runs, and where the two
// diagnostic logs that two of them switch on are written. The window's 100 ms
// timer copies its check boxes into the flags (the CLI sets them once from its
// options); worker code reads them with plain atomic loads. The front end sets
// the log folder once, before any job runs. The application context owns one
// and hands it to the decoder, the item walk and the viewer link.
#pragma once
#include <atomic>
#include <cstdint>
#include <string>

namespace zor {

struct RuntimeFlags {
    std::atomic<uint32_t> udpEnabled{0};     // "UDP enable"
    std::atomic<uint32_t> saveDebugFile{0};  // "save debug file": DBG.LOG
    std::atomic<uint32_t> saveUdpFile{0};    // "save UDP file": UDP.LOG
    std::atomic<uint32_t> oldParameters{0};  // "Old parameters": value form of data lines
    std::string debugLogPath;                // DBG.LOG; "" (nothing written) until a folder is set
    std::string udpLogPath;                  // UDP.LOG; likewise

    // Both logs go into folder.
    void setLogFolder(const std::string& folder);
};

}  // namespace zor
