// SPDX-License-Identifier: GPL-3.0-or-later
// The two optional diagnostic logs beside the executable: DBG.LOG (decoder and
// item-stream text, while "save debug file" is ticked) and UDP.LOG (every
// envelope, while "save UDP file" is ticked), and the append operation that
// the sound upload uses for FileCopy.bin too.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// Appends, creating the file when missing. 0, or -1 when it could neither be
// opened nor created, or the write failed; a write that failed part-way is
// taken back, so the file then stays as it was.
int32_t appendToFile(const std::string& path, const void* bytes, size_t count);
int32_t appendTextToFile(const char* text, const std::string& path);
// "\r\n" and then text to the debug log at path, as two appends. The caller
// tests "save debug file".
void writeDebugLine(const std::string& path, const char* text);
// " %02X" per byte, at most 666 bytes, NUL-terminated; out needs 1999 bytes.
constexpr size_t HEX_DUMP_MAX_BYTES = 666;
constexpr size_t HEX_DUMP_BUF_SIZE = HEX_DUMP_MAX_BYTES * 3 + 1;
void hexDump(char* out, size_t count, const uint8_t* bytes);
