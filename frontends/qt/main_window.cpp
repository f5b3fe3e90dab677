// SPDX-License-Identifier: GPL-3.0-or-later
#include "frontends/qt/main_window.h"

#include "frontends/qt/about_dialog.h"
#include "frontends/qt/display_text.h"
#include "frontends/qt/flight_view_entry.h"
#include "frontends/qt/icon_pixmaps.h"
#include "frontends/qt/window_bridge.h"
#include "jobs/app_context.h"
#include "ui/job_dialogs.h"
#include "jobs/app_context.h"
#include "jobs/settings.h"
#include "ui/list_views.h"
#include "platform/status_channel.h"
#include "ui/window_services.h"
#include "platform/prompts.h"
#include "resources/resource.h"
#include "resources/strings.h"
#include "store/sdc_fat.h"
#include "telemetry/diag_log.h"

#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QTimer>
#include <QWindow>

#include <cstdio>

namespace {

constexpr int LIST_HORIZONTAL_EXTENT = 10000;

template <typename T>
T* bound(const MainWindow* dlg, int id) {
    T* w = qobject_cast<T*>(dlg->control(id));
    Q_ASSERT(w);
    return w;
}

}  // namespace

MainWindow::MainWindow(zor::AppContext& ctx, const WindowServices& services, WindowBridge& bridge, QWidget* parent)
    : QDialog(parent), ctx_(ctx), services_(services), bridge_(bridge) {
    const DialogResource* res = findDialog(IDD_ZOR_READ_DIALOG);
    // Caption, system menu and minimise box; no resizing frame, no maximise
    // box; a top-level window with its own task-bar button.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setWindowTitle(toDisplay(res->caption));
    dialogFont_ = dialogFont(*res);
    setFont(dialogFont_);
    controls_ = buildControls(this, *res, dialogFont_);
    outerSize_ = dialogClientSize(*res);
    setFixedSize(outerSize_);
    timer_ = new QTimer(this);
    timer_->setTimerType(Qt::CoarseTimer);
    bindControls();
    connectMessages();
}

MainWindow::~MainWindow() {
    timer_->stop();
    jobs().setShowTelemetryHook(nullptr);
    if (bridge_.sink() == this) bridge_.detach();
}

zor::JobRunner& MainWindow::jobs() const { return *ctx_.jobs; }

QWidget* MainWindow::control(int id) const {
    for (const auto& c : controls_)
        if (c.def->id == id) return c.widget;
    return nullptr;
}

void MainWindow::bindControls() {
    recordList_ = bound<LineListBox>(this, IDC_RECORD_LIST);
    statusField_ = bound<QLineEdit>(this, IDC_STATUS);
    debugList_ = bound<LineListBox>(this, IDC_DEBUG_LIST);
    downloadButton_ = bound<QPushButton>(this, IDC_DOWNLOAD);
    countField_ = bound<QLineEdit>(this, IDC_SCNT);
    udpEnableBox_ = bound<QCheckBox>(this, IDC_UDP_ENABLE);
    saveDebugBox_ = bound<QCheckBox>(this, IDC_SAVE_DEBUG);
    saveUdpBox_ = bound<QCheckBox>(this, IDC_SAVE_UDP);
    testOvButton_ = bound<QPushButton>(this, IDC_TEST_OV);
    categoryBox_ = bound<QComboBox>(this, IDC_CATEGORY);
    progressField_ = bound<QLineEdit>(this, IDC_PROGRESS);
    oldParametersBox_ = bound<QCheckBox>(this, IDC_OLD_PARAMETERS);
    deleteButton_ = bound<QPushButton>(this, IDC_DELETE);
    addButton_ = bound<QPushButton>(this, IDC_ADD);
    debugWindowBox_ = bound<QCheckBox>(this, IDC_DEBUG_WINDOW);
}

void MainWindow::connectMessages() {
    auto onClick = [this](int id, void (MainWindow::*handler)()) {
        connect(bound<QPushButton>(this, id), &QPushButton::clicked, this, handler);
    };
    onClick(IDOK, &QDialog::accept);
    onClick(IDCANCEL, &QDialog::reject);
    onClick(IDC_READ_SD, &MainWindow::onReadSdCard);
    onClick(IDC_DOWNLOAD, &MainWindow::onDownload);
    onClick(IDC_TEST_OV, &MainWindow::onTestOv);
    onClick(IDC_SAVE_SOUND, &MainWindow::onSaveSound);
    onClick(IDC_ADD, &MainWindow::onSaveSound);
    onClick(IDC_TEST2, &MainWindow::onTest2);
    onClick(IDC_REALTIME, &MainWindow::onRealTime);
    onClick(IDC_BREAK, &MainWindow::onBreak);
    onClick(IDC_START_ORVANE, &MainWindow::onStartOrvane);
    onClick(IDC_READ_FILE, &MainWindow::onReadFromFile);
    // "Delete" (1015) and "Debug window" (1013) do nothing when clicked; the
    // four flag check boxes are read by the timer.
    connect(recordList_, &LineListBox::selectionChangedByUser, this, &MainWindow::onRecordSelectionChange);
    connect(categoryBox_, &QComboBox::activated, this, [this](int) { showCategory(); });
    connect(timer_, &QTimer::timeout, this, &MainWindow::onTimer);
}

void MainWindow::setVisible(bool visible) {
    if (visible && !initialised_) {
        initialised_ = true;
        onInitDialog();
    }
    if (visible && !centred_) {
        // At start the dialog stands in the middle of the screen.
        centred_ = true;
        if (QScreen* screen = this->screen()) {
            QRect area = screen->availableGeometry();
            move(area.center() - QPoint(outerSize_.width() / 2, outerSize_.height() / 2));
        }
    }
    QDialog::setVisible(visible);
    if (visible) {
        if (windowHandle()) windowHandle()->installEventFilter(this);
        applyOuterSize();
        focusFirstTabStop();
    } else {
        // The window has closed: its timer ends with it, and reports that
        // arrive from now on are dropped.
        timer_->stop();
        jobs().setShowTelemetryHook(nullptr);
        if (bridge_.sink() == this) bridge_.detach();
    }
}

void MainWindow::onInitDialog() {
    // The controls are bound (constructor); the window now takes the status
    // channel's reports.
    bridge_.attach(this);
    jobs().setShowTelemetryHook([this] {
        categoryBox_->setCurrentIndex(CAT_TELEMETRY);
        showCategory();
    });

    // The window's menu: a context menu on the window's own area with the
    // four flags and "About", and the key F1 for "About" (the window system
    // owns the title bar here).
    sysMenu_ = new QMenu(this);
    addFlagEntries(sysMenu_);
    const char* about = loadResourceString(IDS_ABOUTBOX);
    if (*about) {
        sysMenu_->addSeparator();
        QAction* a = sysMenu_->addAction(toDisplay(about));
        connect(a, &QAction::triggered, this, [this] { onSysCommand(IDM_ABOUTBOX); });
        auto* f1 = new QShortcut(QKeySequence(Qt::Key_F1), this);
        connect(f1, &QShortcut::activated, this, [this] { onSysCommand(IDM_ABOUTBOX); });
    }

    setWindowIcon(mainWindowIcon());

    recordList_->setFont(recordListFont());
    recordList_->setHorizontalExtent(LIST_HORIZONTAL_EXTENT);
    debugList_->setHorizontalExtent(LIST_HORIZONTAL_EXTENT);

    downloadButton_->hide();
    countField_->setText(QStringLiteral("10"));
    deleteButton_->setEnabled(false);
    addButton_->setEnabled(false);

    ctx_.flags.setLogFolder(ctx_.settings.dataFolder());
    services_.openViewerLink();  // the window opens whatever it returns
    postDebugLineF("MyPort UDP=%u", static_cast<unsigned>(services_.viewerLocalPort()));
    timer_->start(STATUS_TIMER_PERIOD_MS);

    for (const char* name : CATEGORY_NAMES) categoryBox_->addItem(toDisplay(name));
    categoryBox_->setCurrentIndex(CAT_TELEMETRY);
    showCategory();

    udpEnableBox_->setChecked(true);
    debugWindowBox_->setChecked(false);
    sizeWindow(WindowLayout::Narrow);
    debugWindowBox_->hide();
    flightView_ = new zor::flightview::FlightViewEntry(*this, ctx_);
}

void MainWindow::addFlagEntries(QMenu* menu) {
    for (QCheckBox* box : {udpEnableBox_, saveDebugBox_, saveUdpBox_, oldParametersBox_}) {
        QAction* a = menu->addAction(box->text());
        a->setCheckable(true);
        // The check box stays the flag's one place: the entry shows and sets it.
        connect(menu, &QMenu::aboutToShow, a, [a, box] { a->setChecked(box->isChecked()); });
        connect(a, &QAction::triggered, box, [box](bool on) { box->setChecked(on); });
    }
}

void MainWindow::onSysCommand(unsigned id) {
    if ((id & 0xFFF0) == IDM_ABOUTBOX) showAbout();
}

void MainWindow::showAbout() {
    AboutDialog about(this, ctx_.settings);
    about.exec();
}

void MainWindow::onTimer() {
    services_.pollViewer();
    zor::RuntimeFlags& flags = ctx_.flags;
    flags.udpEnabled.store(udpEnableBox_->isChecked() ? 1 : 0);
    flags.saveDebugFile.store(saveDebugBox_->isChecked() ? 1 : 0);
    flags.saveUdpFile.store(saveUdpBox_->isChecked() ? 1 : 0);
    flags.oldParameters.store(oldParametersBox_->isChecked() ? 1 : 0);
    if (jobs().state() == JOB_FINISHED) {
        const zor::JobRequest job = jobs().request();
        const zor::JobResult result = jobs().result();
        jobs().finishJob();
        // After finishJob's "Idle", through the same channel, so that it
        // stays until the next job reports.
        const FinishedJobReport report = finishedJobReport(job, result);
        if (!report.statusText.empty()) postStatusText(report.statusText.c_str());
        if (report.errorBox) platform::errorBox(report.statusText);
    }
    testOvButton_->setEnabled(!jobs().running());
}

void MainWindow::showCategory() {
    int category = categoryBox_->currentIndex();
    DownloadView view = downloadViewFor(category);
    if (view.shown) {
        downloadButton_->setText(toDisplay(view.caption));
        downloadButton_->setEnabled(false);
        downloadButton_->show();
    } else {
        downloadButton_->hide();
    }
    deleteButton_->setEnabled(false);
    addButton_->setEnabled(false);
    showCategoryView(*recordList_, *ctx_.store, category);
}

void MainWindow::sizeWindow(WindowLayout layout) {
    WindowSize s = windowSizeFor(layout, debugWindowBox_->isChecked());
    outerSize_ = QSize(s.width, s.height);
    applyOuterSize();
}

void MainWindow::applyOuterSize() {
    QMargins frame;
    if (isVisible() && windowHandle()) frame = windowHandle()->frameMargins();
    appliedFrame_ = frame;
    setFixedSize(outerSize_.width() - frame.left() - frame.right(), outerSize_.height() - frame.top() - frame.bottom());
    limitFocusToVisibleArea();
}

void MainWindow::limitFocusToVisibleArea() {
    if (focusPolicies_.empty())
        for (const auto& c : controls_) focusPolicies_.emplace_back(c.widget, c.widget->focusPolicy());
    bool focusLost = false;
    for (const auto& [w, policy] : focusPolicies_) {
        const bool inView = rect().contains(w->geometry());
        w->setFocusPolicy(inView ? policy : Qt::NoFocus);
        if (!inView && w->hasFocus()) focusLost = true;
    }
    if (focusLost) focusFirstTabStop();
}

bool MainWindow::eventFilter(QObject* watched, QEvent* e) {
    // The window system tells the frame only once the window is on the
    // screen: the first expose (or a later frame change) brings it, and the
    // outer size is applied again with it.
    if (watched == windowHandle() && isVisible() &&
        (e->type() == QEvent::Expose || e->type() == QEvent::PlatformSurface || e->type() == QEvent::Move) &&
        windowHandle()->frameMargins() != appliedFrame_)
        applyOuterSize();
    return QDialog::eventFilter(watched, e);
}

void MainWindow::moveEvent(QMoveEvent* e) {
    QDialog::moveEvent(e);
    // The window system may add its frame only after the window appeared.
    if (isVisible() && windowHandle() && windowHandle()->frameMargins() != appliedFrame_) applyOuterSize();
}

void MainWindow::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    if (windowHandle() && windowHandle()->frameMargins() != appliedFrame_) applyOuterSize();
}

void MainWindow::focusFirstTabStop() {
    for (const auto& c : controls_) {
        QWidget* w = c.widget;
        if (w->focusPolicy() != Qt::NoFocus && w->isVisibleTo(this) && w->isEnabled()) {
            w->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
}

void MainWindow::setStatusFieldText(const QString& text) { statusField_->setText(text); }
void MainWindow::setProgressFieldText(const QString& text) { progressField_->setText(text); }

void MainWindow::onReadSdCard() {
    jobs().askBreakRealTime();
    if (jobs().start({zor::JobId::Update}) == 0) sizeWindow(WindowLayout::List);
}

void MainWindow::onDownload() {
    const int32_t category = categoryBox_->currentIndex();
    const int32_t entry = recordList_->selectedRow();
    // The file is asked for before the job starts; while a job runs, the runner
    // says so instead.
    const std::string path = jobs().running() ? std::string() : askDownloadPath(ctx_.settings, *ctx_.store, category, entry);
    jobs().start({zor::JobId::Download, category, entry, path});
}

void MainWindow::onRecordSelectionChange() {
    if (selectionEnablesDownload(categoryBox_->currentIndex())) downloadButton_->setEnabled(true);
}

void MainWindow::onTestOv() { services_.launchViewer(); }
void MainWindow::onSaveSound() { services_.saveSoundFile(); }
void MainWindow::onTest2() { jobs().start({zor::JobId::TestFile}); }

void MainWindow::onRealTime() {
    // The flight view follows the stream when it is open.
    zor::JobRequest request(zor::JobId::RealTime);
    if (flightView_) request.view = flightView_->liveFeed();
    if (jobs().start(std::move(request)) == 0)
        sizeWindow(WindowLayout::Narrow);
    else if (flightView_)
        flightView_->liveNotStarted();
}

void MainWindow::onBreak() { jobs().breakCommand(); }
void MainWindow::onStartOrvane() { services_.launchViewer(); }

void MainWindow::onReadFromFile() {
    jobs().askBreakRealTime();
    const std::string path = jobs().running() ? std::string() : askReplayPath(ctx_.settings);
    if (jobs().start({zor::JobId::Replay, 0, 0, path}) == 0) sizeWindow(WindowLayout::Narrow);
}

void MainWindow::keyPressEvent(QKeyEvent* e) {
    if (e->modifiers() == Qt::NoModifier || e->modifiers() == Qt::KeypadModifier) {
        if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
            // Enter on a record line does what the line's button does
            // ("Download" or "Save"); the list never closes the window. Enter
            // presses the focused button, else runs the default button's
            // command ("OK", which closes the window).
            if (focusWidget() == recordList_) {
                if (recordList_->selectedRow() >= 0 && downloadButton_->isVisible() && downloadButton_->isEnabled())
                    downloadButton_->click();
            } else if (auto* b = qobject_cast<QPushButton*>(focusWidget())) {
                if (b->isEnabled()) b->click();
            } else {
                accept();
            }
            return;
        }
    }
    QDialog::keyPressEvent(e);  // Escape closes the window as "Exit" does
}

void MainWindow::contextMenuEvent(QContextMenuEvent* e) {
    QWidget* under = childAt(e->pos());
    bool background = !under || qobject_cast<QLabel*>(under) || qobject_cast<QGroupBox*>(under);
    if (sysMenu_ && background) {
        sysMenu_->popup(e->globalPos());
        return;
    }
    QDialog::contextMenuEvent(e);
}
