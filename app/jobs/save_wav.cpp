/*
 * Asks the user for a path and writes an optional header and the item's bytes there. saveWav
 * prepares the header and the offered name, then leaves the dialog, the writing and the error box
 * to saveItemToFile.
 */
#include "app/jobs/save_wav.h"

#include "platform/prompts.h"
#include "platform/status_channel.h"

int32_t saveItemToFile(const uint8_t* bytes, const std::string& defaultName, const uint8_t* header, uint32_t len,
                       std::string* savedPath) {
    platform::FileDialog dlg;
    dlg.filter = WAV_FILTER;
    dlg.defaultExtension = "wav";
    dlg.initialName = defaultName.substr(0, 259);
    dlg.promptOverwrite = true;
    std::string path;
    if (!platform::prompter().saveFile(dlg, path)) return 1;
    // bytes may be null when len is 0, and a null header adds nothing to the file.
    if (!writeFileWhole(path, header, header ? WAV_HEADER_SIZE : 0, len ? bytes : nullptr, len)) {
        platform::prompter().messageBox("Unable to write file " + path, "Error", platform::Icon::Error,
                                        platform::Buttons::Ok);
        return 2;
    }
    postDebugLineF("Downloaded item stored to file: %s", path.c_str());
    if (savedPath) *savedPath = path;
    return 0;
}

int32_t saveWav(const zor::CardStore& store, uint32_t entryIndex, int32_t area, uint32_t len, const uint8_t* bytes,
                std::string* savedPath) {
    uint8_t header[WAV_HEADER_SIZE];
    buildWavHeader(header, len);
    const std::string name = wavDefaultName(store, entryIndex, area);
    // Only 2 counts as a failure; a cancelled dialog (1) ends as 0.
    return saveItemToFile(bytes, name, header, len, savedPath) == 2 ? DOWNLOAD_FILE_NOT_WRITTEN : 0;
}
