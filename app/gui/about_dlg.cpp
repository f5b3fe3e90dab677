/*
 * Builds the About box from its dialog template, then adds a label with the folders in use, read
 * once from the context's settings at construction. The box has a fixed size, and its OK button
 * accepts the dialog.
 */
#include "app/gui/about_dlg.h"

#include "app/gui/display_text.h"
#include "app/app_context.h"
#include "resources/resource.h"

#include <QLabel>
#include <QPushButton>

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
    const DialogResource* res = findDialog(IDD_ABOUTBOX);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setWindowTitle(toDisplay(res->caption));
    setModal(true);
    QFont f = dialogFont(*res);
    setFont(f);
    controls_ = buildControls(this, *res, f);
    // Below the box's own controls: where the settings and the written files
    // are (beside the program, or the user's folders when installed).
    const QSize box = dialogClientSize(*res);
    auto* folders = new QLabel(QString::fromStdString(zor::appContext().settings.foldersInUse()), this);
    folders->setWordWrap(true);
    folders->setTextInteractionFlags(Qt::TextSelectableByMouse);
    folders->setGeometry(12, box.height(), box.width() + 120, 56);
    // The template's area grows by 144 across and 64 down. The label starts at 12 and is box width
    // + 120 wide, which leaves 12 pixels on each side; its 56 pixels of height leave 8 below it.
    setFixedSize(box.width() + 144, box.height() + 64);
    for (const auto& c : controls_)
        if (c.def->id == IDOK) {
            auto* ok = qobject_cast<QPushButton*>(c.widget);
            ok->setAutoDefault(true);
            connect(ok, &QPushButton::clicked, this, &QDialog::accept);
        }
}
