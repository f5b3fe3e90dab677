// SPDX-License-Identifier: GPL-3.0-or-later
// A prompter for tests: records every box and dialog and answers from queues.
// An empty answer queue gives the "cancel" answer of the box's buttons.
#pragma once
#include "platform/prompts.h"

#include <deque>
#include <mutex>

namespace platform {

class ScriptedPrompter : public Prompter {
public:
    struct Box {
        std::string text, caption;
        Icon icon;
        Buttons buttons;
    };
    Answer messageBox(const std::string& text, const std::string& caption, Icon icon, Buttons buttons) override;
    bool openFile(const FileDialog& dlg, std::string& path) override;
    bool saveFile(const FileDialog& dlg, std::string& path) override;

    void answer(Answer a) { std::lock_guard<std::mutex> lk(mu); answers.push_back(a); }
    void openAnswer(std::string path) { std::lock_guard<std::mutex> lk(mu); openPaths.push_back(std::move(path)); }
    void saveAnswer(std::string path) { std::lock_guard<std::mutex> lk(mu); savePaths.push_back(std::move(path)); }
    std::vector<Box> boxesSeen() const { std::lock_guard<std::mutex> lk(mu); return boxes; }

    mutable std::mutex mu;
    std::deque<Answer> answers;
    std::deque<std::string> openPaths, savePaths;  // "" in the queue means Cancel
    std::vector<Box> boxes;
    std::vector<FileDialog> dialogs;
};

}  // namespace platform
