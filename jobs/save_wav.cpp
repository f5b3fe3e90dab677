// SPDX-License-Identifier: GPL-3.0-or-later
#include "jobs/save_wav.h"

#include "jobs/job_result.h"
#include "platform/prompts.h"
#include "platform/status_channel.h"
#include "store/download.h"

using zor::JobResult;

// Builds the WAV header for len bytes of sound and hands header and data to writeFileWhole in one
// call; a failure shows the box with the reason and becomes FileNotWritten, success is logged.
JobResult saveWav(const std::string& path, uint32_t len, const uint8_t* bytes) {
    uint8_t header[WAV_HEADER_SIZE];
    buildWavHeader(header, len);
    std::string why;
    if (!writeFileWhole(path, header, WAV_HEADER_SIZE, len ? bytes : nullptr, len, &why)) {
        platform::errorBox("Unable to write file " + why);
        return JobResult::FileNotWritten;
    }
    postDebugLineF("Downloaded item stored to file: %s", path.c_str());
    return JobResult::Done;
}
