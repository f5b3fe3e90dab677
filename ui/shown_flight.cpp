// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/shown_flight.h"

#include "ui/flight_view_text.h"
#include "platform/threads.h"

namespace zor::flightview {

// Keeps the flight on show and brings its data in by one of two paths. Fed events pass from the
// feed through taken_ into the model and, while they fit, into history_. A file is read by a
// worker into a separate FileLoad, and finishedLoad swaps that load's model in, so the worker does
// not touch the model being drawn. begin() comes before either path and gives it an empty model
// and history.
ShownFlight::ShownFlight(size_t historyLimit)
    : historyLimit_(historyLimit), model_(std::make_unique<flight::FlightModel>()),
      feed_(std::make_shared<FlightFeed>()) {}

ShownFlight::~ShownFlight() {
    // Others can hold the feed through feed() and so outlive this object; it is closed so that
    // they do not go on filling it.
    feed_->setAccepting(false);
    cancelLoad();
}

void ShownFlight::begin(Source source, const std::string& name, bool live) {
    // A flight of known length is kept whole, so the cursor shows every
    // sample as it was; a live one keeps bounded memory however long it runs.
    flight::ModelOptions options;
    if (!live) options.recentSamples = FILE_RECENT_SAMPLES;
    model_ = std::make_unique<flight::FlightModel>(options);
    // Dropping the load here keeps an older file's model from replacing the new one in
    // finishedLoad().
    cancelLoad();
    live_ = live;
    source_ = source;
    sourceName_ = name;
    // A fed flight leaves the last path in place, which is why viewed() checks the source before
    // passing it on.
    if (source == Source::LogFile) logPath_ = name;
    history_.clear();
    historyFull_ = false;
}

void ShownFlight::expectFeed(const std::string& name, bool live) {
    // Closed before it is emptied, or a late event could slip in between and count as the new
    // flight's.
    feed_->setAccepting(false);
    feed_->take(taken_);  // what an earlier job left is not this flight's
    begin(Source::Fed, name, live);
    feeding_ = true;
    feed_->setAccepting(true);
}

bool ShownFlight::take() {
    feed_->take(taken_);
    if (taken_.empty()) return false;
    taken_.replay(*model_);
    // The first batch that does not fit ends the history until begin(): with a limit of 100 and 90
    // held, a batch of 20 is left out, and so is a later one of 5. The tape thus stays an unbroken
    // start of the flight, without a gap.
    if (!historyFull_ && history_.size() + taken_.size() <= historyLimit_)
        history_.append(taken_);
    else
        historyFull_ = true;
    // The name given to begin() stands until the model has one of its own.
    if (sourceName_.empty() || !model_->sourceName().empty()) sourceName_ = model_->sourceName();
    return true;
}

void ShownFlight::endFeed() {
    feed_->setAccepting(false);
    feeding_ = false;
    live_ = false;
}

bool ShownFlight::startLoad(size_t overviews) {
    auto load = std::make_shared<FileLoad>(logPath_);
    // The lambda holds its own reference and not this object, so the FileLoad outlives a
    // cancelLoad() or the destructor while the worker runs. load_ is set only once the worker has
    // started.
    if (!platform::threads().start([load, overviews] { load->run(FILE_RECENT_SAMPLES, overviews); })) return false;
    load_ = std::move(load);
    return true;
}

std::shared_ptr<FileLoad> ShownFlight::finishedLoad() {
    // The flag is read with acquire order before the model is touched; taking the model while the
    // worker still fills it would be a data race.
    if (!load_ || !load_->finished.load(std::memory_order_acquire)) return nullptr;
    std::shared_ptr<FileLoad> load = std::move(load_);
    // The returned load has no model any more, so callers pass model() to reportOf(). Since load_
    // is now empty, a load is handed over once.
    model_ = std::move(load->model);
    return load;
}

void ShownFlight::stopLoad() {
    if (load_) load_->cancel.store(true);
}

void ShownFlight::cancelLoad() {
    if (!load_) return;
    load_->cancel.store(true);
    // Unlike stopLoad(), this gives up the reference, so finishedLoad() will not deliver what was
    // read.
    load_.reset();
}

std::string ShownFlight::title() const {
    std::string text = sourceName_;
    if (live_) text = "Live" + (text.empty() ? std::string() : " \u2013 " + text);
    if (feed_->dropped() > 0) text += "  (" + std::to_string(feed_->dropped()) + " messages dropped)";
    return text;
}

flightexport::ViewedFlight ShownFlight::viewed(const Settings* settings) const {
    // The history goes out by address: take() still adds to it and begin() empties it, so use the
    // result before either.
    return {source_ != Source::None && model_->summary().dataMessages > 0, sourceName_,
            source_ == Source::LogFile ? logPath_ : std::string(), &history_, historyFull_, settings};
}

std::string ShownFlight::listSignature() const {
    const auto& params = model_->parameters();
    std::string signature;
    for (const flight::ModelDevice& d : model_->devices()) {
        signature += d.name + '\n';
        // The separators keep neighbouring names from running together, and the kind is one
        // character counted from '0', so a change of kind alone alters the signature.
        for (size_t p : d.parameters) signature += params[p].title + '\t' + char('0' + int(params[p].kind)) + '\n';
    }
    return signature;
}

std::vector<size_t> ShownFlight::inListOrder(const std::set<flight::ParameterKey>& ticked) const {
    std::vector<size_t> out;
    // Walks the devices because the set is sorted by key, which need not be the list's order.
    for (const flight::ModelDevice& d : model_->devices())
        for (size_t p : d.parameters)
            if (ticked.count(model_->parameters()[p].key)) out.push_back(p);
    return out;
}

LoadReport reportOf(const FileLoad& load, const flight::FlightModel& model) {
    LoadReport r;
    // Returns early, so a file that could not be read is not also reported as having no telemetry.
    if (load.result == flight::LogReadResult::NotOpened || load.result == flight::LogReadResult::ReadError) {
        r.failed = true;
        r.text = "Unable to read file " + load.path;
        return r;
    }
    auto say = [&](const std::string& s) { r.text += (r.text.empty() ? "" : " ") + s; };
    // A cancelled read is no failure: the remarks on the part that was read still follow.
    r.stopped = load.result == flight::LogReadResult::Stopped;
    if (r.stopped) say(flighttext::READ_CANCELLED);
    r.noTelemetry = model.summary().dataMessages == 0;
    if (r.noTelemetry) say(flighttext::NO_TELEMETRY);
    if (load.stats.notParsed > 0) say(flighttext::linesNotRead(load.stats.notParsed, load.stats.firstNotParsed));
    return r;
}

}  // namespace zor::flightview
