// SPDX-License-Identifier: GPL-3.0-or-later
// The main window: the dialog built from template 102, its message table,
// the 100 ms timer, the category selection that drives the record list and
// the window-size rule.
#pragma once
#include "frontends/qt/dialog_builder.h"
#include "frontends/qt/dialog_parts.h"
#include "frontends/qt/line_list_box.h"
#include "jobs/job_runner.h"
#include "ui/main_dialog.h"
#include "ui/window_services.h"

#include <QDialog>

#include <vector>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QMenu;
class QPushButton;
class QTimer;
class WindowBridge;
namespace zor {
struct AppContext;
}
namespace zor::flightview {
class FlightViewEntry;
}

class MainWindow : public QDialog, public StatusSink, public DialogParts {
    Q_OBJECT
public:
    // ctx: the objects the window and its jobs work on (the program's main built it).
    // services: what the window calls in the viewer link, the launcher and the upload.
    // bridge: the status channel's window side, which the dialog takes while it is open.
    MainWindow(zor::AppContext& ctx, const WindowServices& services, WindowBridge& bridge,
               QWidget* parent = nullptr);
    ~MainWindow() override;

    // Opening the window runs the initialisation step first (once).
    void setVisible(bool visible) override;

    // The controls, in resource order, and the first one with an id.
    const std::vector<BuiltControl>& controls() const { return controls_; }
    QWidget* control(int id) const;
    QWidget* dialogWidget() override { return this; }
    LineListBox* recordList() const override { return recordList_; }
    LineListBox* debugList() const override { return debugList_; }
    QComboBox* categoryBox() const override { return categoryBox_; }
    QPushButton* downloadButton() const { return downloadButton_; }
    QTimer* statusTimer() const override { return timer_; }
    QMenu* systemMenu() const override { return sysMenu_; }
    zor::flightview::FlightViewEntry* flightView() const { return flightView_; }

    void setStatusFieldText(const QString& text) override;
    void setProgressFieldText(const QString& text) override;

    // The handlers of the message table.
    void onInitDialog();
    void onSysCommand(unsigned id);
    void onTimer();
    void showCategory();
    void sizeWindow(WindowLayout layout);
    void onReadSdCard();
    void onDownload();
    void onRecordSelectionChange();
    void onTestOv();
    void onSaveSound();
    void onTest2();
    void onRealTime();
    void onBreak();
    void onStartOrvane();
    void onReadFromFile();
    void showAbout();

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    void moveEvent(QMoveEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    void bindControls();
    void connectMessages();
    // Sets the outer size (frame and caption included) with the top-left
    // corner kept in place; the frame is whatever the window system adds.
    void applyOuterSize();
    void focusFirstTabStop();
    // A control that lies outside the window's visible area takes no keyboard
    // focus (Tab would otherwise reach, and Space change, what nobody sees);
    // it takes its focus again when a larger layout shows it.
    void limitFocusToVisibleArea();
    // The four flag check boxes as checkable entries of the background menu,
    // where they can be changed also when the layout hides them.
    void addFlagEntries(QMenu* menu);

    std::vector<BuiltControl> controls_;
    QFont dialogFont_;
    QTimer* timer_ = nullptr;
    zor::AppContext& ctx_;
    zor::JobRunner& jobs() const;
    WindowServices services_;
    WindowBridge& bridge_;
    QMenu* sysMenu_ = nullptr;
    bool initialised_ = false;
    QSize outerSize_;
    zor::flightview::FlightViewEntry* flightView_ = nullptr;  // the way to the flight view
    QMargins appliedFrame_;
    bool centred_ = false;
    std::vector<std::pair<QWidget*, Qt::FocusPolicy>> focusPolicies_;  // as built

    // Bound controls.
    LineListBox* recordList_ = nullptr;      // 1001
    QLineEdit* statusField_ = nullptr;       // 1002
    QLineEdit* countField_ = nullptr;        // 1005 (hidden)
    QPushButton* downloadButton_ = nullptr;  // 1003
    LineListBox* debugList_ = nullptr;       // 1004
    QCheckBox* udpEnableBox_ = nullptr;      // 1007
    QCheckBox* saveDebugBox_ = nullptr;      // 1006
    QCheckBox* saveUdpBox_ = nullptr;        // 1008
    QPushButton* testOvButton_ = nullptr;    // 1009
    QLineEdit* progressField_ = nullptr;     // 1010
    QComboBox* categoryBox_ = nullptr;       // 1011
    QCheckBox* oldParametersBox_ = nullptr;  // 1012
    QPushButton* deleteButton_ = nullptr;    // 1015 (hidden)
    QPushButton* addButton_ = nullptr;       // 1016 (hidden)
    QCheckBox* debugWindowBox_ = nullptr;    // 1013 (hidden)
};
