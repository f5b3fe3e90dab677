// SPDX-License-Identifier: GPL-3.0-or-later
// Message boxes and file dialogs on the window thread. A call from the
// window thread shows the box at once; a call from a worker is carried to the
// window thread, which shows the box while the worker waits for the answer.
// Without a window (closed, or not yet open) a worker gets the box's cancel
// answer.
#pragma once
#include "platform/prompts.h"

#include <QStringList>

class QWidget;

class QtPrompter : public platform::Prompter {
public:
    platform::Answer messageBox(const std::string& text, const std::string& caption, platform::Icon icon,
                                platform::Buttons buttons) override;
    bool openFile(const platform::FileDialog& dlg, std::string& path) override;
    bool saveFile(const platform::FileDialog& dlg, std::string& path) override;
};

// The "Name|pattern;pattern|...||" filter as Qt's name filters, e.g.
// "Wav Files (*.wav)|*.wav|All Files (*.*)|*.*||" gives "Wav Files (*.wav)"
// and "All Files (*)": the patterns stand in parentheses behind the name, a
// pattern list separated by ';' is separated by blanks, and "*.*" (every
// file) becomes "*".
QStringList qtNameFilters(const std::string& filter);

// The answer a box gives when it is closed without a choice.
platform::Answer cancelAnswerOf(platform::Buttons buttons);
