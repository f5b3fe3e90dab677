// SPDX-License-Identifier: GPL-3.0-or-later
// The sound upload: the user picks a sound file and, when it is small enough
// (1000000 bytes at most), a copy of it is added to the end of FileCopy.bin
// next to the program. It runs on the window thread, not as a job, and tells
// the user in a box whatever keeps the copy from being made.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace zor {
class Settings;
}

constexpr int64_t SOUND_FILE_MAX = 1000000;
constexpr const char* FILE_COPY_NAME = "FileCopy.bin";
// FileCopy.bin's path with its terminator must fit this many characters, so
// the executable's folder may have at most 497.
constexpr size_t FILE_COPY_PATH_SIZE = 510;

// 0 appended, or the dialog was cancelled; 1 an error box was shown (the file
// could not be opened or read, was too long, or FileCopy.bin was not written).
int32_t saveSoundFile(const zor::Settings& settings);
// The same for a file already chosen (zor-read-cli upload FILE).
int32_t saveSoundFileFrom(const zor::Settings& settings, const std::string& path);
// Where FileCopy.bin goes (the data folder; beside the program, its whole
// folder); "" when the path would be too long.
std::string fileCopyPath(const zor::Settings& settings);
// 0 written, -1 FileCopy.bin could not be opened, created or written (a copy
// written in part is taken back: the file keeps its earlier length, or goes
// when this call created it), -2 the path would be too long. why, when
// given, says what failed ("<path>: <reason>").
int32_t appendFileCopy(const zor::Settings& settings, const uint8_t* bytes, uint32_t count,
                       std::string* why = nullptr);
