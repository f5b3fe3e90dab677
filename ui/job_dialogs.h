// SPDX-License-Identifier: GPL-3.0-or-later
// The questions a front end asks before it starts a job that needs a file:
// the path then travels in the job request, so the job itself never opens a
// dialog. Window thread (the GUI's dialogs; the tests' scripted prompter).
#pragma once
#include <cstdint>
#include <string>

namespace zor {
class CardStore;
class Settings;
}

constexpr const char* WAV_FILTER = "Wav Files (*.wav)|*.wav|All Files (*.*)|*.*||";
constexpr const char* LOG_FILTER = "Log files (*.log)|*.log||";

// The save dialog for sound entry entryIndex (offering the entry's name and
// ".wav", asking before it replaces a file). The chosen path, or "" when the
// dialog was cancelled or the entry is not in the Sound list (the job then
// reports that).
// Each dialog opens in the folder its kind went to last, kept in settings.
std::string askSoundPath(const zor::Settings& settings, const zor::CardStore& store, int32_t entryIndex);
// The open dialog for a .log file to replay; "" when cancelled.
std::string askReplayPath(const zor::Settings& settings);
// The flight view's "Open .log…": the open dialog for a .log file (or any
// file); with settings, in the folder of the last .log file opened, which
// it remembers. "" when cancelled.
std::string askFlightLogPath(const zor::Settings* settings);
// What a download of entryIndex of category needs asked first: the .wav path
// for a sound, nothing for the other categories.
std::string askDownloadPath(const zor::Settings& settings, const zor::CardStore& store, int32_t category,
                            int32_t entryIndex);
