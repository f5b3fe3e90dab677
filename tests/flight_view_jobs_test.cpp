// SPDX-License-Identifier: GPL-3.0-or-later
// Which job feeds a flight view, without a window: "View" of a recording
// feeds the view and tells it how the read ended, real-time mode feeds an
// open view or one opened while it runs, Retry and Cancel reach the right
// job, and a view closed meanwhile follows nothing.
#include "ui/flight_view_jobs.h"
#include "manual_workers.h"
#include "ui/flight_view_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using zor::JobId;
using zor::JobResult;
using zor::flightview::FlightFeed;
using zor::flightview::FlightViewJobs;

template <JobResult R>
JobResult endsWith(zor::AppContext&, zor::JobBlock&) {
    return R;
}

JobResult waitsForStop(zor::AppContext&, zor::JobBlock& job) {
    return job.cancelRequested.load() ? JobResult::Stopped : JobResult::Done;
}

// A view that notes what it is told.
class NotingView : public zor::flightview::FedView {
public:
    bool shown() const override { return open; }
    const std::shared_ptr<FlightFeed>& feed() const override { return feed_; }
    bool feeding() const override { return feeding_; }
    void expectFeed(const std::string& name, bool live) override {
        feeding_ = true;
        said.push_back("expect '" + name + "'" + (live ? " live" : ""));
    }
    void feedEnded() override {
        if (feeding_) said.push_back("ended");
        feeding_ = false;
    }
    void showLoadProgress(uint64_t done, uint64_t total) override {
        said.push_back("progress " + std::to_string(done) + "/" + std::to_string(total));
    }
    void clearLoadState() override { said.push_back("done"); }
    void loadStopped() override { said.push_back("stopped"); }
    void loadFailed(const std::string& text) override { said.push_back("failed: " + text); }

    bool open = false;
    std::vector<std::string> said;

private:
    std::shared_ptr<FlightFeed> feed_ = std::make_shared<FlightFeed>();
    bool feeding_ = false;
};

class FlightViewJobsTest : public ManualWorkersFixture {
protected:
    // The job runs to its end and the window closes it.
    void finishJob() {
        ASSERT_TRUE(threads.runNext());
        testJobs().finishJob();
    }

    NotingView view;
    int presented = 0;
    FlightViewJobs jobs{*app.jobs, *app.store, view, [this] {
                            view.open = true;
                            ++presented;
                        }};
};

TEST_F(FlightViewJobsTest, ViewedRecordingTellsTheViewHowItsReadEnded) {
    struct Case {
        zor::JobBody body;
        std::string told;
    };
    const Case cases[] = {
        {endsWith<JobResult::Done>, "done"},
        {endsWith<JobResult::Stopped>, "stopped"},
        {endsWith<JobResult::ItemNotRead>, "failed: " + zor::flighttext::recordingFailure(JobResult::ItemNotRead)},
        {endsWith<JobResult::LinkNotOpened>, "failed: " + zor::flighttext::recordingFailure(JobResult::LinkNotOpened)},
    };
    for (const Case& c : cases) {
        view.said.clear();
        testJobs().registerBody(JobId::ViewRecording, c.body);
        jobs.viewRecording(0);
        EXPECT_EQ(testJob().request.view, view.feed());
        EXPECT_EQ(jobs.fedBy(), JobId::ViewRecording);
        testJob().bytesDone = 40;
        testJob().bytesTotal = 100;
        jobs.step();  // while it reads: how far
        ASSERT_TRUE(threads.runNext());
        jobs.step();  // ended, not closed yet: the view is told at once
        testJobs().finishJob();
        jobs.step();
        EXPECT_EQ(view.said, (std::vector<std::string>{"expect ''", "progress 0/0", "progress 40/100", "ended", c.told}))
            << c.told;
        EXPECT_FALSE(jobs.fedBy());
    }
    EXPECT_EQ(presented, 4);
}

TEST_F(FlightViewJobsTest, RefusedStartEndsTheFeedAtOnce) {
    testJobs().registerBody(JobId::ViewRecording, endsWith<JobResult::Done>);
    testJobs().registerBody(JobId::Update, endsWith<JobResult::Done>);
    ASSERT_EQ(testJobs().start(zor::JobRequest(JobId::Update)), 0);
    jobs.viewRecording(0);  // a job runs: the runner says so, the view is not fed
    EXPECT_EQ(view.said, (std::vector<std::string>{"expect ''", "ended"}));
    EXPECT_FALSE(jobs.fedBy());
    jobs.retry();  // a job still runs: Retry waits
    EXPECT_EQ(view.said.size(), 2u);
    finishJob();
    view.said.clear();
    jobs.retry();  // the recording read last, again
    EXPECT_EQ(view.said, (std::vector<std::string>{"expect ''", "progress 0/0"}));
    EXPECT_EQ(jobs.fedBy(), JobId::ViewRecording);
}

TEST_F(FlightViewJobsTest, CancelStopsOnlyTheRecordingsRead) {
    testJobs().registerBody(JobId::ViewRecording, waitsForStop);
    testJobs().registerBody(JobId::RealTime, waitsForStop);
    view.open = true;
    zor::JobRequest live(JobId::RealTime);
    live.view = jobs.liveFeed();
    ASSERT_EQ(testJobs().start(std::move(live)), 0);
    jobs.cancel();  // Cancel in the view does not end real-time mode
    EXPECT_FALSE(testJob().cancelRequested.load());
    finishJob();
    jobs.step();

    jobs.viewRecording(0);
    jobs.cancel();
    EXPECT_TRUE(testJob().cancelRequested.load());
    finishJob();
    jobs.step();
    EXPECT_EQ(view.said.back(), "stopped");
}

TEST_F(FlightViewJobsTest, RealTimeFeedsAnOpenViewOrOneOpenedWhileItRuns) {
    testJobs().registerBody(JobId::RealTime, endsWith<JobResult::Done>);
    // A closed view: the feed rides in the request, the view follows nothing yet.
    zor::JobRequest live(JobId::RealTime);
    live.view = jobs.liveFeed();
    EXPECT_EQ(live.view, view.feed());
    ASSERT_EQ(testJobs().start(std::move(live)), 0);
    EXPECT_TRUE(view.said.empty());
    jobs.showView();  // opened while it runs: it follows the stream from now on
    EXPECT_EQ(view.said, (std::vector<std::string>{"expect 'Real-time' live"}));
    EXPECT_EQ(jobs.fedBy(), JobId::RealTime);
    finishJob();
    jobs.step();
    EXPECT_EQ(view.said.back(), "ended");

    // An open view follows from the first message; a refused start ends it.
    view.said.clear();
    jobs.liveFeed();
    EXPECT_EQ(view.said, (std::vector<std::string>{"expect 'Real-time' live"}));
    jobs.liveNotStarted();
    EXPECT_EQ(view.said.back(), "ended");
    EXPECT_FALSE(jobs.fedBy());
}

TEST_F(FlightViewJobsTest, ClosedViewFollowsNothing) {
    testJobs().registerBody(JobId::ViewRecording, endsWith<JobResult::ItemNotRead>);
    jobs.viewRecording(0);
    view.open = false;  // closed while the recording is read
    view.said.clear();
    jobs.step();
    EXPECT_FALSE(jobs.fedBy());
    finishJob();
    view.open = true;
    jobs.step();  // opened again later: the ended read is not told
    EXPECT_TRUE(view.said.empty());
}

}  // namespace
