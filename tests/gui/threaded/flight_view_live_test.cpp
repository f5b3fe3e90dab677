// SPDX-License-Identifier: GPL-3.0-or-later
// The flight view following a live flight with a real worker: the simulated
// unit's live stream (its first demo flight), cut into frames and decoded by
// the real-time receiver on a worker thread straight into the view's feed,
// as fast as the worker can, while the window thread takes from the feed and
// redraws on the view's own timer. The stream's time runs on the virtual
// clock, which only the worker moves.
// Before any Qt header: the simulator has a member named like Qt's "emit" macro.
#include "vantrel/live_stream.h"

#include "frontends/qt/flight_view.h"
#include "frontends/qt/flight_view_plot.h"
#include "gui_fixture.h"
#include "telemetry/realtime_stream.h"

#include <QCheckBox>
#include <QWheelEvent>

#include <atomic>
#include <chrono>
#include <thread>

using namespace zor::flightview;

class FlightViewLiveTest : public QObject {
    Q_OBJECT
    std::unique_ptr<GuiEnvironment> env;

private slots:
    void init() { env = std::make_unique<GuiEnvironment>(); }  // a fresh context each time
    void cleanup() { env.reset(); }

    void followsTheLiveStream() {
        constexpr uint32_t FLIGHT_MS = 150000;  // the first 150 s of the flight
        const std::vector<vantrel::LiveFrame> script = vantrel::liveScript(vantrel::demoFlights()[0]);
        FlightView view;
        view.resize(1000, 600);
        view.show();
        view.expectFeed("Real-time", true);
        QVERIFY(view.live());

        std::atomic<bool> done{false};
        std::atomic<uint64_t> frames{0};
        std::atomic<int> steps{0};  // window steps so far
        zor::RealTimeStream& stream = testRealTime();
        const zor::DecodeEnv decode = testDecodeEnv();
        std::thread worker([&] {
            uint32_t at = 0;
            uint8_t seq = 0;
            uint32_t n = 0;
            for (const vantrel::LiveFrame& f : script) {
                if (f.atMs > FLIGHT_MS) break;
                if (f.atMs > at) env->clock.sleepMs(f.atMs - at), at = f.atMs;
                seq = static_cast<uint8_t>(seq % 15 + 1);
                // Now and then the worker lets the window take a step, so
                // that both are at work on the feed at the same time.
                if (++n % 150 == 0) {
                    const int seen = steps.load();
                    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
                    while (steps.load() == seen && std::chrono::steady_clock::now() < until) std::this_thread::yield();
                }
                for (uint8_t b : vantrel::liveFrameBytes(f, 7, seq))
                    if (stream.takeByte(b, decode, *view.feed()) == zor::StreamResult::FrameOk) frames.fetch_add(1);
            }
            done = true;
        });

        // The window thread: the view's timer takes from the feed while the
        // worker writes; the track only grows and the plots follow the end.
        size_t lastTrack = 0;
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!done.load() && std::chrono::steady_clock::now() < limit) {
            QTest::qWait(FlightView::REFRESH_MS);
            steps.fetch_add(1);
            QVERIFY(view.model().track().size() >= lastTrack);
            lastTrack = view.model().track().size();
            if (view.model().endMs() > 0) QCOMPARE(view.plot()->windowEnd(), std::max<int64_t>(view.model().endMs(), 1000));
        }
        worker.join();
        QVERIFY(done.load());
        view.refresh();  // what came after the last step

        const zor::flight::FlightModel& m = view.model();
        QVERIFY(frames.load() > 100);
        QCOMPARE(view.feed()->dropped(), uint64_t{0});
        QVERIFY2(m.endMs() > FLIGHT_MS - 2000, qPrintable(QString::number(m.endMs())));
        QVERIFY(!m.track().empty());
        QVERIFY(!view.checkedParameters().empty());
        // The last 60 seconds, ending with the flight.
        QCOMPARE(view.plot()->windowEnd(), m.endMs());
        QCOMPARE(view.plot()->windowEnd() - view.plot()->windowStart(), FlightView::LIVE_WINDOW_MS);
        // A zoom stops the following; "Follow" takes it up again.
        const QPoint at = view.plot()->plotArea().center();
        QWheelEvent wheel(at, view.plot()->mapToGlobal(at), {}, QPoint(0, 120), Qt::NoButton, {}, Qt::NoScrollPhase,
                          false);
        QCoreApplication::sendEvent(view.plot(), &wheel);
        QVERIFY(!view.followBox()->isChecked());
        view.followBox()->setChecked(true);
        QCOMPARE(view.plot()->windowEnd() - view.plot()->windowStart(), FlightView::LIVE_WINDOW_MS);
        view.feedEnded();
        QVERIFY(!view.live());
    }
};

GUI_TEST(FlightViewLiveTest);
#include "flight_view_live_test.moc"
