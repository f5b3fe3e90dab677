// SPDX-License-Identifier: GPL-3.0-or-later
// The flight a flight view shows, apart from its window: the model, where it
// came from (a .log file read on a worker, a job's feed, or nothing yet),
// and what was fed of it, kept for the exports up to a limit. Both windows'
// views hold one and only draw it; what they do here is the same in each.
//
// A fed flight: expectFeed() before the job starts, take() on each redraw
// step (what the feed holds goes into the model and onto the tape),
// endFeed() once the job has ended. A .log file: begin() as a LogFile, then
// startLoad(); finishedLoad() hands the load over once the worker is done,
// its model already the flight's.
#pragma once
#include "ui/flight_export.h"
#include "ui/flight_view_feed.h"
#include "flight/flight_model.h"

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace zor {
class Settings;
}

namespace zor::flightview {

class ShownFlight {
public:
    enum class Source { None, LogFile, Fed };
    static constexpr size_t HISTORY_LIMIT = size_t{64} << 20;  // what is kept of a fed source for the exports
    // Samples per parameter kept at full resolution for a recording or a
    // file (a live flight keeps the model's default: a bounded recent part).
    static constexpr size_t FILE_RECENT_SAMPLES = size_t{4} << 20;

    explicit ShownFlight(size_t historyLimit = HISTORY_LIMIT);
    ~ShownFlight();
    ShownFlight(const ShownFlight&) = delete;
    ShownFlight& operator=(const ShownFlight&) = delete;

    // A new, empty flight (kept whole unless live); a load under way is cancelled.
    void begin(Source source, const std::string& name, bool live);
    // A job is about to write into the feed: what an earlier job left is
    // not this flight's; a new fed flight begins and the feed takes what comes.
    void expectFeed(const std::string& name, bool live);
    // What the feed holds, into the model and onto the tape (while it fits);
    // false when nothing came.
    bool take();
    // The job has ended (take() first for what arrived before the end): the
    // feed takes nothing more and the flight is no longer live.
    void endFeed();

    // Reads the LogFile begun on a worker, with the overviews of its first
    // `overviews` numbers; false when no worker could be started.
    bool startLoad(size_t overviews);
    bool loading() const { return load_ != nullptr; }
    const FileLoad* load() const { return load_.get(); }
    // The load once the worker has read the file (its model becomes the
    // flight's), else nullptr.
    std::shared_ptr<FileLoad> finishedLoad();
    // Cancel: the worker stops reading; what it read is still handed over.
    void stopLoad();
    // Another source: the load is dropped, its worker told to stop.
    void cancelLoad();

    // The line that names what is shown: the source, "Live – " before it
    // while live, and the messages the feed dropped.
    std::string title() const;
    // What the exports write from.
    flightexport::ViewedFlight viewed(const Settings* settings) const;
    // The parameter list's shape: each device's name, its parameters' titles
    // and kinds; a view builds its list again only when this changes.
    std::string listSignature() const;
    // The ticked parameters in the list's order: by device, then by index.
    std::vector<size_t> inListOrder(const std::set<flight::ParameterKey>& ticked) const;

    flight::FlightModel& model() { return *model_; }
    const flight::FlightModel& model() const { return *model_; }
    const std::shared_ptr<FlightFeed>& feed() const { return feed_; }
    Source source() const { return source_; }
    const std::string& sourceName() const { return sourceName_; }
    const std::string& logPath() const { return logPath_; }
    bool live() const { return live_; }
    // A job's feed is shown (from expectFeed until endFeed or another source).
    bool feeding() const { return feeding_; }
    size_t historyBytes() const { return history_.size(); }
    bool historyFull() const { return historyFull_; }

private:
    const size_t historyLimit_;
    std::unique_ptr<flight::FlightModel> model_;
    std::shared_ptr<FlightFeed> feed_;
    EventTape taken_;    // what the last step took from the feed
    EventTape history_;  // everything fed since the flight began, for the exports
    bool historyFull_ = false;
    Source source_ = Source::None;
    std::string sourceName_, logPath_;
    bool live_ = false, feeding_ = false;
    std::shared_ptr<FileLoad> load_;  // a .log file being read
};

// What a view says once a .log file is read: a failure (the text, with
// Retry), or remarks (cancelled, no telemetry, lines not read) joined by
// blanks, "" for none.
struct LoadReport {
    bool failed = false;
    bool stopped = false;      // cancelled part-way: the view offers Retry
    bool noTelemetry = false;  // the plots say so in place of the strips
    std::string text;
};
LoadReport reportOf(const FileLoad& load, const flight::FlightModel& model);

}  // namespace zor::flightview
