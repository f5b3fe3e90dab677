// SPDX-License-Identifier: GPL-3.0-or-later
// Which job feeds a flight view, the same for every window: "View" of a
// recording on the card reads it into the view, real-time mode feeds an
// open view (or one opened while it runs), and on the main window's timer
// the view is told when that job has ended, and how a recording's read went.
// The window supplies the view (FedView) and the way to bring it up.
#pragma once
#include "jobs/job_runner.h"
#include "ui/flight_view_feed.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace zor {
class CardStore;
}

namespace zor::flightview {

// What the jobs' side asks of a flight view window (the names are the
// views' own where they have them).
class FedView {
public:
    virtual ~FedView() = default;
    virtual bool shown() const = 0;  // open on the screen
    virtual const std::shared_ptr<FlightFeed>& feed() const = 0;
    virtual bool feeding() const = 0;  // a job's feed is what it shows
    virtual void expectFeed(const std::string& name, bool live) = 0;
    virtual void feedEnded() = 0;
    // The loading row: how far a recording's read is, and how it ended.
    virtual void showLoadProgress(uint64_t done, uint64_t total) = 0;
    virtual void clearLoadState() = 0;
    virtual void loadStopped() = 0;
    virtual void loadFailed(const std::string& text) = 0;
};

class FlightViewJobs {
public:
    // present shows the view's window (or raises it).
    FlightViewJobs(JobRunner& jobs, const CardStore& store, FedView& view, std::function<void()> present);

    // Opens (or raises) the view; it follows real-time mode already running with its feed.
    void showView();
    // Real-time mode is about to start: the feed for its request. An open
    // view follows the stream from its first message (a view opened later
    // follows it from then on). liveNotStarted: the start was refused.
    std::shared_ptr<TelemetrySink> liveFeed();
    void liveNotStarted();
    // "View": reads entry `row` of the Telemetry catalogue into the view.
    void viewRecording(int row);
    // The view's Retry (the recording read last, again) and Cancel (of its read).
    void retry();
    void cancel();
    // The main window's timer step: follows the job that feeds the view.
    void step();

    std::optional<JobId> fedBy() const { return fedBy_; }

private:
    void recordingEnded(JobResult result);

    JobRunner& jobs_;
    const CardStore& store_;
    FedView& view_;
    std::function<void()> present_;
    std::optional<JobId> fedBy_;  // the job that feeds the view, if any
    bool liveHandedOver_ = false;  // a real-time job was started with the view's feed
    int viewedRow_ = -1;           // the recording "View" read last (for Retry)
};

}  // namespace zor::flightview
