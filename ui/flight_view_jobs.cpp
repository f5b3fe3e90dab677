// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/flight_view_jobs.h"

#include "ui/flight_view_text.h"
#include "store/card_store.h"

namespace zor::flightview {
namespace {

const char* const REAL_TIME = "Real-time";

// A Telemetry entry's catalogue name and length ("" and 0 when there is none).
struct Recording {
    std::string name;
    uint32_t length = 0;
};

Recording recordingAt(const CardStore& store, int row) {
    auto card = store.view();
    const FatArea& area = card->fatArea[CAT_TELEMETRY];
    if (row < 0 || static_cast<uint32_t>(row) >= getCntFAT(area)) return {};
    return {getNameFAT(area, static_cast<uint32_t>(row)), getLenFAT(area, static_cast<uint32_t>(row))};
}

}  // namespace

FlightViewJobs::FlightViewJobs(JobRunner& jobs, const CardStore& store, FedView& view, std::function<void()> present)
    : jobs_(jobs), store_(store), view_(view), present_(std::move(present)) {}

void FlightViewJobs::showView() {
    present_();
    step();
    // Real-time mode already running with the view's feed: follow it now.
    if (!fedBy_ && liveHandedOver_ && jobs_.running()) {
        view_.expectFeed(REAL_TIME, true);
        fedBy_ = JobId::RealTime;
    }
}

std::shared_ptr<TelemetrySink> FlightViewJobs::liveFeed() {
    liveHandedOver_ = true;
    // An open view takes the stream from its first message on (while another
    // job runs, the start is refused and the view keeps what it shows).
    if (view_.shown() && !jobs_.running()) {
        view_.expectFeed(REAL_TIME, true);
        fedBy_ = JobId::RealTime;
    }
    return view_.feed();
}

void FlightViewJobs::liveNotStarted() {
    liveHandedOver_ = false;
    if (fedBy_ == JobId::RealTime) {
        view_.feedEnded();
        fedBy_.reset();
    }
}

void FlightViewJobs::viewRecording(int row) {
    const Recording recording = recordingAt(store_, row);
    if (recording.name.empty() && row < 0) return;
    viewedRow_ = row;
    showView();
    view_.expectFeed(recording.name, false);
    JobRequest request(JobId::ViewRecording, CAT_TELEMETRY, row);
    request.view = view_.feed();
    if (jobs_.start(std::move(request)) == 0) {
        fedBy_ = JobId::ViewRecording;
        view_.showLoadProgress(0, recording.length);
    } else {
        view_.feedEnded();
    }
}

void FlightViewJobs::retry() {
    if (viewedRow_ >= 0 && !jobs_.running()) viewRecording(viewedRow_);
}

void FlightViewJobs::cancel() {
    if (fedBy_ == JobId::ViewRecording && jobs_.running()) jobs_.breakCommand();
}

// The recording's job has ended: a failure is told in the view itself (the
// main window lies behind it), with Retry.
void FlightViewJobs::recordingEnded(JobResult result) {
    if (result == JobResult::Done)
        view_.clearLoadState();
    else if (result == JobResult::Stopped)
        view_.loadStopped();
    else
        view_.loadFailed(flighttext::recordingFailure(result));
}

void FlightViewJobs::step() {
    const bool running = jobs_.running();
    const JobId jobId = jobs_.request().id;
    if (liveHandedOver_ && (!running || jobId != JobId::RealTime)) liveHandedOver_ = false;
    if (!view_.shown()) {
        fedBy_.reset();
        return;
    }
    if (fedBy_ && (!running || jobId != *fedBy_)) {
        const JobId endedJob = *fedBy_;
        const bool stillShown = view_.feeding();  // not replaced by a .log file meanwhile
        view_.feedEnded();
        fedBy_.reset();
        if (stillShown && endedJob == JobId::ViewRecording && !running && jobId == JobId::ViewRecording)
            recordingEnded(jobs_.result());
    }
    if (fedBy_ == JobId::ViewRecording && view_.feeding())
        view_.showLoadProgress(jobs_.job().bytesDone.load(), jobs_.job().bytesTotal.load());
}

}  // namespace zor::flightview
