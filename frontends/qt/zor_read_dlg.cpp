// SPDX-License-Identifier: GPL-3.0-or-later
#include "frontends/qt/zor_read_dlg.h"

#include "frontends/qt/about_dlg.h"
#include "frontends/qt/display_text.h"
#include "frontends/qt/flight_view_entry.h"
#include "frontends/qt/icon_pixmaps.h"
#include "frontends/qt/window_bridge.h"
#include "jobs/app_context.h"
#include "ui/job_dialogs.h"
#include "jobs/app_context.h"
#include "jobs/settings.h"
#include "ui/list_views.h"
#include "jobs/status_channel.h"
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
T* bound(const CZOR_ReadDlg* dlg, int id) {
    T* w = qobject_cast<T*>(dlg->control(id));
    Q_ASSERT(w);
    return w;
}

}  // namespace

CZOR_ReadDlg::CZOR_ReadDlg(zor::AppContext& ctx, const WindowServices& services, WindowBridge& bridge, QWidget* parent)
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

CZOR_ReadDlg::~CZOR_ReadDlg() {
    timer_->stop();
    jobs().setShowTelemetryHook(nullptr);
    if (bridge_.sink() == this) bridge_.detach();
}

zor::JobRunner& CZOR_ReadDlg::jobs() const { return *ctx_.jobs; }

QWidget* CZOR_ReadDlg::control(int id) const {
    for (const auto& c : controls_)
        if (c.def->id == id) return c.widget;
    return nullptr;
}

void CZOR_ReadDlg::bindControls() {
    m_lstRecords = bound<LineListBox>(this, IDC_RECORD_LIST);
    m_edStatus = bound<QLineEdit>(this, IDC_STATUS);
    m_lstDebug = bound<LineListBox>(this, IDC_DEBUG_LIST);
    m_btnDownload = bound<QPushButton>(this, IDC_DOWNLOAD);
    m_edScnt = bound<QLineEdit>(this, IDC_SCNT);
    m_chkUdpEnable = bound<QCheckBox>(this, IDC_UDP_ENABLE);
    m_chkSaveDebug = bound<QCheckBox>(this, IDC_SAVE_DEBUG);
    m_chkSaveUdp = bound<QCheckBox>(this, IDC_SAVE_UDP);
    m_btnTestOv = bound<QPushButton>(this, IDC_TEST_OV);
    m_cmbCategory = bound<QComboBox>(this, IDC_CATEGORY);
    m_edProgress = bound<QLineEdit>(this, IDC_PROGRESS);
    m_chkOldParameters = bound<QCheckBox>(this, IDC_OLD_PARAMETERS);
    m_btnDelete = bound<QPushButton>(this, IDC_DELETE);
    m_btnAdd = bound<QPushButton>(this, IDC_ADD);
    m_chkDebugWindow = bound<QCheckBox>(this, IDC_DEBUG_WINDOW);
}

void CZOR_ReadDlg::connectMessages() {
    auto onClick = [this](int id, void (CZOR_ReadDlg::*handler)()) {
        connect(bound<QPushButton>(this, id), &QPushButton::clicked, this, handler);
    };
    onClick(IDOK, &QDialog::accept);
    onClick(IDCANCEL, &QDialog::reject);
    onClick(IDC_READ_SD, &CZOR_ReadDlg::onReadSdCard);
    onClick(IDC_DOWNLOAD, &CZOR_ReadDlg::onDownload);
    onClick(IDC_TEST_OV, &CZOR_ReadDlg::onTestOv);
    onClick(IDC_SAVE_SOUND, &CZOR_ReadDlg::onSaveSound);
    onClick(IDC_ADD, &CZOR_ReadDlg::onSaveSound);
    onClick(IDC_TEST2, &CZOR_ReadDlg::onTest2);
    onClick(IDC_REALTIME, &CZOR_ReadDlg::onRealTime);
    onClick(IDC_BREAK, &CZOR_ReadDlg::onBreak);
    onClick(IDC_START_ORVANE, &CZOR_ReadDlg::onStartOrvane);
    onClick(IDC_READ_FILE, &CZOR_ReadDlg::onReadFromFile);
    // "Delete" (1015) and "Debug window" (1013) do nothing when clicked; the
    // four flag check boxes are read by the timer.
    connect(m_lstRecords, &LineListBox::selectionChangedByUser, this, &CZOR_ReadDlg::onRecordSelectionChange);
    connect(m_cmbCategory, &QComboBox::activated, this, [this](int) { showCategory(); });
    connect(timer_, &QTimer::timeout, this, &CZOR_ReadDlg::onTimer);
}

void CZOR_ReadDlg::setVisible(bool visible) {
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

void CZOR_ReadDlg::onInitDialog() {
    // The controls are bound (constructor); the window now takes the status
    // channel's reports.
    bridge_.attach(this);
    jobs().setShowTelemetryHook([this] {
        m_cmbCategory->setCurrentIndex(CAT_TELEMETRY);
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

    m_lstRecords->setFont(recordListFont());
    m_lstRecords->setHorizontalExtent(LIST_HORIZONTAL_EXTENT);
    m_lstDebug->setHorizontalExtent(LIST_HORIZONTAL_EXTENT);

    m_btnDownload->hide();
    m_edScnt->setText(QStringLiteral("10"));
    m_btnDelete->setEnabled(false);
    m_btnAdd->setEnabled(false);

    ctx_.flags.setLogFolder(ctx_.settings.dataFolder());
    services_.openViewerLink();  // the window opens whatever it returns
    postDebugLineF("MyPort UDP=%u", static_cast<unsigned>(services_.viewerLocalPort()));
    timer_->start(STATUS_TIMER_PERIOD_MS);

    for (const char* name : CATEGORY_NAMES) m_cmbCategory->addItem(toDisplay(name));
    m_cmbCategory->setCurrentIndex(CAT_TELEMETRY);
    showCategory();

    m_chkUdpEnable->setChecked(true);
    m_chkDebugWindow->setChecked(false);
    sizeWindow(WindowLayout::Narrow);
    m_chkDebugWindow->hide();
    flightView_ = new zor::flightview::FlightViewEntry(*this, ctx_);
}

void CZOR_ReadDlg::addFlagEntries(QMenu* menu) {
    for (QCheckBox* box : {m_chkUdpEnable, m_chkSaveDebug, m_chkSaveUdp, m_chkOldParameters}) {
        QAction* a = menu->addAction(box->text());
        a->setCheckable(true);
        // The check box stays the flag's one place: the entry shows and sets it.
        connect(menu, &QMenu::aboutToShow, a, [a, box] { a->setChecked(box->isChecked()); });
        connect(a, &QAction::triggered, box, [box](bool on) { box->setChecked(on); });
    }
}

void CZOR_ReadDlg::onSysCommand(unsigned id) {
    if ((id & 0xFFF0) == IDM_ABOUTBOX) showAbout();
}

void CZOR_ReadDlg::showAbout() {
    CAboutDlg about(this, ctx_.settings);
    about.exec();
}

void CZOR_ReadDlg::onTimer() {
    services_.pollViewer();
    zor::RuntimeFlags& flags = ctx_.flags;
    flags.udpEnabled.store(m_chkUdpEnable->isChecked() ? 1 : 0);
    flags.saveDebugFile.store(m_chkSaveDebug->isChecked() ? 1 : 0);
    flags.saveUdpFile.store(m_chkSaveUdp->isChecked() ? 1 : 0);
    flags.oldParameters.store(m_chkOldParameters->isChecked() ? 1 : 0);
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
    m_btnTestOv->setEnabled(!jobs().running());
}

void CZOR_ReadDlg::showCategory() {
    int category = m_cmbCategory->currentIndex();
    DownloadView view = downloadViewFor(category);
    if (view.shown) {
        m_btnDownload->setText(toDisplay(view.caption));
        m_btnDownload->setEnabled(false);
        m_btnDownload->show();
    } else {
        m_btnDownload->hide();
    }
    m_btnDelete->setEnabled(false);
    m_btnAdd->setEnabled(false);
    showCategoryView(*m_lstRecords, *ctx_.store, category);
}

void CZOR_ReadDlg::sizeWindow(WindowLayout layout) {
    WindowSize s = windowSizeFor(layout, m_chkDebugWindow->isChecked());
    outerSize_ = QSize(s.width, s.height);
    applyOuterSize();
}

void CZOR_ReadDlg::applyOuterSize() {
    QMargins frame;
    if (isVisible() && windowHandle()) frame = windowHandle()->frameMargins();
    appliedFrame_ = frame;
    setFixedSize(outerSize_.width() - frame.left() - frame.right(), outerSize_.height() - frame.top() - frame.bottom());
    limitFocusToVisibleArea();
}

void CZOR_ReadDlg::limitFocusToVisibleArea() {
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

bool CZOR_ReadDlg::eventFilter(QObject* watched, QEvent* e) {
    // The window system tells the frame only once the window is on the
    // screen: the first expose (or a later frame change) brings it, and the
    // outer size is applied again with it.
    if (watched == windowHandle() && isVisible() &&
        (e->type() == QEvent::Expose || e->type() == QEvent::PlatformSurface || e->type() == QEvent::Move) &&
        windowHandle()->frameMargins() != appliedFrame_)
        applyOuterSize();
    return QDialog::eventFilter(watched, e);
}

void CZOR_ReadDlg::moveEvent(QMoveEvent* e) {
    QDialog::moveEvent(e);
    // The window system may add its frame only after the window appeared.
    if (isVisible() && windowHandle() && windowHandle()->frameMargins() != appliedFrame_) applyOuterSize();
}

void CZOR_ReadDlg::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    if (windowHandle() && windowHandle()->frameMargins() != appliedFrame_) applyOuterSize();
}

void CZOR_ReadDlg::focusFirstTabStop() {
    for (const auto& c : controls_) {
        QWidget* w = c.widget;
        if (w->focusPolicy() != Qt::NoFocus && w->isVisibleTo(this) && w->isEnabled()) {
            w->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
}

void CZOR_ReadDlg::setStatusFieldText(const QString& text) { m_edStatus->setText(text); }
void CZOR_ReadDlg::setProgressFieldText(const QString& text) { m_edProgress->setText(text); }

void CZOR_ReadDlg::onReadSdCard() {
    jobs().askBreakRealTime();
    if (jobs().start({zor::JobId::Update}) == 0) sizeWindow(WindowLayout::List);
}

void CZOR_ReadDlg::onDownload() {
    const int32_t category = m_cmbCategory->currentIndex();
    const int32_t entry = m_lstRecords->selectedRow();
    // The file is asked for before the job starts; while a job runs, the runner
    // says so instead.
    const std::string path = jobs().running() ? std::string() : askDownloadPath(ctx_.settings, *ctx_.store, category, entry);
    jobs().start({zor::JobId::Download, category, entry, path});
}

void CZOR_ReadDlg::onRecordSelectionChange() {
    if (selectionEnablesDownload(m_cmbCategory->currentIndex())) m_btnDownload->setEnabled(true);
}

void CZOR_ReadDlg::onTestOv() { services_.launchViewer(); }
void CZOR_ReadDlg::onSaveSound() { services_.saveSoundFile(); }
void CZOR_ReadDlg::onTest2() { jobs().start({zor::JobId::TestFile}); }

void CZOR_ReadDlg::onRealTime() {
    // The flight view follows the stream when it is open.
    zor::JobRequest request(zor::JobId::RealTime);
    if (flightView_) request.view = flightView_->liveFeed();
    if (jobs().start(std::move(request)) == 0)
        sizeWindow(WindowLayout::Narrow);
    else if (flightView_)
        flightView_->liveNotStarted();
}

void CZOR_ReadDlg::onBreak() { jobs().breakCommand(); }
void CZOR_ReadDlg::onStartOrvane() { services_.launchViewer(); }

void CZOR_ReadDlg::onReadFromFile() {
    jobs().askBreakRealTime();
    const std::string path = jobs().running() ? std::string() : askReplayPath(ctx_.settings);
    if (jobs().start({zor::JobId::Replay, 0, 0, path}) == 0) sizeWindow(WindowLayout::Narrow);
}

void CZOR_ReadDlg::keyPressEvent(QKeyEvent* e) {
    if (e->modifiers() == Qt::NoModifier || e->modifiers() == Qt::KeypadModifier) {
        if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
            // Enter on a record line does what the line's button does
            // ("Download" or "Save"); the list never closes the window. Enter
            // presses the focused button, else runs the default button's
            // command ("OK", which closes the window).
            if (focusWidget() == m_lstRecords) {
                if (m_lstRecords->selectedRow() >= 0 && m_btnDownload->isVisible() && m_btnDownload->isEnabled())
                    m_btnDownload->click();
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

void CZOR_ReadDlg::contextMenuEvent(QContextMenuEvent* e) {
    QWidget* under = childAt(e->pos());
    bool background = !under || qobject_cast<QLabel*>(under) || qobject_cast<QGroupBox*>(under);
    if (sysMenu_ && background) {
        sysMenu_->popup(e->globalPos());
        return;
    }
    QDialog::contextMenuEvent(e);
}
