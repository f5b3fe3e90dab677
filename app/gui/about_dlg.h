// The About box (template 100): icon 129, the version text and "OK".
#pragma once
#include "app/gui/dialog_builder.h"

#include <QDialog>

#include <vector>

class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    explicit CAboutDlg(QWidget* parent = nullptr);
    const std::vector<BuiltControl>& controls() const { return controls_; }

private:
    std::vector<BuiltControl> controls_;
};
