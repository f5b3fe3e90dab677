// SPDX-License-Identifier: GPL-3.0-or-later
#include "frontends/qt/about_dialog.h"

#include "frontends/qt/display_text.h"
#include "jobs/settings.h"
#include "resources/resource.h"

#include <QLabel>
#include <QPushButton>

#include <algorithm>

namespace {
constexpr int kMargin = 12;
constexpr int kExtraWidth = 144;  // the box is wider than its template, for the folders
}  // namespace

QStringList wrapAtSeparators(const QString& path, const QFontMetrics& fm, int width) {
    // The path in pieces that each end with a separator (the last one may not).
    QStringList pieces;
    qsizetype start = 0;
    for (qsizetype i = 0; i < path.size(); ++i)
        if (path[i] == '/' || path[i] == '\\') {
            pieces << path.mid(start, i + 1 - start);
            start = i + 1;
        }
    if (start < path.size()) pieces << path.mid(start);

    QStringList lines;
    QString line;
    for (const QString& piece : pieces) {
        if (!line.isEmpty() && fm.horizontalAdvance(line + piece) > width) {
            lines << line;
            line.clear();
        }
        line += piece;
        // A name that does not fit a line on its own is broken where it must.
        while (fm.horizontalAdvance(line) > width && line.size() > 1) {
            qsizetype n = line.size() - 1;
            while (n > 1 && fm.horizontalAdvance(line.left(n)) > width) --n;
            lines << line.left(n);
            line = line.mid(n);
        }
    }
    if (!line.isEmpty() || lines.isEmpty()) lines << line;
    return lines;
}

AboutDialog::AboutDialog(QWidget* parent, const zor::Settings& settings)
    : AboutDialog(parent, QString::fromStdString(settings.settingsPath()), QString::fromStdString(settings.dataFolder())) {}

AboutDialog::AboutDialog(QWidget* parent, const QString& settingsPath, const QString& dataFolder) : QDialog(parent) {
    const DialogResource* res = findDialog(IDD_ABOUTBOX);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setWindowTitle(toDisplay(res->caption));
    setModal(true);
    QFont f = dialogFont(*res);
    setFont(f);
    controls_ = buildControls(this, *res, f);
    int top = dialogClientSize(*res).height();
    for (const auto& c : controls_)
        if (c.def->id == IDOK) {
            auto* ok = qobject_cast<QPushButton*>(c.widget);
            ok->setAutoDefault(true);
            connect(ok, &QPushButton::clicked, this, &QDialog::accept);
            top = std::max(top, ok->geometry().bottom() + 1 + kMargin / 2);
        }

    const int width = dialogClientSize(*res).width() + kExtraWidth - 2 * kMargin;
    const QFontMetrics fm(f);
    licence_ = new QLabel(QStringLiteral("Free software under the GNU GPL, version 3 or later."), this);
    licence_->setTextFormat(Qt::PlainText);
    licence_->setGeometry(kMargin, top, width, fm.lineSpacing() + 2);
    top += fm.lineSpacing() + kMargin / 2;

    // Below the box's own controls: where the settings and the written files
    // are (beside the program, or the user's folders when installed), each
    // folder on lines of its own, broken at its separators.
    QStringList lines{QStringLiteral("Settings:")};
    if (settingsPath.isEmpty())
        lines << QStringLiteral("none (the folder's name is too long)");
    else
        lines << wrapAtSeparators(settingsPath, fm, width);
    lines << QStringLiteral("Logs and FileCopy.bin:") << wrapAtSeparators(dataFolder, fm, width);
    folders_ = new QLabel(lines.join('\n'), this);
    folders_->setTextFormat(Qt::PlainText);
    folders_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    folders_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    const int height = fm.lineSpacing() * static_cast<int>(lines.size()) + 4;
    folders_->setGeometry(kMargin, top, width, height);
    setFixedSize(width + 2 * kMargin, top + height + kMargin);
}
