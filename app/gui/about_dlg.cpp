#include "app/gui/about_dlg.h"

#include "app/gui/display_text.h"
#include "resources/resource.h"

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
    setFixedSize(dialogClientSize(*res));
    for (const auto& c : controls_)
        if (c.def->id == IDOK) {
            auto* ok = qobject_cast<QPushButton*>(c.widget);
            ok->setAutoDefault(true);
            connect(ok, &QPushButton::clicked, this, &QDialog::accept);
        }
}
