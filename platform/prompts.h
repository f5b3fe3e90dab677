// SPDX-License-Identifier: GPL-3.0-or-later
// Message boxes and file dialogs. Worker code calls them and waits for the
// answer; the front end shows them on its window thread (the GUI) or answers
// from its options (the CLI). ScriptedPrompter (test_prompter.h) answers tests.
#pragma once
#include <string>
#include <vector>

namespace platform {

enum class Icon { Error, Warning, Information, Question };
enum class Buttons { Ok, RetryCancel, YesNo };
enum class Answer { Ok, Cancel, Retry, Yes, No };

struct FileDialog {
    // Filter in the "Name|pattern|Name|pattern||" form, e.g.
    // "Wav Files (*.wav)|*.wav|All Files (*.*)|*.*||".
    std::string filter;
    std::string defaultExtension;  // e.g. "wav"; "" for none
    std::string initialName;       // e.g. "SOUND1.wav"; "" for none
    std::string initialFolder;     // the folder the dialog opens in; "" for the system's choice
    bool promptOverwrite = false;  // save: ask before replacing a file
};

class Prompter {
public:
    virtual ~Prompter() = default;
    virtual Answer messageBox(const std::string& text, const std::string& caption, Icon icon, Buttons buttons) = 0;
    // Each returns true with the chosen path, or false when cancelled.
    virtual bool openFile(const FileDialog& dlg, std::string& path) = 0;
    virtual bool saveFile(const FileDialog& dlg, std::string& path) = 0;
};

Prompter& prompter();
void setPrompter(Prompter* p);  // nullptr: a prompter that answers Cancel/No/OK and cancels dialogs

// The box that reports a failure: text, the caption "Error", the error icon and OK.
inline void errorBox(const std::string& text) { prompter().messageBox(text, "Error", Icon::Error, Buttons::Ok); }

// Splits a "Name|pattern|...||" filter into (name, pattern) pairs.
std::vector<std::pair<std::string, std::string>> splitFilter(const std::string& filter);

}  // namespace platform
