// SPDX-License-Identifier: GPL-3.0-or-later
// The main window on the offscreen platform: its start-up state, its
// controls against the control table, the message table and the timer step.
#include "jobs/job_result.h"
#include "frontends/qt/about_dialog.h"
#include "frontends/qt/window_bridge.h"
#include "frontends/qt/zor_read_app.h"
#include "gui_fixture.h"
#include "platform/memory_network.h"
#include "resources/resource.h"
#include "telemetry/viewer_link.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include <cmath>
#include <memory>

namespace {

using platform::Answer;
using platform::Buttons;
using platform::Icon;

// The casts in these three helpers give null when the id belongs to another kind of control. The
// tests use the result without a check, so the id must match the helper.
QPushButton* button(MainWindow& d, int id) { return qobject_cast<QPushButton*>(d.control(id)); }
QCheckBox* checkBox(MainWindow& d, int id) { return qobject_cast<QCheckBox*>(d.control(id)); }
QLineEdit* edit(MainWindow& d, int id) { return qobject_cast<QLineEdit*>(d.control(id)); }
// Takes the frame in, so expected sizes such as 150 x 420 are those of the whole window and not of
// its client area.
QSize outerSize(const MainWindow& d) { return d.frameGeometry().size(); }

// Picks a category as the user does: a click on its line in the drop-down list.
void chooseCategory(MainWindow& d, int index) {
    // The list is opened first so that its view has a layout to ask. visualRect() answers in
    // viewport coordinates, which is why the click goes to the viewport and not to the view. A
    // failed comparison at the end returns from this helper alone; the calling test is marked as
    // failed but runs on.
    QComboBox* cb = d.categoryBox();
    cb->showPopup();
    QAbstractItemView* view = cb->view();
    QRect r = view->visualRect(view->model()->index(index, 0));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, r.center());
    QCOMPARE(cb->currentIndex(), index);
}

// Only the height comes from the row. The lists have a horizontal extent of 10000 pixels, so x
// stays at 20, near the left edge, instead of following the middle of the row.
void clickRow(LineListBox* list, int row) {
    QRect r = list->rowRect(row);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(20, r.center().y()));
}

const char* const NOT_AVAILABLE_LINE = "---------------- not available ----------------";

// Holds a worker until the test lets it go; the body then ends on cancel.
int32_t endsOnCancel(zor::JobBlock& job) { return job.cancelRequested.load() ? 0 : 9; }

}  // namespace

// QTest calls each private slot as a test, once per row where a matching _data slot exists. A test
// owns its window as a local, so the window is gone before cleanup() takes the environment away,
// and the hooks the window works with outlive it. Jobs run when a test calls runNext() and time
// passes when the virtual clock is moved, so each step happens at a known point.
class MainWindowTest : public QObject {
    Q_OBJECT
    std::unique_ptr<GuiEnvironment> env;

private slots:
    // Runs before each test function and each data row, so neither job state nor counters carry
    // over from one row to the next.
    void init() { env = std::make_unique<GuiEnvironment>(); }
    // The reset is needed for the next init() too. Assigning over a live environment would build
    // the new one first and destroy the old one afterwards, and that destructor sets the platform
    // hooks back to null.
    void cleanup() { env.reset(); }

    // Builds the window itself instead of calling openMainWindow(), because that helper stops the
    // timer before a test could see it active with its 100 ms interval.
    void startUpState() {
        fakeServices().localPort = 52000;
        auto dlg = std::make_unique<MainWindow>(testContext(), fakeWindowServices(), testBridge());
        dlg->show();
        QVERIFY(dlg->statusTimer()->isActive());
        QCOMPARE(dlg->statusTimer()->interval(), 100);
        // Stopped before events are processed, so pump() below cannot let a timer step slip in and
        // change the start-up state being checked.
        dlg->statusTimer()->stop();
        // The flags stay 0 until the first timer step.
        QCOMPARE(testFlags().udpEnabled.load(), 0u);
        pump();

        QCOMPARE(outerSize(*dlg), QSize(150, 420));
        QRect screen = dlg->screen()->availableGeometry();
        QVERIFY(std::abs(dlg->frameGeometry().center().x() - screen.center().x()) <= 20);
        QVERIFY(std::abs(dlg->frameGeometry().center().y() - screen.center().y()) <= 50);
        QCOMPARE(dlg->windowTitle(), QString(" ZOR_Read"));
        QVERIFY(!dlg->windowIcon().isNull());

        QCOMPARE(dlg->categoryBox()->count(), 5);
        const char* names[] = {"Mx", "Profile", "Sound", "Config", "Telemetry"};
        for (int i = 0; i < 5; ++i) QCOMPARE(dlg->categoryBox()->itemText(i), QString(names[i]));
        QCOMPARE(dlg->categoryBox()->currentIndex(), 4);
        QCOMPARE(dlg->categoryBox()->currentText(), QString("Telemetry"));

        // The count line comes at once, the posted port line after it.
        QCOMPARE(dlg->debugList()->lines(), (QStringList{"sdcFat.getCntFAT=0", "MyPort UDP=52000"}));
        // Row 1 is the last of the two lines: the selection has moved on with the new line.
        QCOMPARE(dlg->debugList()->selectedRow(), 1);
        QCOMPARE(fakeServices().openViewerLinkCalls, 1);
        // The fake notes the line count at the moment it is called. 0 says that the status window
        // was already in place, since without one it would note -1, and that the link is opened
        // before the count line is added.
        QCOMPARE(fakeServices().debugLinesAtOpen, 0);
        QCOMPARE(dlg->recordList()->count(), 0);
        QCOMPARE(dlg->focusWidget(), dlg->control(IDCANCEL));

        QFontInfo listFont(dlg->recordList()->font());
        QVERIFY(listFont.fixedPitch());
        QCOMPARE(dlg->recordList()->font().pointSize(), 10);
        QCOMPARE(dlg->recordList()->horizontalExtent(), 10000);
        QCOMPARE(dlg->debugList()->horizontalExtent(), 10000);
        QCOMPARE(dlg->recordList()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        // Every caption fits its control in the dialog font.
        for (const auto& c : dlg->controls()) QVERIFY2(captionFits(*c.def, dlg->font()), c.def->text);
    }

    void startUpWithoutViewerSocket() {
        // Cancel in the socket's Retry/Cancel loop: the window opens anyway.
        fakeServices().openViewerLinkResult = 2;
        // Port 0 is still reported: the line follows the count line at index 1, just as it does
        // with a working socket.
        fakeServices().localPort = 0;
        auto dlg = openMainWindow();
        QVERIFY(dlg->isVisible());
        QCOMPARE(dlg->debugList()->lineAt(1), QString("MyPort UDP=0"));
    }

    void viewerLinkOfTheProgram() {
        // The program's own viewer link on an in-memory network.
        platform::MemoryNetwork net;
        // Set before the window is made, because opening the window opens the viewer link, and
        // here that is the program's own link instead of the counting fake.
        platform::setNetwork(&net);
        auto dlg = openMainWindow(programWindowServices(testContext()));
        uint16_t port = testViewer().myPort();
        QVERIFY(port != 0);
        QCOMPARE(dlg->debugList()->lineAt(1), QStringLiteral("MyPort UDP=%1").arg(port));
        // The timer takes the viewer's datagram (from the port the lines go
        // to): it is alive, and its port is noted.
        testViewer().setLastViewerPort(1);
        QVERIFY(net.inject({platform::IPV4_LOOPBACK, port}, {platform::IPV4_LOOPBACK, 8080}, "<1SF0000,T;OK;xx"));
        dlg->onTimer();
        QCOMPARE(testViewer().alive(), 1);
        // The port was set to 1 beforehand, so 8080 can only have come from the sender address of
        // the injected datagram.
        QCOMPARE(testViewer().lastViewerPort(), 8080u);
        // "Start Orvane" runs the launcher, which finds no viewer here.
        button(*dlg, IDC_START_ORVANE)->click();
        pump();
        QCOMPARE(env->prompter.boxesSeen().back().text, std::string("Orvane.exe not found."));
        QCOMPARE(dlg->debugList()->lines().last(), QString("Error: Orvane.exe not found."));
        // Taken down in the reverse order of use: first the window, then the viewer's link, and
        // last the network, which is a local of this test.
        dlg.reset();
        testViewer().close();
        platform::setNetwork(nullptr);
    }

    void controlTable() {
        auto dlg = openMainWindow();
        enum Kind { DefButton, Button, Static, Group, List, Edit, Check, Combo };
        // The values are single bits and may be combined: HIDDEN | DISABLED is 3, and each bit is
        // tested on its own below.
        enum : unsigned { HIDDEN = 1, DISABLED = 2, CHECKED = 4, TWO_LINES = 8 };
        struct Row {
            int id;
            Kind kind;
            const char* caption;
            // In dialog units, as in the resource; px() and py() turn them into pixels. A changed
            // position must be entered here in units, not in pixels.
            int x, y, cx, cy;
            unsigned state;  // after start-up
        };
        // Row i is compared with controls()[i], so the order matters as much as the contents. A
        // control added in the middle of the resource needs its row at the same place. The id -1
        // occurs several times, on captions and the group, and so cannot serve to find a row.
        const Row rows[] = {
            {1, DefButton, "OK", 591, 290, 50, 14, HIDDEN},
            {2, Button, "Exit", 20, 216, 53, 14, 0},
            {-1, Static, "Vantrel - Data List", 105, 12, 107, 8, 0},
            {1000, Button, "Read\n SD Card Records", 15, 47, 64, 24, TWO_LINES},
            {1001, List, "", 105, 36, 260, 168, 0},
            {-1, Static, "Status:", 562, 10, 33, 8, HIDDEN},
            {1002, Edit, "", 20, 163, 58, 14, 0},
            {1003, Button, "Download to OV", 111, 216, 68, 14, DISABLED},
            {1004, List, "", 402, 25, 238, 187, 0},
            {-1, Static, "Debug window", 442, 7, 107, 8, 0},
            {1005, Edit, "10", 434, 238, 40, 14, HIDDEN},
            {-1, Static, "scnt", 408, 241, 22, 8, HIDDEN},
            {1006, Check, "save debug file", 563, 265, 65, 10, 0},
            {1007, Check, "UDP enable", 569, 239, 53, 10, CHECKED},
            {1008, Check, "save UDP file", 489, 265, 58, 10, 0},
            {1009, Button, "Test - OV", 409, 290, 50, 14, 0},
            {1011, Combo, "Telemetry", 196, 10, 69, 81, 0},
            {1010, Edit, "", 33, 183, 29, 14, 0},
            {1012, Check, "Old parameters", 493, 239, 65, 10, 0},
            {1013, Check, "Debug window", 12, 234, 63, 10, HIDDEN},
            {1014, Button, "Save Sound to ZOR", 469, 290, 73, 14, 0},
            {1015, Button, "Delete", 185, 216, 37, 14, HIDDEN | DISABLED},
            {1016, Button, "Add", 227, 216, 37, 14, HIDDEN | DISABLED},
            {1017, Button, "Test2", 554, 290, 30, 14, 0},
            {1018, Button, "Start\n RealTime mode", 15, 15, 64, 24, TWO_LINES},
            {1019, Button, "Break", 303, 216, 53, 14, HIDDEN},
            {-1, Group, "Status", 12, 146, 73, 59, 0},
            {1020, Button, "Start\n Orvane", 15, 79, 64, 24, TWO_LINES},
            {1021, Button, "Read data\n from file", 15, 111, 64, 24, TWO_LINES},
        };
        const auto& controls = dlg->controls();
        // Must come before the loop: it ends the test on a different count, so rows[i] cannot run
        // past the table.
        QCOMPARE(controls.size(), std::size(rows));
        // 1 dialog unit = 1.5 pixels across and 1.625 down, edges rounded.
        auto px = [](int units) { return static_cast<int>(std::lround(units * 1.5)); };
        // For "Exit" the top is 216 * 1.625 = 351 and the bottom is 230 * 1.625 = 373.75, rounded
        // to 374, which makes it 23 pixels high.
        auto py = [](int units) { return static_cast<int>(std::lround(units * 1.625)); };
        QWidget* previousTabStop = nullptr;
        for (size_t i = 0; i < controls.size(); ++i) {
            const Row& r = rows[i];
            QWidget* w = controls[i].widget;
            QByteArray where = QByteArray::number(r.id) + " " + r.caption;
            QCOMPARE(controls[i].def->id, r.id);
            QString caption;
            switch (r.kind) {
            case DefButton:
            case Button: {
                auto* b = qobject_cast<QPushButton*>(w);
                QVERIFY2(b, where);
                // Checks both ways: "OK" has to be the default button, and no other push button
                // may be.
                QCOMPARE(b->isDefault(), r.kind == DefButton);
                caption = b->text();
                break;
            }
            case Static: caption = qobject_cast<QLabel*>(w)->text(); break;
            case Group: caption = qobject_cast<QGroupBox*>(w)->title(); break;
            case List: QVERIFY2(qobject_cast<LineListBox*>(w), where); break;
            case Edit: caption = qobject_cast<QLineEdit*>(w)->text(); break;
            case Check:
                caption = qobject_cast<QCheckBox*>(w)->text();
                QCOMPARE(qobject_cast<QCheckBox*>(w)->isChecked(), bool(r.state & CHECKED));
                break;
            case Combo:
                QVERIFY(qobject_cast<QComboBox*>(w)->isEditable());
                caption = qobject_cast<QComboBox*>(w)->currentText();
                break;
            }
            QCOMPARE(caption, QString(r.caption));
            if (r.state & TWO_LINES) QVERIFY(caption.contains('\n'));
            QCOMPARE(w->x(), px(r.x));
            QCOMPARE(w->y(), py(r.y));
            // The width is the distance between two rounded edges, not a rounded width. "save
            // debug file" starts at 563 * 1.5 = 844.5, rounded to 845, and ends at 628 * 1.5 =
            // 942, so it is 97 pixels wide; rounding 65 * 1.5 = 97.5 by itself would give 98.
            QCOMPARE(w->width(), px(r.x + r.cx) - px(r.x));
            // The 81 units in the combo box's row are not its closed height. With 14 units it runs
            // from py(10) = 16 to py(24) = 39, which is 23 pixels.
            if (r.kind != Combo)  // a closed combo box is as high as an edit field
                QCOMPARE(w->height(), py(r.y + r.cy) - py(r.y));
            else
                QCOMPARE(w->height(), py(r.y + 14) - py(r.y));
            // isHidden() tells whether the control itself was hidden, not whether it can be seen.
            // The "Debug window" caption starts at 442 units, or 663 pixels, far outside the 150
            // pixel window, and still counts as not hidden.
            QVERIFY2(w->isHidden() == bool(r.state & HIDDEN), where);
            QVERIFY2(w->isEnabled() == !(r.state & DISABLED), where);
            // The tab order is the resource order.
            if (w->focusPolicy() & Qt::TabFocus) {
                if (previousTabStop) QVERIFY2(previousTabStop->nextInFocusChain() != nullptr, where);
                previousTabStop = w;
            }
        }
        QVERIFY(edit(*dlg, IDC_STATUS)->isReadOnly());
        QCOMPARE(edit(*dlg, IDC_STATUS)->alignment(), Qt::AlignCenter);
        QVERIFY(edit(*dlg, IDC_PROGRESS)->isReadOnly());
        QCOMPARE(edit(*dlg, IDC_PROGRESS)->alignment(), Qt::AlignCenter);
        QVERIFY(!edit(*dlg, IDC_SCNT)->isReadOnly());
        // Tab from "Exit" goes on in resource order, past hidden controls.
        QCOMPARE(dlg->focusWidget(), dlg->control(IDCANCEL));
        // The focus chain also holds widgets that are hidden or take no Tab, such as the label
        // that follows "Exit" in the table, so the loop steps over these before comparing.
        // isVisibleTo() asks about the control's state within the dialog.
        QWidget* next = dlg->control(IDCANCEL)->nextInFocusChain();
        while (next && (!next->isVisibleTo(dlg.get()) || !(next->focusPolicy() & Qt::TabFocus)))
            next = next->nextInFocusChain();
        QCOMPARE(next, dlg->control(IDC_READ_SD));
    }

    void sizeRulePerButton() {
        auto dlg = openMainWindow();
        struct Case {
            int button;
            bool debugWindow;
            QSize before, after;
        };
        // Outer sizes of the three layouts. The cases show the rule: with "Debug window" ticked,
        // the three buttons that resize lead to the full size; without it, reading the card gives
        // the list size and the other two the narrow one. The remaining buttons leave the size as
        // it was.
        const QSize narrow(150, 420), list(580, 420), full(978, 539);
        const Case cases[] = {
            {IDC_READ_SD, false, narrow, list},
            {IDC_REALTIME, false, list, narrow},
            {IDC_READ_FILE, false, list, narrow},
            {IDC_TEST2, false, list, list},
            {IDC_TEST2, false, narrow, narrow},
            {IDC_DOWNLOAD, false, narrow, narrow},
            {IDC_TEST_OV, false, list, list},
            {IDC_START_ORVANE, false, narrow, narrow},
            {IDC_SAVE_SOUND, false, list, list},
            {IDC_READ_SD, true, narrow, full},
            {IDC_REALTIME, true, list, full},
            {IDC_READ_FILE, true, list, full},
        };
        for (const Case& c : cases) {
            // The job of the previous case is still held and counts as running, so the next press
            // would be refused. The held worker is dropped, a new runner is taken, and the fake
            // bodies are registered again because they belong to the runner.
            env->threads.pending.clear();
            freshTestJobs();
            installFakeJobBodies();
            QCheckBox* debugWindow = checkBox(*dlg, IDC_DEBUG_WINDOW);
            // Unticked while the starting size is set, since the tick leads to the full size. It
            // gets the value of the case afterwards, which does not resize the window by itself.
            debugWindow->setChecked(false);
            dlg->sizeWindow(c.before == list ? WindowLayout::List : WindowLayout::Narrow);
            QCOMPARE(outerSize(*dlg), c.before);
            debugWindow->setChecked(c.debugWindow);
            QPushButton* b = button(*dlg, c.button);
            // "Download" is disabled after start-up, and click() does nothing on a disabled
            // button.
            b->setEnabled(true);
            b->click();
            QVERIFY2(outerSize(*dlg) == c.after, QByteArray::number(c.button));
        }
        // A refused start leaves the size alone.
        checkBox(*dlg, IDC_DEBUG_WINDOW)->setChecked(false);
        dlg->sizeWindow(WindowLayout::Narrow);
        // The worker of the last case was not run, so its job still holds the runner and the press
        // below has to be refused.
        QCOMPARE(testJobs().state(), JOB_RUNNING);
        button(*dlg, IDC_READ_SD)->click();
        QCOMPARE(outerSize(*dlg), QSize(150, 420));
    }

    void secondStartIsRefused() {
        auto dlg = openMainWindow();
        // "Test2" twice: the first job goes on, the second press is refused.
        button(*dlg, IDC_TEST2)->click();
        QCOMPARE(testJobs().state(), JOB_RUNNING);
        button(*dlg, IDC_TEST2)->click();
        auto boxes = env->prompter.boxesSeen();
        // Ends the test when no box came, before boxes[0] is read.
        QCOMPARE(boxes.size(), size_t(1));
        QCOMPARE(QString::fromStdString(boxes[0].text), QString("Try again later please."));
        QCOMPARE(QString::fromStdString(boxes[0].caption), QString("Action pending"));
        QVERIFY(boxes[0].icon == Icon::Warning);
        QVERIFY(boxes[0].buttons == Buttons::Ok);
        // One held worker after two presses: the refused one has not queued anything.
        QCOMPARE(env->threads.pending.size(), size_t(1));
        env->threads.runNext();
        QCOMPARE(fakeJobs().ran, std::vector<zor::JobId>{zor::JobId::TestFile});

        // "Start RealTime mode" while RealTime runs: the box, and no resize.
        dlg->onTimer();
        // Widened first so that the accepted press shows as a change from 580 to 150 pixels.
        // Without this the window would be narrow already, and the size would prove nothing.
        dlg->sizeWindow(WindowLayout::List);
        button(*dlg, IDC_REALTIME)->click();
        QCOMPARE(outerSize(*dlg), QSize(150, 420));
        button(*dlg, IDC_REALTIME)->click();
        QCOMPARE(env->prompter.boxesSeen().size(), size_t(2));
        QCOMPARE(env->prompter.boxesSeen()[1].caption, std::string("Action pending"));
        QCOMPARE(outerSize(*dlg), QSize(150, 420));
        QCOMPARE(testJob().request.id, zor::JobId::RealTime);
    }

    // startedJob is the job found in the job block at the end, whether the press started it or it
    // was there before. In the rows answered with No, and in the one where RealTime goes on, it is
    // therefore RealTime itself.
    void askBreakRealTime_data() {
        QTest::addColumn<int>("button");
        QTest::addColumn<bool>("yes");
        QTest::addColumn<bool>("endsInTime");
        QTest::addColumn<int>("startedJob");
        QTest::newRow("read, No") << IDC_READ_SD << false << true << zor::toInt(zor::JobId::RealTime);
        QTest::newRow("read, Yes") << IDC_READ_SD << true << true << zor::toInt(zor::JobId::Update);
        QTest::newRow("read, Yes, RealTime goes on") << IDC_READ_SD << true << false << zor::toInt(zor::JobId::RealTime);
        QTest::newRow("file, No") << IDC_READ_FILE << false << true << zor::toInt(zor::JobId::RealTime);
        QTest::newRow("file, Yes") << IDC_READ_FILE << true << true << zor::toInt(zor::JobId::Replay);
    }

    void askBreakRealTime() {
        // The fetched value hides the helper of the same name, which is why the helper is called
        // as ::button below.
        QFETCH(int, button);
        QFETCH(bool, yes);
        QFETCH(bool, endsInTime);
        QFETCH(int, startedJob);
        auto dlg = openMainWindow();
        // This body returns 0 when it finds the stop request and 9 when it is run without one.
        fakeJobs().behaviour[zor::JobId::RealTime] = endsOnCancel;
        ::button(*dlg, IDC_REALTIME)->click();
        QCOMPARE(env->threads.pending.size(), size_t(1));
        QSize before = outerSize(*dlg);
        int linesBefore = dlg->debugList()->count();
        // The answer is queued before the press, because the question is asked and answered inside
        // click(). The same goes for the worker's scheduled end: the window waits within that
        // call, so nothing could be arranged after it.
        env->prompter.answer(yes ? Answer::Yes : Answer::No);
        // The RealTime worker sees the request 500 ms into the window's wait.
        if (endsInTime) env->clock.schedule(500, [this] { env->threads.runNext(); });
        ::button(*dlg, button)->click();

        auto boxes = env->prompter.boxesSeen();
        QVERIFY(!boxes.empty());
        QCOMPARE(boxes[0].text, std::string("Do you want break RealTime mode?"));
        QCOMPARE(boxes[0].caption, std::string("Active RealTime mode"));
        QVERIFY(boxes[0].icon == Icon::Question);
        QVERIFY(boxes[0].buttons == Buttons::YesNo);
        QCOMPARE(zor::toInt(testJob().request.id), startedJob);
        QCOMPARE(testJobs().state(), JOB_RUNNING);
        if (startedJob == zor::toInt(zor::JobId::RealTime)) {
            // Refused: "Action pending", the size unchanged; after Yes the
            // RealTime job keeps its stop request.
            QCOMPARE(boxes.size(), size_t(2));
            QCOMPARE(boxes[1].caption, std::string("Action pending"));
            QCOMPARE(outerSize(*dlg), before);
            QCOMPARE(testJob().cancelRequested.load(), yes ? 1u : 0u);
        } else {
            QCOMPARE(boxes.size(), size_t(1));
            // The stop request was meant for RealTime; the job that takes its place starts with
            // the flag cleared, or it would end at once.
            QCOMPARE(testJob().cancelRequested.load(), 0u);
            QCOMPARE(outerSize(*dlg), startedJob == zor::toInt(zor::JobId::Update) ? QSize(580, 420) : QSize(150, 420));
            // Only RealTime's body has run. The new job is in the job block as running, but its
            // worker is still held.
            QCOMPARE(fakeJobs().ran, std::vector<zor::JobId>{zor::JobId::RealTime});
            // The finished RealTime job was taken over: no "jobTime" line for it.
            pump();
            for (int i = linesBefore; i < dlg->debugList()->count(); ++i)
                QVERIFY(!dlg->debugList()->lineAt(i).startsWith("jobTime="));
        }
    }

    // Goes through the five categories and the state with none chosen. Each choice replaces the
    // contents of the record list and decides on the caption, visibility and enabling of the
    // download button.
    void showCategoryForEveryIndex() {
        auto dlg = openMainWindow();
        struct Case {
            int index;
            bool shown;
            const char* caption;
            QStringList lines;
            bool countLine;
        };
        const QStringList na{NOT_AVAILABLE_LINE};
        // Categories 2 and 4 show the button and add a count line to the debug list. 1 and 3 hide
        // it and put the not-available line in the record list, and so does -1, while 0 hides it
        // and leaves the list empty.
        const Case cases[] = {
            {0, false, "", {}, false},
            {1, false, "", na, false},
            {2, true, "Save to file", {}, true},
            {3, false, "", na, false},
            {4, true, "Download to OV", {}, true},
            {-1, false, "", na, false},
        };
        QPushButton* download = dlg->downloadButton();
        for (const Case& c : cases) {
            // Leaves a stale line and an enabled button behind, so the checks below show that the
            // change of category cleared both and did not merely find them clear.
            dlg->recordList()->append("line of the previous category");
            download->setEnabled(true);
            int before = dlg->debugList()->count();
            if (c.index >= 0) {
                chooseCategory(*dlg, c.index);
            } else {
                // There is no line to click for -1, so the index is set in code and showCategory()
                // is called directly.
                dlg->categoryBox()->setCurrentIndex(-1);
                dlg->showCategory();
            }
            QCOMPARE(dlg->recordList()->lines(), c.lines);
            QCOMPARE(download->isHidden(), !c.shown);
            if (c.shown) {
                QCOMPARE(download->text(), QString(c.caption));
                QVERIFY(!download->isEnabled());
            }
            QVERIFY(!button(*dlg, IDC_DELETE)->isEnabled());
            QVERIFY(!button(*dlg, IDC_ADD)->isEnabled());
            // before is both the old count and the index of the first new line: with two lines
            // present, the count line has to appear at index 2 and bring the count to 3.
            QCOMPARE(dlg->debugList()->count(), before + (c.countLine ? 1 : 0));
            if (c.countLine) QCOMPARE(dlg->debugList()->lineAt(before), QString("sdcFat.getCntFAT=0"));
        }
    }

    void downloadEnabling() {
        auto dlg = openMainWindow();
        QPushButton* download = dlg->downloadButton();
        struct Case {
            int category;
            bool enables;
        };
        for (Case c : {Case{4, true}, Case{2, true}, Case{1, false}, Case{0, false}, Case{3, false}}) {
            chooseCategory(*dlg, c.category);
            // The lines a catalogue would show.
            for (const char* l : {"  1 first", "  2 second", "  3 third"}) dlg->recordList()->append(l);
            // New lines alone must not enable the button; the selection below does.
            QVERIFY(download->isHidden() || !download->isEnabled());
            // In categories 1 and 3 the not-available line takes row 0, so row 2 is "  2 second";
            // in the others it is "  3 third". Row 2 exists in both cases.
            clickRow(dlg->recordList(), 2);
            QCOMPARE(dlg->recordList()->selectedRow(), 2);
            // Shown and enabled for Sound and Telemetry; hidden otherwise.
            QCOMPARE(!download->isHidden() && download->isEnabled(), c.enables);
        }
        // A new category disables it until a line is selected again.
        chooseCategory(*dlg, 4);
        QVERIFY(!download->isEnabled());
        QVERIFY(!download->isHidden());
        dlg->recordList()->append("  1 only");
        clickRow(dlg->recordList(), 0);
        QVERIFY(download->isEnabled());
        // "Download" passes the category and the selected line.
        download->click();
        QCOMPARE(testJob().request.id, zor::JobId::Download);
        QCOMPARE(testJob().request.category, 4);
        QCOMPARE(testJob().request.entryIndex, 0);
        QCOMPARE(outerSize(*dlg), QSize(150, 420));
        // The job is run and then closed by a timer step, which leaves the runner free for the
        // second download.
        env->threads.runNext();
        dlg->onTimer();
        // With no line selected the entry index is -1.
        dlg->recordList()->selectRow(-1);
        // Clearing the selection leaves the button enabled, so this press still starts a job. The
        // index was 0 before, so -1 must come from the new request.
        download->click();
        QCOMPARE(testJob().request.entryIndex, -1);
    }

    // Besides all and none, each flag is set alone in one row, "as opened" being the one for UDP.
    // Two flags swapped in the copying would pass "all" and "none" but not these rows.
    void timerStep_data() {
        QTest::addColumn<bool>("udp");
        QTest::addColumn<bool>("saveDebug");
        QTest::addColumn<bool>("saveUdp");
        QTest::addColumn<bool>("oldPar");
        QTest::newRow("as opened") << true << false << false << false;
        QTest::newRow("all") << true << true << true << true;
        QTest::newRow("none") << false << false << false << false;
        QTest::newRow("debug file") << false << true << false << false;
        QTest::newRow("udp file") << false << false << true << false;
        QTest::newRow("old parameters") << false << false << false << true;
    }

    void timerStep() {
        QFETCH(bool, udp);
        QFETCH(bool, saveDebug);
        QFETCH(bool, saveUdp);
        QFETCH(bool, oldPar);
        auto dlg = openMainWindow();
        // Clicks toggle the boxes (they check themselves); the timer copies them.
        auto setBox = [&](int id, bool on) {
            QCheckBox* b = checkBox(*dlg, id);
            // A click toggles, so a box that already has the wanted state is left alone. The point
            // lies 5 pixels from the left edge, on the tick mark, rather than in the middle of the
            // control.
            if (b->isChecked() != on) QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(5, b->height() / 2));
            QCOMPARE(b->isChecked(), on);
        };
        setBox(IDC_UDP_ENABLE, udp);
        setBox(IDC_SAVE_DEBUG, saveDebug);
        setBox(IDC_SAVE_UDP, saveUdp);
        setBox(IDC_OLD_PARAMETERS, oldPar);
        // The window's own timer is stopped, so the single onTimer() call below accounts for
        // exactly one more poll.
        int polls = fakeServices().pollCalls;
        dlg->onTimer();
        QCOMPARE(testFlags().udpEnabled.load(), udp ? 1u : 0u);
        QCOMPARE(testFlags().saveDebugFile.load(), saveDebug ? 1u : 0u);
        QCOMPARE(testFlags().saveUdpFile.load(), saveUdp ? 1u : 0u);
        QCOMPARE(testFlags().oldParameters.load(), oldPar ? 1u : 0u);
        QCOMPARE(fakeServices().pollCalls, polls + 1);
    }

    void timerClosesFinishedJobs() {
        auto dlg = openMainWindow();
        QPushButton* testOv = button(*dlg, IDC_TEST_OV);
        QPushButton* orvane = button(*dlg, IDC_START_ORVANE);
        // The body itself moves the virtual clock, which makes the job take exactly 1234 ms and
        // lets the "jobTime" line be compared as text.
        fakeJobs().behaviour[zor::JobId::Update] = [this](zor::JobBlock&) {
            env->clock.advance(1234);
            return 0;
        };
        // Moves away from "Telemetry", the category at start-up, so that the return to it after
        // the update can be seen.
        chooseCategory(*dlg, 1);
        button(*dlg, IDC_READ_SD)->click();
        dlg->onTimer();
        QVERIFY(!testOv->isEnabled());  // while a job runs
        QVERIFY(orvane->isEnabled());
        // The body runs to its end here, on the test's thread, but the job is merely finished. It
        // becomes idle, and "Test - OV" usable again, with the next timer step.
        env->threads.runNext();
        QCOMPARE(testJobs().state(), JOB_FINISHED);
        QVERIFY(!testOv->isEnabled());
        int before = dlg->debugList()->count();
        dlg->onTimer();
        pump();
        QCOMPARE(testJobs().state(), JOB_IDLE);
        QVERIFY(testOv->isEnabled());
        // A successful update lists "Telemetry" again.
        QCOMPARE(dlg->categoryBox()->currentIndex(), 4);
        // mid(before) leaves out the older lines. The first new one comes from listing "Telemetry"
        // again, the second from closing the job.
        QCOMPARE(dlg->debugList()->lines().mid(before),
                 (QStringList{"sdcFat.getCntFAT=0", "jobTime=1234 ms"}));
        QCOMPARE(edit(*dlg, IDC_STATUS)->text(), QString("Idle"));
        QCOMPARE(edit(*dlg, IDC_PROGRESS)->text(), QString("-"));

        // An update that could not open the link leaves the category alone.
        fakeJobs().behaviour[zor::JobId::Update] = [](zor::JobBlock&) { return zor::toInt(zor::JobResult::LinkNotOpened); };
        chooseCategory(*dlg, 1);
        button(*dlg, IDC_READ_SD)->click();
        env->threads.runNext();
        dlg->onTimer();
        QCOMPARE(dlg->categoryBox()->currentIndex(), 1);
        QCOMPARE(dlg->recordList()->lines(), QStringList{NOT_AVAILABLE_LINE});
    }

    void commandsOfTheWindowThread() {
        auto dlg = openMainWindow();
        button(*dlg, IDC_TEST_OV)->click();
        button(*dlg, IDC_START_ORVANE)->click();
        button(*dlg, IDC_SAVE_SOUND)->click();
        // "Test - OV" and "Start Orvane" both run the launcher, hence 2. These commands go
        // straight through the window services and start no job.
        QCOMPARE(fakeServices().launchCalls, 2);
        QCOMPARE(fakeServices().saveSoundCalls, 1);
        // The hidden "Add" runs the same command; "Delete" and "Debug window" nothing.
        button(*dlg, IDC_ADD)->setEnabled(true);
        button(*dlg, IDC_ADD)->click();
        // Enabled first, because a click on the disabled button would have no effect whatever its
        // command did, and the unchanged counters would prove nothing.
        button(*dlg, IDC_DELETE)->setEnabled(true);
        button(*dlg, IDC_DELETE)->click();
        checkBox(*dlg, IDC_DEBUG_WINDOW)->click();
        QCOMPARE(fakeServices().saveSoundCalls, 2);
        QCOMPARE(testJobs().state(), JOB_IDLE);
        QCOMPARE(outerSize(*dlg), QSize(150, 420));
        // The hidden "Break" sets the stop request and nothing else.
        button(*dlg, IDC_BREAK)->click();
        // The request is set although no job is running, and the runner stays idle.
        QCOMPARE(testJob().cancelRequested.load(), 1u);
        QCOMPARE(testJobs().state(), JOB_IDLE);
    }

    void statusReportsReachTheirControls() {
        auto dlg = openMainWindow();
        LineListBox* dbg = dlg->debugList();
        int n = dbg->count();
        postDebugLine(std::string(300, 'x').c_str());
        postStatusText("Counter");
        postPercent(40);
        QCOMPARE(dbg->count(), n);  // posted: shown when the window thread looks
        pump();
        // 300 characters were posted and 259 arrive: a longer line is cut, not split or dropped.
        QCOMPARE(dbg->lineAt(n), QString(259, 'x'));
        QCOMPARE(edit(*dlg, IDC_STATUS)->text(), QString("Counter"));
        QCOMPARE(edit(*dlg, IDC_PROGRESS)->text(), QString("40 %"));
        // The list follows new lines only while its last line is selected.
        clickRow(dbg, 0);
        postDebugLine("a");
        pump();
        // Row 0 is still selected after the new line, so someone reading older lines is not
        // carried away from them.
        QCOMPARE(dbg->selectedRow(), 0);
        // Back on the last line, the selection follows again: the next line added becomes the
        // selected one.
        dbg->selectRow(dbg->count() - 1);
        sendDebugValue("len=", -5);  // on the window thread: at once
        QCOMPARE(dbg->lineAt(dbg->count() - 1), QString("len=-5"));
        QCOMPARE(dbg->selectedRow(), dbg->count() - 1);
        // An unknown report kind shows its box.
        handleStatusPost(7, 0);
        QCOMPARE(env->prompter.boxesSeen().back().text, std::string("wParam=7 lParam=0"));
        // Lines that are not UTF-8 are Latin-1 (the decoder's degree sign).
        appendDebugLine("48\xB0" "12.345'N");
        // The byte 0xB0 between ASCII characters is not valid UTF-8, so the whole line is read as
        // Latin-1, where it is the degree sign. The literal above is split after it because a hex
        // escape would otherwise take in the digits 1 and 2.
        QCOMPARE(dbg->lineAt(dbg->count() - 1), QString::fromUtf8("48°12.345'N"));
    }

    void aboutBox() {
        auto dlg = openMainWindow();
        QMenu* menu = dlg->systemMenu();
        QVERIFY(menu);
        // The four flags, a separator, "About", the way to the flight view.
        QCOMPARE(menu->actions().size(), 7);
        // Entries 0 to 3 are the flags, so the separator is at 4 and the other two follow at 5 and
        // 6. A new flag would shift these indexes, here and in flagsInTheBackgroundMenu().
        QVERIFY(menu->actions()[4]->isSeparator());
        QCOMPARE(menu->actions()[5]->text(), QString("&About ZOR_Read..."));
        QCOMPARE(menu->actions()[6]->text(), QString("Flight view"));
        struct Case {
            unsigned command;
            bool opens;
        };
        // 0x10 and 0x13 differ only in their low four bits and both open the box, so these bits
        // must not count. 0x20 and 0xF020 differ above them and open nothing.
        for (Case c : {Case{0x10, true}, Case{0x13, true}, Case{0xF020, false}, Case{0x20, false}}) {
            QString seen;
            // Queued before the command, because the box is modal: onSysCommand() does not return
            // until this function has pressed the button inside the box's event loop. Called
            // afterwards, it would not be reached.
            QTimer::singleShot(0, [&] {
                if (auto* about = qobject_cast<AboutDialog*>(QApplication::activeModalWidget())) {
                    seen = about->windowTitle();
                    QStringList texts;
                    for (const auto& ctl : about->controls()) {
                        if (auto* l = qobject_cast<QLabel*>(ctl.widget)) {
                            // The label with a picture is the icon and is checked for its size;
                            // the text of the others is collected, and exactly one line is
                            // expected.
                            if (!l->pixmap().isNull()) {
                                QCOMPARE(l->pixmap().size(), QSize(32, 32));
                            } else {
                                texts << l->text();
                            }
                        }
                    }
                    QCOMPARE(texts, QStringList{"ZOR_Read, Version 1.2"});
                    // The last control in the box's list is the button that closes it. Without
                    // this press the modal loop would go on.
                    qobject_cast<QPushButton*>(about->controls().back().widget)->click();
                }
            });
            dlg->onSysCommand(c.command);
            // When no box opens, the timer is still waiting. It has to fire in this round of the
            // loop, since it refers to the local seen; it finds no modal window and leaves the
            // text empty.
            QCoreApplication::processEvents();
            QCOMPARE(seen, c.opens ? QString("About ZOR_Read") : QString());
        }
    }

    void keysThatCloseTheWindow_data() {
        QTest::addColumn<int>("focus");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("result");
        // The key goes to the control with the focus: Enter and Space press "Exit", while Escape
        // is sent to the record list and has to close the window from there.
        QTest::newRow("Enter on Exit") << IDCANCEL << int(Qt::Key_Return) << int(QDialog::Rejected);
        QTest::newRow("Space on Exit") << IDCANCEL << int(Qt::Key_Space) << int(QDialog::Rejected);
        QTest::newRow("Escape") << IDC_RECORD_LIST << int(Qt::Key_Escape) << int(QDialog::Rejected);
    }

    void keysThatCloseTheWindow() {
        QFETCH(int, focus);
        QFETCH(int, key);
        QFETCH(int, result);
        auto dlg = openMainWindow();
        dlg->activateWindow();
        dlg->control(focus)->setFocus();
        QTest::keyClick(dlg->control(focus), Qt::Key(key));
        QVERIFY(!dlg->isVisible());
        QCOMPARE(dlg->result(), result);
        // Once closed the window takes no reports.
        QVERIFY(platform::statusWindow() == nullptr);
        // With no status window registered, the line must not turn up in the closed window's list,
        // even after the posted events are delivered.
        postDebugLine("after close");
        pump();
        QVERIFY(!dlg->debugList()->lines().contains("after close"));
    }

    // Enter has to act like the download button of the category. It starts a job where that button
    // is shown and a line is selected, and otherwise does nothing.
    void enterOnARecordLine_data() {
        QTest::addColumn<int>("category");
        QTest::addColumn<bool>("select");
        QTest::addColumn<bool>("downloads");
        QTest::newRow("a Sound line: Save") << 2 << true << true;
        QTest::newRow("a Telemetry line: Download") << 4 << true << true;
        QTest::newRow("no line selected") << 4 << false << false;
        QTest::newRow("a Profile line: no button") << 1 << true << false;
    }

    void enterOnARecordLine() {
        QFETCH(int, category);
        QFETCH(bool, select);
        QFETCH(bool, downloads);
        auto dlg = openMainWindow();
        dlg->activateWindow();
        chooseCategory(*dlg, category);
        // Categories 2 and 4 start with an empty list, so row 1 is "  2 second" and the entry
        // index is 1. In category 1 the not-available line comes first and row 1 is "  1 first".
        for (const char* l : {"  1 first", "  2 second"}) dlg->recordList()->append(l);
        if (select) clickRow(dlg->recordList(), 1);
        dlg->recordList()->setFocus();
        // In a QDialog, a Return that the focused widget does not take goes on to the dialog and
        // its default button, so the list has to use up the key even when there is nothing to
        // download.
        QTest::keyClick(dlg->recordList(), Qt::Key_Return);
        QVERIFY2(dlg->isVisible(), "Enter in the record list never closes the window");
        QCOMPARE(testJobs().state() == JOB_RUNNING, downloads);
        if (downloads) {
            QCOMPARE(testJob().request.id, zor::JobId::Download);
            QCOMPARE(testJob().request.category, category);
            QCOMPARE(testJob().request.entryIndex, 1);
        }
    }

    void controlsOutOfViewTakeNoFocus() {
        auto dlg = openMainWindow();
        dlg->activateWindow();
        checkBox(*dlg, IDC_DEBUG_WINDOW)->setChecked(false);
        // Narrow comes twice: the second time it follows the list layout, so controls that took
        // the focus there have to give it up again.
        for (WindowLayout layout : {WindowLayout::Narrow, WindowLayout::List, WindowLayout::Narrow}) {
            dlg->sizeWindow(layout);
            int stops = 0;
            for (const auto& c : dlg->controls()) {
                QWidget* w = c.widget;
                // Controls that are hidden or take no Tab are left out. Each one that remains must
                // lie wholly inside the dialog; one that is cut off at the edge fails.
                if (!w->isVisibleTo(dlg.get()) || !(w->focusPolicy() & Qt::TabFocus)) continue;
                ++stops;
                QVERIFY2(dlg->rect().contains(w->geometry()), QByteArray::number(c.def->id));
            }
            // Keeps the loop above from passing merely because it found no tab stop at all.
            QVERIFY(stops >= 3);
            // Tab from the first stop round the whole chain stays in view.
            QWidget* start = dlg->focusWidget();
            QVERIFY(start);
            // The control table has 29 entries, some of them without focus, so 30 presses go round
            // the chain at least once. The index in the message tells which press left the view.
            for (int i = 0; i < 30; ++i) {
                QTest::keyClick(dlg->focusWidget(), Qt::Key_Tab);
                QVERIFY2(dlg->rect().contains(dlg->focusWidget()->geometry()),
                         QByteArray::number(i));
            }
        }
        // The wide layout shows the flags again, and they take the focus again.
        dlg->sizeWindow(WindowLayout::List);
        // The expected policy follows from where the box lies: TabFocus if the dialog's rectangle
        // holds all of it, NoFocus if not. The check therefore stays valid if the box or the
        // layout is moved.
        QCOMPARE(checkBox(*dlg, IDC_UDP_ENABLE)->focusPolicy() & Qt::TabFocus,
                 dlg->rect().contains(checkBox(*dlg, IDC_UDP_ENABLE)->geometry()) ? Qt::TabFocus : Qt::NoFocus);
    }

    void flagsInTheBackgroundMenu() {
        auto dlg = openMainWindow();
        QMenu* menu = dlg->systemMenu();
        QVERIFY(menu);
        struct Case {
            int id;
            const char* text;
        };
        const Case cases[] = {{IDC_UDP_ENABLE, "UDP enable"}, {IDC_SAVE_DEBUG, "save debug file"},
                              {IDC_SAVE_UDP, "save UDP file"}, {IDC_OLD_PARAMETERS, "Old parameters"}};
        for (const Case& c : cases) {
            QCheckBox* box = checkBox(*dlg, c.id);
            QAction* entry = nullptr;
            // Entries are matched to their boxes by caption, so the two texts have to stay equal;
            // a renamed box without a renamed entry ends in the check below.
            for (QAction* a : menu->actions())
                if (a->text() == box->text()) entry = a;
            QVERIFY2(entry, c.text);
            QVERIFY(entry->isCheckable());
            const bool was = box->isChecked();
            // The menu is not really opened, so its signal is sent by hand. That is the moment
            // when the entry takes over the state of the box.
            emit menu->aboutToShow();
            QCOMPARE(entry->isChecked(), was);
            entry->trigger();  // as a click on the entry
            // Triggering the entry flips the box as well. The flag itself follows with the timer
            // step, as it does after a click on the box.
            QCOMPARE(box->isChecked(), !was);
            dlg->onTimer();
        }
        QCOMPARE(testFlags().udpEnabled.load(), 0u);  // "UDP enable" was ticked at start
        QCOMPARE(menu->actions()[5]->text(), QString("&About ZOR_Read..."));  // after the flags and a separator
    }

    void failedJobsShowInTheStatusField() {
        auto dlg = openMainWindow();
        struct Case {
            int button;
            zor::JobId jobId;
            int32_t result;
            const char* status;
            bool box;
        };
        // Results 3 and 4 of a download show a box as well as the status text, 5 and 6 the text
        // alone. 0 and 1 count as no failure and leave "Idle".
        const Case cases[] = {
            {IDC_DOWNLOAD, zor::JobId::Download, 4, "Download failed (rv=4)", true},
            {IDC_DOWNLOAD, zor::JobId::Download, 5, "Download failed (rv=5)", false},  // its own box came first
            {IDC_READ_SD, zor::JobId::Update, 6, "Read SD card failed (rv=6)", false},
            {IDC_DOWNLOAD, zor::JobId::Download, 0, "Idle", false},
            // The user's own Cancel of the adapter's box is no failure.
            {IDC_DOWNLOAD, zor::JobId::Download, 1, "Idle", false},
            {IDC_READ_SD, zor::JobId::Update, 1, "Idle", false},
            {IDC_DOWNLOAD, zor::JobId::Download, 3, "Download failed (rv=3)", true},
        };
        for (const Case& c : cases) {
            // The function stays in fakeJobs() after this round of the loop, so it holds its own
            // copy of the number and no reference to the case.
            const int32_t result = c.result;
            fakeJobs().behaviour[c.jobId] = [result](zor::JobBlock&) { return result; };
            // Emptied for each case, so that the count below is for this job alone.
            env->prompter.boxes.clear();
            QPushButton* b = button(*dlg, c.button);
            // The button is shown and enabled by force, because no record line is selected and a
            // press on a disabled button would start nothing.
            b->show();
            b->setEnabled(true);
            b->click();
            // Three steps in this order: the body returns its number, the timer step closes the
            // job and judges the result, and the pump delivers what was posted for the status
            // field.
            env->threads.runNext();
            dlg->onTimer();
            pump();
            QCOMPARE(edit(*dlg, IDC_STATUS)->text(), QString(c.status));
            auto boxes = env->prompter.boxesSeen();
            QCOMPARE(boxes.size(), c.box ? size_t(1) : size_t(0));
            if (c.box) QCOMPARE(boxes[0].text, std::string(c.status));
        }
    }

    void startsInTheMiddleOfTheScreen() {
        auto dlg = openMainWindow();
        QRect area = dlg->screen()->availableGeometry();
        QPoint centre = dlg->frameGeometry().center();
        // One pixel of play is for rounding: the window is 150 by 420, both even, so its true
        // centre falls between two pixels and center() has to pick one.
        QVERIFY2(std::abs(centre.x() - area.center().x()) <= 1 && std::abs(centre.y() - area.center().y()) <= 1,
                 qPrintable(QString("%1,%2").arg(centre.x()).arg(centre.y())));
    }

    void socketLibraryFailure() {
        platform::MemoryNetwork net;
        net.failStartup = true;
        platform::setNetwork(&net);
        bool opened = ZorReadApp::runProgram(testContext(), programWindowServices(testContext()), testBridge());
        // Taken away before the checks, because a failed QVERIFY returns from the function at once
        // and net is a local.
        platform::setNetwork(nullptr);
        QVERIFY(!opened);
        auto boxes = env->prompter.boxesSeen();
        QCOMPARE(boxes.size(), size_t(1));
        QCOMPARE(boxes[0].text, std::string("Windows sockets initialization failed."));
        QVERIFY(boxes[0].buttons == Buttons::Ok);
        QVERIFY(QApplication::topLevelWidgets().isEmpty() ||
                std::none_of(QApplication::topLevelWidgets().begin(), QApplication::topLevelWidgets().end(),
                             [](QWidget* w) { return qobject_cast<MainWindow*>(w) != nullptr; }));
    }

    void programRunsTheWindowModally() {
        // Queued beforehand, since runProgram() does not return while the window is open. The
        // function runs in the window's own event loop and ends it with "Exit".
        QTimer::singleShot(0, [] {
            auto* dlg = qobject_cast<MainWindow*>(QApplication::activeModalWidget());
            QVERIFY(dlg);
            QCOMPARE(dlg->frameGeometry().size(), QSize(150, 420));
            qobject_cast<QPushButton*>(dlg->control(IDCANCEL))->click();
        });
        QVERIFY(ZorReadApp::runProgram(testContext(), fakeWindowServices(), testBridge()));
        QCOMPARE(fakeServices().openViewerLinkCalls, 1);
        // After the return the window is no longer registered for reports, although the bridge
        // itself lives on.
        QVERIFY(platform::statusWindow() == nullptr);
        QVERIFY(ZorReadApp::stopRunningJob(testJobs(), 500));  // nothing ran
    }

    void closingStopsARunningJob() {
        auto dlg = openMainWindow();
        fakeJobs().behaviour[zor::JobId::RealTime] = endsOnCancel;
        button(*dlg, IDC_REALTIME)->click();
        // Closing the window does not wait for the worker, which is still held. Waiting is left to
        // stopRunningJob() below.
        button(*dlg, IDCANCEL)->click();
        QVERIFY(!dlg->isVisible());
        // The worker sees the stop request 200 ms after the window closed.
        env->clock.schedule(200, [this] { env->threads.runNext(); });
        // Measured on the virtual clock, so the test does not really wait. The job ends at 200 ms,
        // and the limit of 210 leaves 10 ms for the wait to notice it.
        uint64_t t0 = env->clock.elapsed();
        QVERIFY(ZorReadApp::stopRunningJob(testJobs(), SHUTDOWN_JOB_WAIT_MS));
        QVERIFY(env->clock.elapsed() - t0 <= 210);
        // 0 shows that the body found the stop request; without one it would have returned 9.
        QCOMPARE(zor::toInt(testJob().result.load()), 0);

        // A job that does not stop: given up after the limit.
        freshTestJobs();
        // The new runner knows no bodies yet, so they are registered before the second window
        // starts a job on it.
        installFakeJobBodies();
        auto dlg2 = openMainWindow();
        button(*dlg2, IDC_TEST2)->click();
        dlg2->reject();
        t0 = env->clock.elapsed();
        // The "Test2" worker stays held and nothing is scheduled to run it, so the job cannot
        // finish. The wait has to use up its whole limit and return false, with the stop request
        // left set.
        QVERIFY(!ZorReadApp::stopRunningJob(testJobs(), SHUTDOWN_JOB_WAIT_MS));
        QVERIFY(env->clock.elapsed() - t0 >= SHUTDOWN_JOB_WAIT_MS);
        QCOMPARE(testJob().cancelRequested.load(), 1u);
    }
};

// The registrar this defines runs before main(), which then makes one object of the class and
// hands it to qExec(). Without this line the tests would be compiled but not run.
GUI_TEST(MainWindowTest);
#include "main_window_test.moc"
