// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/parameter_ticks.h"

#include "jobs/settings.h"

#include <cstring>
#include <map>

namespace zor::flightview {
namespace {

constexpr int WHOLE_VALUE = 1 << 20;

// A device name or a parameter label as it stands in the ticks section:
// bytes that could upset a key or the list (blanks, '=', ',', brackets,
// quotes, ';', '%', control and non-ASCII bytes) as %XX, so that any name
// reads back as written. "%" stands for an empty name.
std::string tickName(const std::string& s) {
    static const char HEX[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : s) {
        if (c <= 0x20 || c >= 0x7F || std::strchr("%=;[],\"'", c)) {
            out += '%';
            out += HEX[c >> 4];
            out += HEX[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out.empty() ? std::string("%") : out;
}

std::string tickLabel(const flight::ModelParameter& p) { return tickName(p.label.empty() ? p.title : p.label); }

}  // namespace

ParameterTicks::ParameterTicks(const ShownFlight& flight, const Settings* settings)
    : flight_(flight), settings_(settings) {}

void ParameterTicks::begin() {
    if (unsaved_) save();  // the last flight's, before they are read for this one
    ticked_.clear();
    seen_.clear();
    autoTicked_ = 0;
    memory_ = settings_ ? settings_->readText() : std::string();
}

void ParameterTicks::arrange() {
    for (const flight::ModelParameter& mp : flight_.model().parameters()) {
        bool on = false;
        if (remembered(mp, on)) {
            if (seen_.insert(mp.key).second && on) ticked_.insert(mp.key);
            continue;
        }
        if (mp.kind == flight::ValueKind::Number && autoTicked_ < DEFAULT_TICKED && !ticked_.count(mp.key)) {
            ticked_.insert(mp.key);
            ++autoTicked_;
        }
    }
}

bool ParameterTicks::ticked(size_t p) const {
    const auto& params = flight_.model().parameters();
    return p < params.size() && ticked_.count(params[p].key) != 0;
}

bool ParameterTicks::set(size_t p, bool on) {
    const auto& params = flight_.model().parameters();
    if (p >= params.size()) return false;
    const bool any = on ? ticked_.insert(params[p].key).second : ticked_.erase(params[p].key) != 0;
    changed(any);
    return any;
}

DeviceTicks ParameterTicks::device(size_t d) const {
    if (d >= flight_.model().devices().size()) return DeviceTicks::None;
    const std::vector<size_t>& ps = flight_.model().devices()[d].parameters;
    size_t on = 0;
    for (size_t p : ps) on += ticked(p);
    return on == 0 ? DeviceTicks::None : on == ps.size() ? DeviceTicks::All : DeviceTicks::Some;
}

void ParameterTicks::toggleDevice(size_t d) {
    if (d >= flight_.model().devices().size()) return;
    const bool all = device(d) == DeviceTicks::All;
    bool any = false;
    for (size_t p : flight_.model().devices()[d].parameters) {
        const flight::ParameterKey key = flight_.model().parameters()[p].key;
        any |= all ? ticked_.erase(key) != 0 : ticked_.insert(key).second;
    }
    changed(any);
}

void ParameterTicks::untickAll() {
    ticked_.clear();
    changed(true);  // remembered even when nothing was ticked: the device is known now
}

void ParameterTicks::changed(bool any) {
    if (any && settings_) unsaved_ = true;
}

// True when the settings remember the ticks of p's device; on then says
// whether p is one of them.
bool ParameterTicks::remembered(const flight::ModelParameter& p, bool& on) const {
    if (!settings_ || p.device >= flight_.model().devices().size()) return false;
    const std::string device = tickName(flight_.model().devices()[p.device].name);
    const char* const MISSING = "\x01";
    const std::string list = profileStringFromText(memory_, SECTION, device.c_str(), MISSING, WHOLE_VALUE);
    if (list == MISSING) return false;
    const std::string label = tickLabel(p);
    on = false;
    for (size_t at = 0; at <= list.size();) {
        size_t comma = list.find(',', at);
        if (comma == std::string::npos) comma = list.size();
        if (list.compare(at, comma - at, label) == 0 && !label.empty()) on = true;
        at = comma + 1;
    }
    return true;
}

void ParameterTicks::save() {
    unsaved_ = false;
    if (!settings_) return;
    const flight::FlightModel& model = flight_.model();
    std::map<std::string, std::string> byDevice;
    for (const flight::ModelDevice& d : model.devices()) byDevice[tickName(d.name)];
    for (const flight::ModelParameter& p : model.parameters()) {
        if (!ticked_.count(p.key) || p.device >= model.devices().size()) continue;
        std::string& list = byDevice[tickName(model.devices()[p.device].name)];
        list += (list.empty() ? "" : ",") + tickLabel(p);
    }
    std::vector<ProfileEntry> entries;
    for (const auto& [device, list] : byDevice) entries.push_back({SECTION, device, list});
    if (entries.empty()) return;
    settings_->write(entries);
    setProfileStrings(memory_, entries);
}

}  // namespace zor::flightview
