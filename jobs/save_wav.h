// SPDX-License-Identifier: GPL-3.0-or-later
// Saving a downloaded sound where the front end chose: the file written
// whole, the box when it cannot be.
#pragma once
#include "jobs/job_result.h"

#include <cstdint>
#include <string>

// The sound as a .wav at path, written whole or not at all; a failure is shown
// in the box "Unable to write file <path>". A zor::JobResult: Done or
// FileNotWritten.
zor::JobResult saveWav(const std::string& path, uint32_t len, const uint8_t* bytes);
