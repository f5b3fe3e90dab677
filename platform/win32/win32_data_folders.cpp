// SPDX-License-Identifier: GPL-3.0-or-later
// Where the program keeps its files on Windows: beside the executable when
// this process may write there (files().folderWritable, which also says no
// below the Program Files folders); otherwise the user's roaming folder
// %APPDATA%\<app> for the settings and the local one %LOCALAPPDATA%\<app>
// for the logs and copies, which belong to this computer.
#include "platform/data_folders.h"
#include "platform/files.h"

namespace platform {

namespace {
// An absolute folder: a drive ("C:\...") or a network share ("\\server\...").
bool absoluteFolder(const std::string& v) {
    return (v.size() >= 3 && v[1] == ':' && (v[2] == '\\' || v[2] == '/')) || v.rfind("\\\\", 0) == 0;
}
}  // namespace

DataFolders chooseDataFolders(const std::string& exeFolder, const std::string& appName) {
    FileSystem& fs = files();
    DataFolders beside{exeFolder, exeFolder, true};
    if (exeFolder.empty() || fs.folderWritable(exeFolder)) return beside;
    const std::string roaming = fs.environment("APPDATA");
    const std::string local = fs.environment("LOCALAPPDATA");
    if (!absoluteFolder(roaming) || !absoluteFolder(local)) return beside;
    DataFolders user{roaming + "\\" + appName, local + "\\" + appName, false};
    fs.makeFolders(user.state);
    return user;
}

}  // namespace platform
