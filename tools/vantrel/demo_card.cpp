// SPDX-License-Identifier: GPL-3.0-or-later
// The demo card: five devices in the Mx area, model profiles, synthesised
// sounds, configuration files and telemetry recordings of flights in all four
// hemispheres, one of them over 1 MiB. Everything is computed from fixed
// seeds, so every build gives the same card byte for byte.
#include "card.h"
#include "demo_flights.h"

#include <cmath>

namespace vantrel {
namespace {

constexpr double PI = 3.14159265358979323846;
constexpr uint32_t SAMPLE_RATE = 16000;

uint8_t sample(double x) {
    long v = std::lround(128.0 + 110.0 * x);
    return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}

// Fades in and out over 5 ms so that a sound starts and ends without a click.
double envelope(uint32_t i, uint32_t n) {
    const double ramp = 0.005 * SAMPLE_RATE;
    double a = std::min(1.0, i / ramp);
    double b = std::min(1.0, (n - i) / ramp);
    return std::min(a, b);
}

std::vector<uint8_t> tone(double hz, double seconds) {
    uint32_t n = static_cast<uint32_t>(seconds * SAMPLE_RATE);
    std::vector<uint8_t> out(n);
    for (uint32_t i = 0; i < n; ++i) out[i] = sample(envelope(i, n) * std::sin(2 * PI * hz * i / SAMPLE_RATE));
    return out;
}

// A sweep from f0 to f1 (exponential, so that it sounds even).
std::vector<uint8_t> chirp(double f0, double f1, double seconds) {
    uint32_t n = static_cast<uint32_t>(seconds * SAMPLE_RATE);
    std::vector<uint8_t> out(n);
    double phase = 0;
    for (uint32_t i = 0; i < n; ++i) {
        double f = f0 * std::pow(f1 / f0, static_cast<double>(i) / n);
        phase += 2 * PI * f / SAMPLE_RATE;
        out[i] = sample(envelope(i, n) * std::sin(phase));
    }
    return out;
}

// Two tones taking turns every period seconds.
std::vector<uint8_t> twoTone(double fa, double fb, double period, double seconds) {
    uint32_t n = static_cast<uint32_t>(seconds * SAMPLE_RATE);
    std::vector<uint8_t> out(n);
    double phase = 0;
    for (uint32_t i = 0; i < n; ++i) {
        double t = static_cast<double>(i) / SAMPLE_RATE;
        double f = static_cast<int>(t / period) % 2 ? fb : fa;
        phase += 2 * PI * f / SAMPLE_RATE;
        out[i] = sample(0.8 * envelope(i, n) * std::sin(phase));
    }
    return out;
}

// Short beeps of rising pitch with silence between them, like a vario climbing.
std::vector<uint8_t> beeps(double f0, double step, int count, double on, double off) {
    std::vector<uint8_t> out;
    for (int k = 0; k < count; ++k) {
        std::vector<uint8_t> b = tone(f0 + k * step, on);
        out.insert(out.end(), b.begin(), b.end());
        out.insert(out.end(), static_cast<size_t>(off * SAMPLE_RATE), 128);
    }
    return out;
}

CatalogueEntry entry(const std::string& name, uint32_t dateTime, std::vector<uint8_t> bytes, uint16_t flags = ENTRY_IN_USE) {
    CatalogueEntry e;
    e.flags = flags;
    e.name = name;
    e.dateTime = dateTime;
    e.bytes = std::move(bytes);
    return e;
}

CatalogueEntry sameAs(int index) {
    CatalogueEntry e;
    e.sameAs = index;
    return e;
}

// A model profile as the unit stores it: a tag, the model's name, and its
// alarm thresholds and assignments as 16-bit values.
std::vector<uint8_t> profile(const std::string& model, uint16_t seed) {
    std::vector<uint8_t> p = {'P', 'R', 'F', '1'};
    std::string name = model;
    name.resize(24, '\0');
    p.insert(p.end(), name.begin(), name.end());
    uint32_t x = seed * 2654435761u;
    for (int i = 0; i < 160; ++i) {
        x = x * 1103515245u + 12345u;
        uint16_t v = static_cast<uint16_t>((x >> 16) % 4000);
        p.push_back(static_cast<uint8_t>(v));
        p.push_back(static_cast<uint8_t>(v >> 8));
    }
    return p;
}

std::vector<uint8_t> text(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

}  // namespace

DemoCard buildDemoCard() {
    DemoCard card;
    CardContent& c = card.content;
    c.infoBlock = encodeInfoBlock("Vantrel VT-2 SD",
                                  {{'V', 0x0214},    // firmware 2.20
                                   {'H', 0x0003},    // hardware revision
                                   {'S', 0x2A17},    // serial number, low half
                                   {'N', 0x0001},    // serial number, high half
                                   {'C', 0x0F00},    // card size, MB
                                   {'F', 0x0E4A},    // free, MB
                                   {'B', 0x0F78},    // supply, mV
                                   {'T', 0x001B},    // temperature, degrees C
                                   {'L', 0x0002}});  // language
    c.secTabVersion = 0x00010002;

    // Mx: the devices the unit has met.
    AreaContent& mx = c.areas[AREA_MX];
    mx.activeFat = 2;
    mx.fatSectCnt = 1;
    mx.dataSectCnt = 32;
    mx.devices = demoDevices();
    mx.staleDevices = {{42001, 17}, {43010, 3}, {41217, 4}};  // before the vario was replaced

    AreaContent& prof = c.areas[AREA_PROFILE];
    prof.activeFat = 1;
    prof.fatSectCnt = 1;
    prof.current = {entry("ASW28_4M", dosDateTime(2018, 4, 21, 9, 12, 40), profile("ASW 28 4m", 1)),
                    entry("EXTRA_330SC", dosDateTime(2018, 6, 2, 17, 3, 8), profile("Extra 330SC", 2)),
                    entry("HERON_PRO", dosDateTime(2019, 3, 30, 10, 45, 0), profile("Heron Pro", 3)),
                    entry("BIXLER3", dosDateTime(2019, 5, 11, 8, 20, 16), profile("Bixler 3", 4), 0x8003)};
    prof.stale = {sameAs(0), entry("EASYGLIDER", dosDateTime(2017, 9, 9, 14, 2, 2), profile("Easyglider", 9)),
                  sameAs(1)};

    AreaContent& snd = c.areas[AREA_SOUND];
    snd.activeFat = 2;
    snd.fatSectCnt = 2;
    snd.current = {entry("BEEP", dosDateTime(2017, 11, 3, 19, 30, 12), tone(1000, 0.25)),
                   entry("ALARM", dosDateTime(2017, 11, 3, 19, 34, 50), twoTone(880, 660, 0.125, 1.0)),
                   entry("CHIRP_UP", dosDateTime(2018, 1, 14, 11, 5, 36), chirp(400, 3200, 0.6)),
                   entry("VARIO_CLIMB", dosDateTime(2018, 7, 22, 16, 48, 4), beeps(700, 150, 4, 0.12, 0.08)),
                   entry("LOW_BATTERY1", dosDateTime(2019, 2, 17, 13, 25, 26), chirp(2400, 500, 0.8))};
    snd.stale = {sameAs(0), sameAs(1), entry("OLD_BEEP", dosDateTime(2016, 8, 1, 12, 0, 0), tone(1500, 0.15)),
                 sameAs(2), sameAs(3)};

    AreaContent& cfg = c.areas[AREA_CONFIG];
    cfg.activeFat = 1;
    cfg.fatSectCnt = 1;
    cfg.current = {entry("SYSTEM.CFG", dosDateTime(2019, 5, 11, 8, 0, 0),
                         text("language=2\r\nbacklight=70\r\nsleep=300\r\nunits=metric\r\nvolume=8\r\n")),
                   entry("ALARMS.CFG", dosDateTime(2019, 4, 2, 21, 14, 30),
                         text("cell_min=3.50\r\ncapacity=2200\r\nrssi_min=-95\r\naltitude_max=300\r\n")),
                   entry("VOICE.CFG", dosDateTime(2018, 10, 6, 18, 40, 0),
                         text("announce=altitude,vario,voltage\r\nperiod=10\r\nvoice=female\r\n"))};
    cfg.stale = {entry("SYSTEM.CFG", dosDateTime(2018, 12, 24, 10, 0, 0),
                       text("language=1\r\nbacklight=50\r\nsleep=120\r\nunits=metric\r\nvolume=6\r\n")),
                 sameAs(1)};

    AreaContent& tel = c.areas[AREA_TELEMETRY];
    tel.activeFat = 1;
    tel.fatSectCnt = 2;
    for (const FlightPlan& f : demoFlights())
        tel.current.push_back(entry(f.name, dosDateTime(f.year, f.month, f.day, f.hour, f.minute, f.second),
                                    recordFlight(f)));
    FlightPlan bench = benchTestPlan();
    tel.stale = {sameAs(0), sameAs(1),
                 entry(bench.name, dosDateTime(bench.year, bench.month, bench.day, bench.hour, bench.minute, bench.second),
                       recordFlight(bench)),
                 sameAs(2)};

    std::string why;
    if (!layOutCard(c, card.image, why)) card.image = CardImage{};  // cannot happen with the content above
    return card;
}

const DemoCard& demoCard() {
    static const DemoCard card = buildDemoCard();
    return card;
}

}  // namespace vantrel
