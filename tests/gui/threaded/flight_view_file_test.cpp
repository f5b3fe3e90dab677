// SPDX-License-Identifier: GPL-3.0-or-later
// A large .log file opened in the flight view on a real worker thread: the
// window thread shows the progress and takes the flight when the worker has
// read it; Cancel stops the read part-way; a view closed while its worker
// reads leaves the worker to end by itself. Runs in the ThreadSanitizer set,
// where every access the worker and the window make to the load is checked.
#include "frontends/qt/flight_view.h"
#include "frontends/qt/flight_view_plot.h"
#include "gui_fixture.h"
#include "platform/files.h"
#include "platform/threads.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>

#include <chrono>
#include <fstream>
#include <mutex>
#include <thread>

using namespace zor::flightview;

namespace {

// Real threads that the test joins at its end (so nothing outlives the
// services it reads).
class JoinedThreads : public platform::ThreadStarter {
public:
    bool start(std::function<void()> fn) override {
        std::lock_guard lock(mutex_);
        threads_.emplace_back(std::move(fn));
        return true;
    }
    void joinAll() {
        std::lock_guard lock(mutex_);
        for (std::thread& t : threads_) t.join();
        threads_.clear();
    }
    size_t started() {
        std::lock_guard lock(mutex_);
        return threads_.size();
    }

private:
    std::mutex mutex_;
    std::vector<std::thread> threads_;
};

// A battery's voltage and current every 10 ms: `messages` data lines.
std::string batteryLog(int messages) {
    std::string log = "0;4200100017;0;Battery;\r\n0;4200100017;1;Voltage;V\r\n0;4200100017;2;Current;A\r\n";
    log.reserve(static_cast<size_t>(messages) * 40);
    for (int k = 0; k < messages; ++k)
        log += std::to_string(10 * k) + ";4200100017;1;" + std::to_string(11000 + k % 1000) + ";2;" +
               std::to_string(k % 300) + "\r\n";
    return log;
}

// Runs the window's steps until the view has taken its file (at most a minute).
bool waitForLoad(FlightView& view, std::vector<int>* progress = nullptr) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (view.loadingFile() && std::chrono::steady_clock::now() < limit) {
        QTest::qWait(FlightView::REFRESH_MS / 2);
        if (progress) progress->push_back(view.progressBar()->value());
    }
    return !view.loadingFile();
}

}  // namespace

class FlightViewFileTest : public QObject {
    Q_OBJECT
    std::unique_ptr<GuiEnvironment> env;
    JoinedThreads threads;

private slots:
    void init() {
        env = std::make_unique<GuiEnvironment>();
        platform::setFiles(nullptr);  // the file on disk
        platform::setThreads(&threads);
    }
    void cleanup() {
        threads.joinAll();
        env.reset();
    }

    void openProgressCancelAndClose() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const std::string path = dir.filePath("big.log").toStdString();
        constexpr int MESSAGES = 200000;  // about 6 MB
        {
            std::ofstream out(path, std::ios::binary);
            out << batteryLog(MESSAGES);
        }
        auto view = std::make_unique<FlightView>();
        view->resize(900, 500);
        view->show();

        // Read whole: the loading row shows while the worker reads, the
        // progress never goes back, and the flight is all there at the end.
        QVERIFY(view->openLogFile(path));
        QVERIFY(view->loadingFile());
        QVERIFY(!view->loadRow()->isHidden());
        QVERIFY(!view->cancelButton()->isHidden());
        std::vector<int> progress;
        QVERIFY(waitForLoad(*view, &progress));
        QVERIFY(std::is_sorted(progress.begin(), progress.end()));
        QCOMPARE(view->model().summary().dataMessages, uint64_t{MESSAGES});
        QCOMPARE(view->model().endMs(), int64_t{10} * (MESSAGES - 1));
        QCOMPARE(view->plot()->parameters().size(), size_t{2});

        // Cancel at once: the worker stops part-way and the view says so.
        QVERIFY(view->openLogFile(path));
        view->cancelButton()->click();
        QVERIFY(waitForLoad(*view));
        QVERIFY2(view->loadText()->text().contains("cancelled"), qPrintable(view->loadText()->text()));
        QVERIFY(view->model().summary().dataMessages < uint64_t{MESSAGES});
        QVERIFY(!view->retryButton()->isHidden());

        // Closed while its worker reads: the worker ends by itself, into a
        // load nobody looks at.
        QVERIFY(view->openLogFile(path));
        QVERIFY(view->loadingFile());
        view.reset();
        threads.joinAll();
        QCOMPARE(threads.started(), size_t{0});
    }
};

GUI_TEST(FlightViewFileTest);
#include "flight_view_file_test.moc"
