// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/data_folders.h"

#include "platform/files.h"

namespace platform {
namespace {

bool belowUsr(const std::string& folder) { return folder == "/usr" || folder.rfind("/usr/", 0) == 0; }

// An XDG base folder: the variable when it holds an absolute path (the
// others are to be ignored), else the default below the home folder.
std::string baseFolder(FileSystem& fs, const char* variable, const char* underHome) {
    std::string v = fs.environment(variable);
    if (!v.empty() && v[0] == '/') return v;
    std::string home = fs.homeFolder();
    if (home.empty()) return {};
    return home + "/" + underHome;
}

}  // namespace

DataFolders chooseDataFolders(const std::string& exeFolder, const std::string& appName) {
    FileSystem& fs = files();
    DataFolders beside{exeFolder, exeFolder, true};
    if (exeFolder.empty() || (!belowUsr(exeFolder) && fs.folderWritable(exeFolder))) return beside;
    std::string config = baseFolder(fs, "XDG_CONFIG_HOME", ".config");
    std::string state = baseFolder(fs, "XDG_STATE_HOME", ".local/state");
    // No home at all: the settings are still read beside the executable, but
    // nothing is written there (it may be /usr/bin): no state folder.
    if (config.empty() || state.empty()) return DataFolders{exeFolder, std::string(), true};
    // The state folder is made when a file is first written into it.
    return DataFolders{config + "/" + appName, state + "/" + appName, false};
}

}  // namespace platform
