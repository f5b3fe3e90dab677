// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/job_dialogs.h"

#include "jobs/settings.h"
#include "platform/prompts.h"
#include "store/card_store.h"
#include "store/download.h"

namespace {

// The dialog in the folder of its kind; the folder of what was chosen is kept
// for the next one (a settings file that cannot be written only forgets it).
std::string askInFolder(const zor::Settings& settings, const char* folderKey, platform::FileDialog dlg, bool save) {
    // dlg is a copy, so the caller's dialog settings stay as they were.
    dlg.initialFolder = settings.lastFolder(folderKey);
    std::string path;
    const bool chosen = save ? platform::prompter().saveFile(dlg, path) : platform::prompter().openFile(dlg, path);
    // Returns before the folder is stored, so a cancelled dialog leaves the remembered one alone.
    if (!chosen) return {};
    settings.rememberFolderOf(folderKey, path);
    return path;
}

}  // namespace

std::string askSoundPath(const zor::Settings& settings, const zor::CardStore& store, int32_t entryIndex) {
    // The inner block ends the card view once the count is read, before the dialog opens.
    uint32_t count;
    {
        auto card = store.view();
        count = getCntFAT(card->fatArea[CAT_SOUND]);
    }
    // The sign is tested first, so the cast only sees values it leaves unchanged; valid entries
    // run from 0 to count - 1.
    if (entryIndex < 0 || static_cast<uint32_t>(entryIndex) >= count) return {};
    platform::FileDialog dlg;
    dlg.filter = WAV_FILTER;
    dlg.defaultExtension = "wav";
    // Names longer than 259 bytes are cut, shorter ones pass whole.
    dlg.initialName = wavDefaultName(store, static_cast<uint32_t>(entryIndex), CAT_SOUND).substr(0, 259);
    dlg.promptOverwrite = true;
    return askInFolder(settings, SOUND_SAVE_FOLDER, dlg, true);
}

std::string askReplayPath(const zor::Settings& settings) {
    platform::FileDialog dlg;
    dlg.filter = LOG_FILTER;
    return askInFolder(settings, LOG_OPEN_FOLDER, dlg, false);
}

std::string askFlightLogPath(const zor::Settings* settings) {
    platform::FileDialog dlg;
    dlg.filter = "Log Files (*.log)|*.log|All Files (*.*)|*.*||";
    dlg.defaultExtension = "log";
    // Without settings the dialog gets no initial folder and the chosen one is not remembered.
    if (settings) return askInFolder(*settings, LOG_OPEN_FOLDER, dlg, false);
    std::string path;
    return platform::prompter().openFile(dlg, path) ? path : std::string();
}

std::string askDownloadPath(const zor::Settings& settings, const zor::CardStore& store, int32_t category,
                            int32_t entryIndex) {
    // An empty result is ambiguous: no path is needed for this category, or the sound dialog gave
    // none. The caller has to look at the category to tell.
    return category == CAT_SOUND ? askSoundPath(settings, store, entryIndex) : std::string();
}
