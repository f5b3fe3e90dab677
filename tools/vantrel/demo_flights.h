// SPDX-License-Identifier: GPL-3.0-or-later
// The telemetry of the demo card: the five devices and the recorded flights.
// A recording is a stream of item frames as the unit logs them: telemetry
// messages of the model's sensors (sources 0xA0 and 0xB0), the receiver's
// and the unit's status (0xD0, 0xD1, 0xE0), the two displays (0xA1, 0xB1)
// and the stick positions (PPM, 0xC0).
#pragma once
#include "card.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vantrel {

// The devices, by ID pair.
constexpr uint16_t BATTERY_ID1 = 42001, BATTERY_ID2 = 17;  // current and voltage sensor
constexpr uint16_t GPS_ID1 = 43010, GPS_ID2 = 3;           // GPS
constexpr uint16_t VARIO_ID1 = 41217, VARIO_ID2 = 5;       // variometer
constexpr uint16_t RX_ID1 = 40962, RX_ID2 = 1;             // the model's receiver
constexpr uint16_t UNIT_ID1 = 65024, UNIT_ID2 = 1;         // the Vantrel itself

// The five devices with the labels and units of their parameters, in the
// order of the Mx area.
std::vector<MxDevice> demoDevices();

struct FlightPlan {
    std::string name;  // the catalogue name, up to 12 characters
    int year, month, day, hour, minute, second;  // start, local time
    double lat0, lon0;        // the launch point; south and west negative
    double groundMsl;         // height of the launch point above sea level, m
    double airTemp;           // air temperature at the ground, degrees C
    uint32_t seconds;         // length of the recording
    uint32_t minBytes;        // go on until the recording has at least this many bytes (0: no)
    uint64_t seed;
    bool flies;               // false: a bench test on the ground (no GPS fix)
    int utcOffsetMinutes = 0; // local time minus UTC at the field (the GPS sends UTC)
};

// The recordings of the Telemetry catalogue, in order: N/E, N/W, S/E and the
// long one, S/W, of more than 1 MiB.
std::vector<FlightPlan> demoFlights();
// The older recording that only the stale FAT copy still lists.
FlightPlan benchTestPlan();
// A flight as the unit logs it, made 100 ms at a time for as long as it is
// asked: the model flies on, its clocks and counters go on.
class FlightRecorder {
public:
    explicit FlightRecorder(const FlightPlan& flight);
    ~FlightRecorder();
    FlightRecorder(const FlightRecorder&) = delete;
    FlightRecorder& operator=(const FlightRecorder&) = delete;
    // Appends the item frames of the next 100 ms (before the first, every
    // parameter's descriptor).
    void step(std::vector<uint8_t>& out);
    // The time stamp of the next step, ms from the start.
    uint32_t nextMs() const { return ms_; }

private:
    struct State;
    std::unique_ptr<State> s_;
    uint32_t ms_ = 0;
};

// The item frames of one recording: the flight up to its length (and on
// until the recording holds minBytes).
std::vector<uint8_t> recordFlight(const FlightPlan& flight);

}  // namespace vantrel
