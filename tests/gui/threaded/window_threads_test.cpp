// SPDX-License-Identifier: GPL-3.0-or-later
// The window with real worker threads: reports flooding in while the window
// renders, boxes a worker asks the window thread for, a worker's synchronous
// line while the window waits for RealTime to end, and closing the window
// while a job still runs.
#include "frontends/qt/qt_prompter.h"
#include "frontends/qt/window_bridge.h"
#include "frontends/qt/zor_read_app.h"
#include "gui_fixture.h"
#include "platform/prompts.h"
#include "resources/resource.h"

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using platform::Answer;

QPushButton* button(MainWindow& d, int id) { return qobject_cast<QPushButton*>(d.control(id)); }

// Runs the window thread's events until pred holds; false after limitMs.
template <typename Pred>
bool serveUntil(Pred pred, int limitMs = 20000) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

constexpr int FLOOD_LINES = 20000;
constexpr int SENT_EVERY = 1000;

int32_t floodBody(zor::JobBlock&) {
    char status[64];
    for (int i = 0; i < FLOOD_LINES; ++i) {
        postDebugLineF("line %d", i);
        if (i % SENT_EVERY == 0) sendDebugValue("sent=", i);
        if (i % 97 == 0) {
            snprintf(status, sizeof status, "Status %d", i);
            postStatusText(status);
            postPercent(i * 100 / FLOOD_LINES);
        }
    }
    postStatusText("Done");
    postPercent(100);
    return 0;
}

std::atomic<int> workerPasses{0};
std::atomic<bool> releaseWorker{false};
std::atomic<int> boxAnswer{-1};
std::atomic<int> openAnswer{-1};

// A job that never looks at the stop request until the test lets it go, and
// keeps using the status channel and the prompter all the time.
int32_t stubbornBody(zor::JobBlock&) {
    while (!releaseWorker.load()) {
        postDebugLine("working");
        postStatusText("Busy");
        sendDebugValue("pass=", workerPasses.load());
        if (workerPasses.load() % 50 == 49)
            platform::prompter().messageBox("still there?", "Error", platform::Icon::Error,
                                            platform::Buttons::RetryCancel);
        workerPasses.fetch_add(1);
    }
    return 0;
}

int32_t askingBody(zor::JobBlock&) {
    Answer a = platform::prompter().messageBox("USB adapter Error! (rv=101)", "Error", platform::Icon::Error,
                                               platform::Buttons::RetryCancel);
    boxAnswer.store(static_cast<int>(a));
    platform::FileDialog d;
    d.filter = "Log Files (*.log)|*.log|All Files (*.*)|*.*||";
    std::string path;
    openAnswer.store(platform::prompter().openFile(d, path) ? 1 : 0);
    return 0;
}

std::atomic<int> rtSends{0};
int32_t sendingRealTime(zor::JobBlock& job) {
    for (;;) {
        if (job.cancelRequested.load()) return 0;
        sendDebugValue("rt=", rtSends.fetch_add(1));
    }
}

}  // namespace

class WindowThreadsTest : public QObject {
    Q_OBJECT
    std::unique_ptr<GuiEnvironment> env;

private slots:
    void init() {
        env = std::make_unique<GuiEnvironment>();
        platform::setThreads(nullptr);  // real worker threads
    }
    void cleanup() { env.reset(); }

    void floodWhileTheWindowRenders() {
        auto dlg = openMainWindow();
        fakeJobs().behaviour[zor::JobId::Replay] = floodBody;
        int first = dlg->debugList()->count();
        button(*dlg, IDC_READ_FILE)->click();
        int frames = 0;
        QVERIFY(serveUntil([&] {
            if (++frames % 20 == 0) dlg->grab();  // render the whole window now and then
            return testJobs().state() == JOB_FINISHED;
        }));
        pump();
        dlg->onTimer();
        pump();
        QStringList expected;
        for (int i = 0; i < FLOOD_LINES; ++i) {
            expected << QStringLiteral("line %1").arg(i);
            if (i % SENT_EVERY == 0) expected << QStringLiteral("sent=%1").arg(i);
        }
        QStringList got = dlg->debugList()->lines().mid(first, expected.size());
        QCOMPARE(got.size(), expected.size());
        QCOMPARE(got, expected);
        QVERIFY(dlg->debugList()->lines().last().startsWith("jobTime="));
        QCOMPARE(dlg->debugList()->selectedRow(), dlg->debugList()->count() - 1);
        QCOMPARE(qobject_cast<QLineEdit*>(dlg->control(IDC_STATUS))->text(), QString("Idle"));
        QCOMPARE(qobject_cast<QLineEdit*>(dlg->control(IDC_PROGRESS))->text(), QString("-"));
    }

    void workerBoxesAreShownByTheWindowThread() {
        QtPrompter qtPrompter;
        platform::setPrompter(&qtPrompter);
        auto dlg = openMainWindow();
        boxAnswer = -1;
        openAnswer = -1;
        fakeJobs().behaviour[zor::JobId::Replay] = askingBody;
        QString boxText, boxTitle, filters;
        QWidget* boxParent = nullptr;
        QTimer closer;
        connect(&closer, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                boxText = box->text();
                boxTitle = box->windowTitle();
                boxParent = box->parentWidget();
                QCOMPARE(box->icon(), QMessageBox::Critical);
                box->button(QMessageBox::Retry)->click();
            } else if (auto* fd = qobject_cast<QFileDialog*>(modal)) {
                filters = fd->nameFilters().join(";;");
                fd->reject();
            }
        });
        closer.start(5);
        button(*dlg, IDC_READ_FILE)->click();
        QVERIFY(serveUntil([] { return testJobs().state() == JOB_FINISHED; }));
        closer.stop();
        QCOMPARE(boxText, QString("USB adapter Error! (rv=101)"));
        QCOMPARE(boxTitle, QString("Error"));
        QCOMPARE(boxParent, static_cast<QWidget*>(dlg.get()));
        QCOMPARE(boxAnswer.load(), static_cast<int>(Answer::Retry));
        QCOMPARE(filters, QString("Log Files (*.log);;All Files (*)"));
        QCOMPARE(openAnswer.load(), 0);

        // Without a window a worker's box gets its cancel answer at once.
        dlg->onTimer();
        dlg->reject();
        dlg.reset();
        boxAnswer = -1;
        testJobs().start({zor::JobId::Replay});
        QVERIFY(serveUntil([] { return testJobs().state() == JOB_FINISHED; }));
        QCOMPARE(boxAnswer.load(), static_cast<int>(Answer::Cancel));
        platform::setPrompter(&env->prompter);
    }

    void syncLineWhileWaitingForRealTimeToEnd() {
        auto dlg = openMainWindow();
        fakeJobs().behaviour[zor::JobId::RealTime] = sendingRealTime;
        rtSends = 0;
        button(*dlg, IDC_REALTIME)->click();
        QVERIFY(serveUntil([] { return rtSends.load() > 10; }));
        // Without the window looking, the worker ends up held in a line that
        // the window has not shown yet.
        int shown = -1;
        for (const QString& l : dlg->debugList()->lines())
            if (l.startsWith("rt=")) shown = l.mid(3).toInt();
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (rtSends.load() - 1 <= shown && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
        QVERIFY(rtSends.load() - 1 > shown);
        // Yes: the window waits for RealTime to end while the worker is held
        // in its synchronous line; the wait runs out, the start is refused,
        // and the worker goes on and ends once the window looks again.
        env->prompter.answer(Answer::Yes);
        button(*dlg, IDC_READ_SD)->click();
        auto boxes = env->prompter.boxesSeen();
        QCOMPARE(boxes.size(), size_t(2));
        QCOMPARE(boxes[1].caption, std::string("Action pending"));
        QVERIFY(serveUntil([] { return testJobs().state() == JOB_FINISHED; }));
        dlg->onTimer();
        QCOMPARE(testJobs().state(), JOB_IDLE);
        // Now the update starts.
        button(*dlg, IDC_READ_SD)->click();
        QCOMPARE(testJob().request.id, zor::JobId::Update);
        QVERIFY(serveUntil([] { return testJobs().state() == JOB_FINISHED; }));
        dlg->onTimer();
        QCOMPARE(dlg->frameGeometry().size(), QSize(580, 420));
    }

    void closingWhileAJobRuns() {
        auto dlg = openMainWindow();
        fakeJobs().behaviour[zor::JobId::Replay] = stubbornBody;
        workerPasses = 0;
        releaseWorker = false;
        button(*dlg, IDC_READ_FILE)->click();
        QVERIFY(serveUntil([] { return workerPasses.load() > 20; }));
        button(*dlg, IDCANCEL)->click();
        QVERIFY(!dlg->isVisible());
        // The program asks the job to stop and gives up on it (virtual time).
        QVERIFY(!ZorReadApp::stopRunningJob(testJobs(), SHUTDOWN_JOB_WAIT_MS));
        QCOMPARE(testJob().cancelRequested.load(), 1u);
        dlg.reset();
        // The worker goes on using the status channel and the prompter
        // without the window: nothing blocks it and nothing it uses is gone.
        int passes = workerPasses.load();
        QVERIFY(serveUntil([&] { return workerPasses.load() > passes + 200; }));
        releaseWorker = true;
        QVERIFY(serveUntil([] { return testJobs().state() == JOB_FINISHED; }));
    }
};

GUI_TEST(WindowThreadsTest);
#include "window_threads_test.moc"
