// SPDX-License-Identifier: GPL-3.0-or-later
// The About box (template 100): icon 129, the version text and "OK", and
// below them the licence and the folders in use.
#pragma once
#include "frontends/qt/dialog_builder.h"

#include <QDialog>
#include <QFontMetrics>
#include <QString>
#include <QStringList>

#include <vector>

class QLabel;
namespace zor {
class Settings;
}

class AboutDialog : public QDialog {
    Q_OBJECT
public:
    // The folders of the settings given (the application context's).
    AboutDialog(QWidget* parent, const zor::Settings& settings);
    // The folders given ("" for a settings path that could not be built).
    AboutDialog(QWidget* parent, const QString& settingsPath, const QString& dataFolder);
    const std::vector<BuiltControl>& controls() const { return controls_; }
    QLabel* licenceLabel() const { return licence_; }
    QLabel* foldersLabel() const { return folders_; }

private:
    std::vector<BuiltControl> controls_;
    QLabel* licence_ = nullptr;
    QLabel* folders_ = nullptr;
};

// PATH as lines of at most WIDTH pixels, each broken just after a folder
// separator; only a single name wider than WIDTH is broken inside.
QStringList wrapAtSeparators(const QString& path, const QFontMetrics& fm, int width);
