/*
 * Lets the user pick a sound file, reads it whole into memory and appends it to FILE_COPY_NAME in
 * the program's folder. A cancelled dialog ends silently; every later failure shows an error box.
 */
#include "store/upload.h"

#include "app/settings.h"
#include "platform/files.h"
#include "platform/prompts.h"
#include "telemetry/diag_log.h"

#include <memory>
#include <new>
#include <string>

namespace {
void errorBox(const std::string& text) {
    platform::prompter().messageBox(text, "Error", platform::Icon::Error, platform::Buttons::Ok);
}
}  // namespace

int32_t appendFileCopy(const uint8_t* bytes, uint32_t count) {
    std::string folder = executableFolder();
    // Folder paths of 498 characters or more are refused with -2 before anything is written.
    if (folder.size() + 12 >= 510) return -2;
    return appendToFile(folder + platform::PATH_SEPARATOR + FILE_COPY_NAME, bytes, count);
}

void saveSoundFile() {
    platform::FileDialog dlg;
    std::string path;
    if (!platform::prompter().openFile(dlg, path)) return;
    auto f = platform::files().openRead(path);
    if (!f) {
        errorBox("Unable open file");
        return;
    }
    int64_t len = f->size();
    if (len < 0) {
        errorBox("File read error");
        return;
    }
    if (len > SOUND_FILE_MAX) {
        errorBox("File too long");
        return;
    }
    // An empty file skips the read and goes on as zero bytes.
    std::unique_ptr<uint8_t[]> buf(new (std::nothrow) uint8_t[len ? len : 1]);
    if (!buf || (len > 0 && f->read(buf.get(), static_cast<size_t>(len)) != len)) {
        errorBox("File read error");
        return;
    }
    // Closed first, so the picked file is no longer open if it is the copy itself.
    f.reset();
    // The sound would otherwise be lost without a word: say when it was not saved.
    if (appendFileCopy(buf.get(), static_cast<uint32_t>(len)) != 0)
        errorBox(std::string("Unable to write ") + FILE_COPY_NAME);
}
