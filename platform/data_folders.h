// SPDX-License-Identifier: GPL-3.0-or-later
// Where the program keeps its settings and the files it writes (logs, the
// copy of uploaded sounds). An unpacked build keeps them beside its
// executable, as it always has. An installed program cannot write there, so
// it follows the user's folders of the XDG base directories: settings in
// $XDG_CONFIG_HOME/<app> (default ~/.config/<app>), the rest in
// $XDG_STATE_HOME/<app> (default ~/.local/state/<app>).
//
// The executable's folder counts as the program's own when this process may
// write in it and it does not lie below /usr, the read-only tree where
// packages put programs (so the superuser, who may write anywhere, does not
// litter /usr/bin either).
#pragma once
#include <string>

namespace platform {

struct DataFolders {
    std::string settings;  // the folder of the settings file
    std::string state;     // the folder of the logs and copies the program writes ("": none)
    bool besideExecutable = true;
};

// The decision, asked of files() (writability, environment, the home
// folder). Nothing is made here: the state folder is made when a file is
// first written into it. With no home to be found (no HOME, and none in the
// user database), the settings are read beside the executable and the state
// folder is "": nothing is written.
DataFolders chooseDataFolders(const std::string& exeFolder, const std::string& appName);

}  // namespace platform
