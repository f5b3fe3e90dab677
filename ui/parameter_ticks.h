// SPDX-License-Identifier: GPL-3.0-or-later
// The parameters of the shown flight a flight view has ticked for its plots,
// and what the settings file remembers of them: for each device (by its
// name) the labels of its ticked parameters, in [TickedParameters] as
// <device>=<label>,<label>,... Both windows' views hold one beside their
// ShownFlight; their parameter lists only show what it says.
//
// begin() before another flight is shown: the last flight's unsaved ticks
// are written, nothing is ticked, and the remembered ticks are read as the
// file holds them now. Each time the list changes, arrange(): a parameter of
// a device the file remembers gets its tick from there, once, when it
// appears; the others tick the first numbers until DEFAULT_TICKED are. What
// the user changes (set, toggleDevice, untickAll) is unsaved until save().
#pragma once
#include "ui/shown_flight.h"
#include "flight/flight_model.h"

#include <cstddef>
#include <set>
#include <string>
#include <vector>

namespace zor {
class Settings;
}

namespace zor::flightview {

// A device's parameters: none ticked, all, or some.
enum class DeviceTicks { None, All, Some };

class ParameterTicks {
public:
    static constexpr size_t DEFAULT_TICKED = 3;  // numbers ticked when a device is not remembered
    static constexpr const char* SECTION = "TickedParameters";

    // flight: the flight whose parameters are ticked; settings: where the
    // ticks are remembered (null: nowhere). Both must outlive this.
    explicit ParameterTicks(const ShownFlight& flight, const Settings* settings = nullptr);
    ParameterTicks(const ParameterTicks&) = delete;
    ParameterTicks& operator=(const ParameterTicks&) = delete;

    void begin();
    void arrange();

    bool ticked(size_t p) const;
    // Ticks or unticks parameter p; true when that changed anything.
    bool set(size_t p, bool on);
    DeviceTicks device(size_t d) const;
    // A device's box: all of its parameters ticked, or all unticked when they were.
    void toggleDevice(size_t d);
    void untickAll();
    // The ticked parameters in the list's order (by device, then by index).
    std::vector<size_t> inListOrder() const { return flight_.inListOrder(ticked_); }

    bool unsaved() const { return unsaved_; }
    // Writes every device of the flight with its ticked parameters.
    void save();

private:
    bool remembered(const flight::ModelParameter& p, bool& ticked) const;
    void changed(bool any);

    const ShownFlight& flight_;
    const Settings* const settings_;
    std::string memory_;  // the settings file as read when the flight began
    std::set<flight::ParameterKey> ticked_;
    std::set<flight::ParameterKey> seen_;  // parameters whose remembered tick was taken when they appeared
    size_t autoTicked_ = 0;
    bool unsaved_ = false;
};

}  // namespace zor::flightview
