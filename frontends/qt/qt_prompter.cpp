// SPDX-License-Identifier: GPL-3.0-or-later
#include "frontends/qt/qt_prompter.h"

#include "frontends/qt/display_text.h"
#include "frontends/qt/window_bridge.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>

namespace {

// False too while no application object exists, so qApp is tested before its thread is asked for.
bool onGuiThread() { return qApp && QThread::currentThread() == qApp->thread(); }

// Boxes and dialogs open over the window the user works in: the flight view
// when it is the active window of ours, else the main window.
QWidget* owner() {
    // The cast gives null both when no status window is installed and when the installed one is
    // not a WindowBridge. The box then opens without a parent.
    auto* bridge = dynamic_cast<WindowBridge*>(platform::statusWindow());
    QWidget* main = bridge ? bridge->dialog() : nullptr;
    QWidget* active = QApplication::activeWindow();
    // Only a visible window whose direct parent is the main dialog qualifies. A window nested
    // deeper falls back to the main dialog.
    if (active && active != main && active->isVisible() && main && active->parentWidget() == main) return active;
    return main;
}

platform::Answer showBox(const std::string& text, const std::string& caption, platform::Icon icon,
                         platform::Buttons buttons) {
    QMessageBox box(owner());
    box.setWindowTitle(toDisplay(caption));
    box.setText(toDisplay(text));
    switch (icon) {
    case platform::Icon::Error: box.setIcon(QMessageBox::Critical); break;
    case platform::Icon::Warning: box.setIcon(QMessageBox::Warning); break;
    case platform::Icon::Information: box.setIcon(QMessageBox::Information); break;
    case platform::Icon::Question: box.setIcon(QMessageBox::Question); break;
    }
    // Escape or closing the box counts as its escape button, so each pairing here must agree with
    // cancelAnswerOf, for example No for YesNo.
    switch (buttons) {
    case platform::Buttons::Ok:
        box.setStandardButtons(QMessageBox::Ok);
        box.setEscapeButton(QMessageBox::Ok);
        break;
    case platform::Buttons::RetryCancel:
        box.setStandardButtons(QMessageBox::Retry | QMessageBox::Cancel);
        box.setDefaultButton(QMessageBox::Retry);
        box.setEscapeButton(QMessageBox::Cancel);
        break;
    case platform::Buttons::YesNo:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(QMessageBox::Yes);
        box.setEscapeButton(QMessageBox::No);
        break;
    }
    // exec runs a nested event loop: timers and queued events are still handled while the box is
    // open.
    box.exec();
    // A null or unlisted button maps to NoButton and takes the default branch.
    switch (box.standardButton(box.clickedButton())) {
    case QMessageBox::Ok: return platform::Answer::Ok;
    case QMessageBox::Retry: return platform::Answer::Retry;
    case QMessageBox::Cancel: return platform::Answer::Cancel;
    case QMessageBox::Yes: return platform::Answer::Yes;
    case QMessageBox::No: return platform::Answer::No;
    default: return cancelAnswerOf(buttons);
    }
}

bool showFileDialog(const platform::FileDialog& d, bool save, std::string& path) {
    QFileDialog dlg(owner());
    dlg.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // AnyFile lets the user name a file that does not exist yet; ExistingFile refuses one.
    dlg.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    QStringList filters = qtNameFilters(d.filter);
    if (!filters.isEmpty()) dlg.setNameFilters(filters);
    if (!d.defaultExtension.empty()) dlg.setDefaultSuffix(toDisplay(d.defaultExtension));
    // The folder is set before the name, so that a bare file name is taken relative to it.
    if (!d.initialFolder.empty()) dlg.setDirectory(toDisplay(d.initialFolder));
    if (!d.initialName.empty()) dlg.selectFile(toDisplay(d.initialName));
    // The option is a negative: only a save with promptOverwrite set leaves Qt's overwrite
    // question on.
    dlg.setOption(QFileDialog::DontConfirmOverwrite, !(save && d.promptOverwrite));
    if (dlg.exec() != QDialog::Accepted) return false;
    const QStringList files = dlg.selectedFiles();
    if (files.isEmpty() || files.first().isEmpty()) return false;
    path = fromDisplay(files.first());
    return true;
}

// Runs fn on the window thread: directly there, else carried over while the
// caller waits. False when there is no window to carry it to.
template <typename Fn>
bool onWindowThread(Fn fn) {
    // The direct call needs no status window, so the box for a failed socket start can appear
    // before the main window exists.
    if (onGuiThread()) {
        fn();
        return true;
    }
    platform::StatusWindow* window = platform::statusWindow();
    // The callables passed in capture the caller's locals by reference, so this relies on send not
    // returning while fn can still run.
    return window && window->send(fn);
}

}  // namespace

platform::Answer cancelAnswerOf(platform::Buttons buttons) {
    switch (buttons) {
    case platform::Buttons::Ok: return platform::Answer::Ok;
    case platform::Buttons::YesNo: return platform::Answer::No;
    case platform::Buttons::RetryCancel: return platform::Answer::Cancel;
    }
    // Reached only by a value outside the enumeration, as the switch has no default.
    return platform::Answer::Cancel;
}

platform::Answer QtPrompter::messageBox(const std::string& text, const std::string& caption, platform::Icon icon,
                                        platform::Buttons buttons) {
    // Preset because the lambda may never run: the result of onWindowThread is ignored and this
    // answer then stands.
    platform::Answer answer = cancelAnswerOf(buttons);
    onWindowThread([&] { answer = showBox(text, caption, icon, buttons); });
    return answer;
}

bool QtPrompter::openFile(const platform::FileDialog& dlg, std::string& path) {
    bool ok = false;
    // The dialog fills a local string, so the caller's path stays unchanged on cancel or when no
    // window can be reached.
    std::string chosen;
    onWindowThread([&] { ok = showFileDialog(dlg, false, chosen); });
    if (ok) path = chosen;
    return ok;
}

bool QtPrompter::saveFile(const platform::FileDialog& dlg, std::string& path) {
    bool ok = false;
    std::string chosen;
    onWindowThread([&] { ok = showFileDialog(dlg, true, chosen); });
    if (ok) path = chosen;
    return ok;
}

QStringList qtNameFilters(const std::string& filter) {
    QStringList out;
    for (const auto& [name, pattern] : platform::splitFilter(filter)) {
        QStringList patterns;
        for (const QString& p : toDisplay(pattern).split(';', Qt::SkipEmptyParts)) {
            QString t = p.trimmed();
            // "*.wav; ;*.mp3" splits into three parts; the blank one is dropped here, which leaves
            // "*.wav *.mp3".
            if (t.isEmpty()) continue;
            patterns << (t == "*.*" ? QStringLiteral("*") : t);
        }
        QString label = toDisplay(name).trimmed();
        // A name that ends in its own "(...)" list gets the converted list in its place.
        if (label.endsWith(')')) {
            // The last "(" is used, so "Data (old) (*.dat)" keeps "Data (old)" as its label.
            qsizetype open = label.lastIndexOf('(');
            if (open >= 0) label = label.left(open).trimmed();
        }
        // An entry without usable patterns shows every file instead of ending in empty
        // parentheses.
        if (patterns.isEmpty()) patterns << QStringLiteral("*");
        // Both texts go into one arg call, so a "%2" inside a label is not taken for a
        // placeholder.
        out << QStringLiteral("%1 (%2)").arg(label, patterns.join(' '));
    }
    return out;
}
