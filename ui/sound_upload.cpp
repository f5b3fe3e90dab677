// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/sound_upload.h"

#include "jobs/settings.h"
#include "platform/files.h"
#include "platform/prompts.h"
#include "telemetry/diag_log.h"

#include <memory>
#include <new>
#include <string>

std::string fileCopyPath(const zor::Settings& settings) {
    // Beside the program, its whole folder: the name cut to 259 characters
    // (as the settings file and the logs have it) could name a parent folder.
    std::string folder = settings.dataFolder();
    if (folder.empty()) return {};  // no folder to write in (no home folder)
    if (folder == executableFolder()) folder = wholeExecutableFolder();
    if (folder.size() + 12 >= FILE_COPY_PATH_SIZE) return {};
    return folder + platform::PATH_SEPARATOR + FILE_COPY_NAME;
}

int32_t appendFileCopy(const zor::Settings& settings, const uint8_t* bytes, uint32_t count, std::string* why) {
    const std::string path = fileCopyPath(settings);
    if (path.empty()) {
        if (why)
            *why = std::string(FILE_COPY_NAME) + (settings.dataFolder().empty()
                                                      ? ": no folder to keep it in (no home folder)"
                                                      : ": the name of the program's folder is too long");
        return -2;
    }
    platform::FileSystem& fs = platform::files();
    const bool existed = fs.exists(path);
    // appendToFile cuts a part-written copy off again; a file this copy
    // created goes as well, so a failed copy leaves things as they were.
    int32_t r = appendToFile(path, bytes, count);
    if (r != 0 && why) *why = path + ": " + fs.lastError();
    if (r != 0 && !existed) fs.remove(path);
    return r;
}

int32_t saveSoundFile(const zor::Settings& settings) {
    platform::FileDialog dlg;
    std::string path;
    if (!platform::prompter().openFile(dlg, path)) return 0;
    return saveSoundFileFrom(settings, path);
}

int32_t saveSoundFileFrom(const zor::Settings& settings, const std::string& path) {
    auto f = platform::files().openRead(path);
    if (!f) {
        platform::errorBox("Unable open file");
        return 1;
    }
    int64_t len = f->size();
    if (len < 0) {
        platform::errorBox("File read error");
        return 1;
    }
    if (len > SOUND_FILE_MAX) {
        platform::errorBox("File too long");
        return 1;
    }
    std::unique_ptr<uint8_t[]> buf(new (std::nothrow) uint8_t[len ? len : 1]);
    int64_t got = 0;
    while (buf && got < len) {
        long n = f->read(buf.get() + got, static_cast<size_t>(len - got));
        if (n <= 0) break;
        got += n;
    }
    if (!buf || got != len) {
        platform::errorBox("File read error");
        return 1;
    }
    f.reset();
    // The sound would otherwise be lost without a word: say when it was not saved.
    std::string why;
    if (appendFileCopy(settings, buf.get(), static_cast<uint32_t>(len), &why) != 0) {
        platform::errorBox("Unable to write " + why);
        return 1;
    }
    return 0;
}
