// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/job_dialogs.h"

#include "platform/prompts.h"
#include "store/card_store.h"
#include "store/download.h"

std::string askSoundPath(const zor::CardStore& store, int32_t entryIndex) {
    uint32_t count;
    {
        auto card = store.view();
        count = getCntFAT(card->fatArea[CAT_SOUND]);
    }
    if (entryIndex < 0 || static_cast<uint32_t>(entryIndex) >= count) return {};
    platform::FileDialog dlg;
    dlg.filter = WAV_FILTER;
    dlg.defaultExtension = "wav";
    dlg.initialName = wavDefaultName(store, static_cast<uint32_t>(entryIndex), CAT_SOUND).substr(0, 259);
    dlg.promptOverwrite = true;
    std::string path;
    return platform::prompter().saveFile(dlg, path) ? path : std::string();
}

std::string askReplayPath() {
    platform::FileDialog dlg;
    dlg.filter = LOG_FILTER;
    std::string path;
    return platform::prompter().openFile(dlg, path) ? path : std::string();
}

std::string askDownloadPath(const zor::CardStore& store, int32_t category, int32_t entryIndex) {
    return category == CAT_SOUND ? askSoundPath(store, entryIndex) : std::string();
}
