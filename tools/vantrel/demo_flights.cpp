// SPDX-License-Identifier: GPL-3.0-or-later
#include "demo_flights.h"

#include "rng.h"
#include "telemetry_encoder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace vantrel {
namespace {

constexpr double PI = 3.14159265358979323846;

// Rounds to a fixed-point integer: 12.55 with 2 decimals becomes 1255. Except for the GPS course,
// the same number of decimals has to go to number() as well, or the decoder puts the point in the
// wrong place.
int32_t scaled(double v, int decimals) { return static_cast<int32_t>(std::lround(v * std::pow(10.0, decimals))); }

// A parameter descriptor together with the source it is sent under, kept so that step() can send
// the same descriptor again later.
struct Describe {
    uint8_t source;
    uint16_t id1, id2;
    MxParameter p;
};

// Collects the frames of one step. All sources share one counter, so the frames must be written in
// the order in which they are to appear in the recording.
class Recorder {
public:
    std::vector<uint8_t> out;
    void frame(uint8_t source, const std::vector<uint8_t>& body, uint32_t ts) {
        // An empty body writes nothing and uses up no counter value.
        if (body.empty()) return;
        bool status = source == SRC_RF_STATUS || source == SRC_RF_TEST || source == SRC_VT_STATUS;
        // The counter moves on only when a frame was really appended, so the numbering has no
        // gaps. Being 8 bits wide, it goes from 255 back to 0.
        if (appendItemFrame(out, status ? ITEM_START_ALT : ITEM_START, counter_, source, body, ts)) ++counter_;
    }

private:
    uint8_t counter_ = 0;
};

// One display line of exactly 21 characters: resize pads a short text with spaces and cuts a long
// one. The format must take two doubles, so lines with a single value end in a %1.0f that is given
// 0.
std::string lcdLine(const char* fmt, double a, double b) {
    char line[64];
    snprintf(line, sizeof line, fmt, a, b);
    std::string s = line;
    s.resize(21, ' ');
    return s;
}

}  // namespace

// This order is both the order of the Mx catalogue entries on the demo card and that of the
// descriptors at the start of a recording. Each device begins with its heading, number 0, and may
// have 25 parameters at most to fit its MxBlock sector.
std::vector<MxDevice> demoDevices() {
    return {
        {BATTERY_ID1,
         BATTERY_ID2,
         {{0, "Battery MLB", ""},
          {1, "Voltage", "V"},
          {2, "Current", "A"},
          {3, "Capacity", "mAh"},
          {4, "Power", "W"},
          {5, "Temp", "C"},
          {6, "Cell min", "V"}}},
        {GPS_ID1,
         GPS_ID2,
         {{0, "GPS", ""},
          {1, "Latitude", ""},
          {2, "Longitude", ""},
          {3, "Altitude", "m"},
          {4, "Speed", "km/h"},
          {5, "Date", ""},
          {6, "Time", ""},
          {7, "Satellites", ""},
          {8, "Course", "deg"},
          {9, "Distance", "m"},
          {10, "Rel. altitude", "m"},
          {17, "Home dir", "deg"}}},
        {VARIO_ID1,
         VARIO_ID2,
         {{0, "Vario", ""},
          {1, "Climb", "m/s"},
          {2, "Altitude", "m"},
          {3, "Pressure", "hPa"},
          {4, "Air temp", "C"},
          {5, "Climb 10s", "m/s"}}},
        {RX_ID1,
         RX_ID2,
         {{0, "Receiver", ""}, {1, "RSSI", "dBm"}, {2, "Quality", "%"}, {3, "RX voltage", "V"}, {4, "Lost frames", ""}}},
        {UNIT_ID1,
         UNIT_ID2,
         {{0, "Vantrel", ""}, {1, "Supply", "V"}, {2, "Temp", "C"}, {3, "SD free", "MB"}, {4, "Uptime", "s"}}},
    };
}

// The order matters: the stale telemetry catalogue in buildDemoCard refers to the first three
// flights by index. Names may have 12 characters at most, which XC_PATAGONIA uses up. Changing a
// seed or a figure changes the bytes of the card.
std::vector<FlightPlan> demoFlights() {
    return {
        // name           date/time               lat0       lon0        msl    temp  s     minBytes     seed  flies  UTC offset
        {"F3J_MORNING", 2018, 5, 12, 7, 42, 10, 48.13743, 11.57549, 519, 12, 180, 0, 101, true, 120},
        {"SLOPE_CA", 2018, 8, 4, 15, 20, 40, 33.72131, -118.31046, 120, 24, 120, 0, 202, true, -420},
        {"THERMAL_AUS", 2019, 1, 19, 11, 5, 0, -33.86882, 151.20930, 40, 29, 150, 0, 303, true, 660},
        {"XC_PATAGONIA", 2019, 2, 9, 13, 25, 26, -41.13350, -71.31030, 893, 3, 600, 1100000, 404, true, -180},
    };
}

// With flies false the model stays at its start, the motor is run up on a timer, and the GPS sends
// neither data nor descriptors. The recording appears only in the stale telemetry catalogue.
FlightPlan benchTestPlan() { return {"BENCH_TEST", 2018, 3, 3, 20, 10, 0, 0, 0, 519, 21, 20, 0, 505, false}; }

// The model and its devices between two steps.
struct FlightRecorder::State {
    explicit State(const FlightPlan& plan) : f(plan), rng{plan.seed} {
        // Every parameter's descriptor, with the source that carries its device.
        for (const MxDevice& d : demoDevices()) {
            // Battery and GPS fall through to SRC_RF_TELEMETRY. The choice must agree with the
            // source under which step() sends the device's data.
            uint8_t src = d.id1 == VARIO_ID1 ? SRC_EXT_TELEMETRY
                          : d.id1 == RX_ID1  ? SRC_RF_STATUS
                          : d.id1 == UNIT_ID1 ? SRC_VT_STATUS
                                              : SRC_RF_TELEMETRY;
            if (!f.flies && d.id1 == GPS_ID1) continue;
            for (const MxParameter& p : d.params) descr.push_back({src, d.id1, d.id2, p});
        }
        // The descriptors wait in the recorder with time 0 and come out with the first step, ahead
        // of its data.
        for (const Describe& d : descr) rec.frame(d.source, descriptorMessage(d.id1, d.id2, d.p.number, d.p.label, d.p.unit), 0);
        // The random values all come from this one generator, so adding, removing or moving a draw
        // changes everything recorded after it.
        course = rng.uniform() * 360;
        motor = f.flies;
        // The resting temperature that step() pulls towards when no current flows, so the battery
        // starts in balance.
        batTemp = f.airTemp + 4;
        lat = f.lat0, lon = f.lon0;
        // The GPS's clock: UTC.
        startSec = f.hour * 3600 + f.minute * 60 + f.second - f.utcOffsetMinutes * 60;
    }
    void step(uint32_t ms);

    const FlightPlan f;
    Rng rng;
    Recorder rec;
    std::vector<Describe> descr;
    // The state of the model.
    double alt = 0, climb = 0, speedKmh = 0, course = 0;
    double lat = 0, lon = 0;
    double capacity = 0, current = 0, batTemp = 0;
    // Moves 1% of the gap per 0.1 s step, a time constant of about 10 s, and is sent as the "Climb
    // 10s" parameter.
    double climbAvg = 0;
    bool motor = false;
    uint32_t lostFrames = 0;
    double stick[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    size_t rolling = 0;
    // Seconds from midnight UTC to the start. F3J_MORNING starts at 07:42:10 with an offset of 120
    // minutes: 27730 - 7200 = 20530, which is 05:42:10.
    int startSec = 0;
};

FlightRecorder::FlightRecorder(const FlightPlan& flight) : s_(std::make_unique<State>(flight)) {}
// Defined here because unique_ptr needs the complete State to delete it.
FlightRecorder::~FlightRecorder() = default;

// Simulates the moment ms_, then moves on by 100 ms. The new frames are appended to out, so a
// caller can gather many steps in one buffer; the recorder is emptied but keeps its frame counter.
void FlightRecorder::step(std::vector<uint8_t>& out) {
    s_->step(ms_);
    ms_ += 100;
    out.insert(out.end(), s_->rec.out.begin(), s_->rec.out.end());
    s_->rec.out.clear();
}

void FlightRecorder::State::step(uint32_t ms) {
    const double t = ms / 1000.0;
    // Must match the 100 ms by which FlightRecorder::step advances. The intervals below also count
    // on ms being a multiple of 100.
    const double dt = 0.1;

    // Flight: a motor climb, then thermals; the motor comes on again when
    // the model gets low. On the bench the motor is run up now and then.
    if (f.flies) {
        // Between 50 and 220 m the motor keeps its state, so it does not flicker on and off around
        // a single limit.
        if (motor && alt > 220) motor = false;
        if (!motor && alt < 50 && t > 30) motor = true;
        double target;
        if (t < 2)
            target = -0.6;  // hand launch: the model sinks a little first
        else if (motor)
            target = 4.2;
        else
            target = 1.9 * std::sin(2 * PI * t / 95.0) + 0.7 * std::sin(2 * PI * t / 23.0) - 0.55;
        // Closes 15% of the gap to the target per step, so the climb rate follows a motor change
        // within a second or so instead of jumping.
        climb += (target - climb) * 0.15 + rng.noise(0.25);
        alt += climb * dt;
        double targetSpeed = motor ? 62 : climb > 0.5 ? 42 : 58;
        speedKmh += (targetSpeed - speedKmh) * 0.1 + rng.noise(0.8);
        if (speedKmh < 0) speedKmh = 0;
        // Climbing without the motor, the model circles at 14 degrees per second, about 26 s a
        // turn; otherwise the course just wanders.
        course += (climb > 0.4 && !motor ? 14.0 : rng.noise(2.0)) * dt;
        // Adding 360 first keeps a course that drifted below zero in range: -0.5 becomes 359.5.
        course = std::fmod(course + 360.0, 360.0);
        double step = speedKmh / 3.6 * dt;
        // A degree of latitude is taken as 111320 m. A degree of longitude shrinks with the cosine
        // of the latitude, to about 74 km at 48 degrees north.
        lat += step * std::cos(course * PI / 180) / 111320.0;
        lon += step * std::sin(course * PI / 180) / (111320.0 * std::cos(lat * PI / 180));
        current = motor ? 27.5 + rng.noise(1.5) : 0.35 + rng.noise(0.45);
    } else {
        // The motor runs for the first 3 s of every 8 s.
        bool runUp = std::fmod(t, 8.0) < 3.0;
        current = runUp ? 18 + rng.noise(1.0) : 0.12 + rng.noise(0.2);
    }
    // Ampere-seconds divided by 3.6 give mAh: 27.5 A for 0.1 s adds about 0.76 mAh. Noise can push
    // the idle current below zero, which must not give charge back.
    capacity += std::max(current, 0.0) * dt / 3.6;
    batTemp += (f.airTemp + 4 + std::max(current, 0.0) * 0.6 - batTemp) * 0.002;
    // Falls by 0.42 V per 1000 mAh used and sags by 0.024 V per ampere, 0.66 V at 27.5 A.
    const double voltage = 12.55 - capacity * 0.00042 - current * 0.024 + rng.noise(0.01);
    climbAvg += (climb - climbAvg) * 0.01;

    // Battery sensor, ten times a second.
    rec.frame(SRC_RF_TELEMETRY,
              MessageBuilder::data(BATTERY_ID1, BATTERY_ID2, static_cast<uint8_t>(rng.next()))
                  .number(1, 2, scaled(voltage, 2), 2)
                  .number(2, 2, scaled(current, 1), 1)
                  .number(3, 3, scaled(capacity, 0), 0)
                  .number(4, 4, scaled(voltage * current, 3), 3)
                  .number(5, 2, scaled(batTemp, 0), 0)
                  .number(6, 2, scaled(voltage / 3 - 0.015 - current * 0.002, 3), 3)
                  .build(),
              ms);

    if (ms % 200 == 0) {
        // Variometer on the extension input, five times a second.
        const double msl = f.groundMsl + alt;
        // Standard atmosphere: 519 m above sea level gives about 952 hPa. The value is in pascals,
        // hence the division by 100 below.
        const double pressurePa = 101325.0 * std::pow(1 - 2.25577e-5 * msl, 5.25588);
        rec.frame(SRC_EXT_TELEMETRY,
                  MessageBuilder::data(VARIO_ID1, VARIO_ID2, static_cast<uint8_t>(rng.next()))
                      .number(1, 2, scaled(climb, 2), 2)
                      .number(2, 3, scaled(alt, 1), 1)
                      .number(3, 4, scaled(pressurePa / 100, 2), 2)
                      .number(4, 1, scaled(f.airTemp - 0.0065 * alt, 0), 0)
                      .number(5, 1, scaled(std::clamp(climbAvg, -3.1, 3.1), 1), 1)
                      .raw(6, 3, {static_cast<uint8_t>(rng.next()), 0x10})  // filter state, no text
                      .build(),
                  ms);
        // Stick positions: 8000 per millisecond of pulse, 1.5 ms in the middle.
        for (double& s : stick) s = std::clamp(s * 0.9 + rng.noise(0.12), -1.0, 1.0);
        std::vector<uint16_t> ch(8);
        // Full deflection gives 8400 or 15600, pulses of 1.05 and 1.95 ms.
        for (int i = 0; i < 8; ++i) ch[i] = static_cast<uint16_t>(12000 + 3600 * stick[i]);
        // Replaces the random stick on this channel so that the throttle agrees with the current.
        // On the bench motor stays false, and the current above 5 A marks a run-up.
        ch[2] = static_cast<uint16_t>(motor || current > 5 ? 15400 : 8400);  // throttle
        rec.frame(SRC_PPM, ppmBody(ch), ms);
    }

    // Offsets from the start in metres on a flat earth, good enough for the distances of a model.
    // On the bench they stay zero.
    const double dNorth = (lat - f.lat0) * 111320.0;
    const double dEast = (lon - f.lon0) * 111320.0 * std::cos(f.lat0 * PI / 180);
    const double distance = std::sqrt(dNorth * dNorth + dEast * dEast);
    // The remainder by 3600 catches a course that rounds up to a full turn: 359.97 becomes 3600
    // and is sent as 0.
    if (f.flies && ms % 500 == 0) {
        // GPS position twice a second.
        rec.frame(SRC_RF_TELEMETRY,
                  MessageBuilder::data(GPS_ID1, GPS_ID2, static_cast<uint8_t>(rng.next()))
                      .gps(1, lat, false)
                      .gps(2, lon, true)
                      .number(3, 2, scaled(f.groundMsl + alt, 0), 0)
                      .number(4, 2, scaled(speedKmh, 1), 1)
                      // The course in tenths of a degree without decimal bits, as the
                      // GPS sends it: the decoder reads it as tenths.
                      .number(8, 2, scaled(course, 1) % 3600, 0)
                      .number(10, 4, scaled(alt, 2), 2)
                      .build(),
                  ms);
    }
    if (f.flies && ms % 1000 == 0) {
        // GPS date, time and fix once a second.
        int now = startSec + static_cast<int>(ms / 1000);
        // Both offsets are negated to get the bearing from the model back to the start. A model
        // due east of it gets -90, which becomes 270, west.
        double home = std::fmod(std::atan2(-dEast, -dNorth) * 180 / PI + 360.0, 360.0);
        rec.frame(SRC_RF_TELEMETRY,
                  MessageBuilder::data(GPS_ID1, GPS_ID2, static_cast<uint8_t>(rng.next()))
                      .date(5, f.year % 100, f.month, f.day)
                      .timeOfDay(6, (now / 3600) % 24, (now / 60) % 60, now % 60)
                      .number(7, 1, 9 + static_cast<int32_t>(rng.next() % 6), 0)
                      .number(9, 3, scaled(distance, 0), 0)
                      .number(17, 2, scaled(home, 0), 0)
                      .raw(11, 6, {0x03, static_cast<uint8_t>(rng.next()), 0x00})       // fix flags
                      .raw(12, 13, {0x12, 0x34, static_cast<uint8_t>(rng.next()), 0, 0})  // receiver clock
                      .build(),
                  ms);
    }
    // The signal starts at -42 dBm and loses 20 dB for each tenfold growth of distance / 10 + 1:
    // about -62 dBm at 90 m, before noise.
    if (ms % 1000 == 500) {
        // The receiver's link status, once a second.
        double rssi = -42 - 20 * std::log10(distance / 10 + 1) + rng.noise(3);
        if (rng.uniform() < 0.02) ++lostFrames;
        rec.frame(SRC_RF_STATUS,
                  MessageBuilder::data(RX_ID1, RX_ID2, static_cast<uint8_t>(rng.next()))
                      .number(1, 2, scaled(rssi, 0), 0)
                      .number(2, 2, scaled(std::clamp(100 + (rssi + 42) * 0.6, 0.0, 100.0), 0), 0)
                      .number(3, 2, scaled(5.1 + rng.noise(0.04), 2), 2)
                      .number(4, 3, static_cast<int32_t>(lostFrames), 0)
                      .raw(5, 2, {static_cast<uint8_t>(rng.next()), 0x01})  // antenna diversity
                      .build(),
                  ms);
        // The display the pilot sees, from the receiver's and the
        // extension's side in turn.
        std::string lcd = "\x0c";
        // Even seconds show the receiver's display and odd ones the extension's, so each is
        // refreshed every two seconds.
        bool rf = (ms / 1000) % 2 == 0;
        if (rf) {
            lcd += lcdLine("ALT %6.1fm %+5.1f", alt, climb) + "\n";
            lcd += lcdLine("BAT %5.2fV %5.1fA", voltage, current) + "\n";
            lcd += lcdLine("CAP %5.0fmAh T%3.0fC", capacity, batTemp) + "\n";
            lcd += lcdLine("RSSI %4.0f Q%3.0f%%", rssi, 100 + (rssi + 42) * 0.6);
        } else {
            lcd += lcdLine("VARIO %+5.2f m/s %1.0f", climb, 0) + "\n";
            lcd += lcdLine("SPD %5.1f CRS %3.0f", speedKmh, course) + "\n";
            lcd += lcdLine("DIST %6.0fm  %1.0f", distance, 0) + "\n";
            lcd += lcdLine("FLT %5.0fs %1.0f", t, 0);
        }
        // The finished text has 89 bytes: a form feed, four lines of 21 characters, three line
        // breaks and this NUL.
        lcd += '\0';
        rec.frame(rf ? SRC_RF_DISPLAY : SRC_EXT_DISPLAY, std::vector<uint8_t>(lcd.begin(), lcd.end()), ms);
        // One descriptor again, in turn, as the unit repeats them.
        const Describe& d = descr[rolling++ % descr.size()];
        // With 35 descriptors a full round takes 35 s; the bench test has 23, as the GPS is left
        // out.
        rec.frame(d.source, descriptorMessage(d.id1, d.id2, d.p.number, d.p.label, d.p.unit), ms);
    }
    // The free space starts at 3658 MB, the value in the demo card's information block, and drops
    // by 1 MB a minute.
    if (ms % 5000 == 2500) {
        // The unit's own status every five seconds.
        rec.frame(SRC_VT_STATUS,
                  MessageBuilder::data(UNIT_ID1, UNIT_ID2, static_cast<uint8_t>(rng.next()))
                      .number(1, 3, scaled(3.985 - t * 0.00004 + rng.noise(0.003), 3), 3)
                      .number(2, 2, scaled(f.airTemp + 6 + rng.noise(0.6), 1), 1)
                      .number(3, 4, 3658 - static_cast<int32_t>(ms / 60000), 0)
                      .number(4, 3, static_cast<int32_t>(1200 + ms / 1000), 0)
                      .raw(6, 7, {0x01, 0x00, 0x80})      // alarm mask
                      .raw(7, 10, {0x55, 0xAA, 0x00, 0x01})  // build number
                      .build(),
                  ms);
    }
    // Repeats the lost frame count under the receiver's IDs but from a source of its own, at 1 s,
    // 31 s and so on.
    if (ms % 30000 == 1000) {
        // A link test report of the receiver every half minute.
        rec.frame(SRC_RF_TEST,
                  MessageBuilder::data(RX_ID1, RX_ID2, static_cast<uint8_t>(rng.next()))
                      .number(4, 3, static_cast<int32_t>(lostFrames), 0)
                      .raw(8, 15, {0x00, 0x01, 0x02, 0x03, 0x04})
                      .build(),
                  ms);
    }
}

// Runs until both the duration and the minimum size are reached, so XC_PATAGONIA goes on past its
// 600 s if it is still short of 1100000 bytes. Whole steps are recorded, so the size may end
// somewhat above the minimum.
std::vector<uint8_t> recordFlight(const FlightPlan& f) {
    FlightRecorder recorder(f);
    std::vector<uint8_t> out;
    while (recorder.nextMs() < f.seconds * 1000 || out.size() < f.minBytes) recorder.step(out);
    return out;
}

}  // namespace vantrel
