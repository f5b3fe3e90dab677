// SPDX-License-Identifier: GPL-3.0-or-later
#include "flight/parameters.h"

#include "telemetry/text_bytes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>

namespace zor::flight {
namespace {

// Only ASCII letters change and only spaces at the ends go, so the bytes of a UTF-8 label stay
// whole. The names compared with the result must be in lower case.
std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    while (!out.empty() && out.back() == ' ') out.pop_back();
    while (!out.empty() && out.front() == ' ') out.erase(out.begin());
    return out;
}

bool contains(const std::string& s, const char* part) { return s.find(part) != std::string::npos; }
bool startsWith(const std::string& s, const char* part) { return s.rfind(part, 0) == 0; }
bool oneOf(const std::string& s, std::initializer_list<const char*> names) {
    return std::any_of(names.begin(), names.end(), [&](const char* n) { return s == n; });
}

// The whole label must match a name and the unit must agree: "Alt" with "m" or without a unit is
// an altitude, "Alt" with "ft" is Other. A speed without a unit is Other too.
Role roleOf(const std::string& label, const std::string& unit) {
    const std::string l = lower(label), u = lower(unit);
    if (oneOf(l, {"alt", "alt.", "altitude", "height", "gps alt", "gps altitude"}) && (u.empty() || u == "m"))
        return Role::Altitude;
    if (oneOf(l, {"speed", "spd", "gs", "ground speed", "groundspeed", "gps speed"}) &&
        oneOf(u, {"km/h", "kmh", "m/s", "kn", "kt", "kts", "mph"}))
        return Role::Speed;
    if (oneOf(l, {"sat", "sat.", "sats", "satellites", "gps sats"})) return Role::Satellites;
    return Role::Other;
}

// An old-form value text: optional minus, digits, optionally a point and
// digits. The count of digits after the point, or -1 when it is not a number
// that a FlightValue holds exactly: at most MAX_TEXT_DIGITS digits in all
// (an int64_t holds every such number times 10^decimals), at most nine
// after the point.
constexpr size_t MAX_TEXT_DIGITS = 18;
int numberDecimals(std::string_view t) {
    size_t i = 0;
    if (i < t.size() && t[i] == '-') ++i;
    size_t digits = 0;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i, ++digits;
    if (digits == 0) return -1;
    if (i == t.size()) return digits <= MAX_TEXT_DIGITS ? 0 : -1;
    if (t[i] != '.') return -1;
    size_t dot = ++i;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i;
    // Refuses anything after the digits ("1.5x"), a point with no digit behind it, and too many
    // digits. "47.1234567" gives 7. Leading zeros count as digits.
    if (i != t.size() || i == dot || i - dot > 9 || digits + (i - dot) > MAX_TEXT_DIGITS) return -1;
    return static_cast<int>(i - dot);
}

// The value of a text that numberDecimals accepted, times 10^decimals.
int64_t parseScaled(std::string_view t) {
    bool neg = !t.empty() && t[0] == '-';
    int64_t v = 0;
    // The point is passed over, so "-12.50" gives -1250. Eighteen digits stay below 10^18, so v
    // cannot overflow.
    for (char c : t)
        if (c >= '0' && c <= '9') v = v * 10 + (c - '0');
    return neg ? -v : v;
}

bool sixDigits(std::string_view t) {
    return t.size() == 6 && std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; });
}
int twoDigits(std::string_view t, size_t at) { return (t[at] - '0') * 10 + (t[at + 1] - '0'); }

// A flight's value of a typed value.
FlightValue fromTyped(const TypedValue& t) {
    FlightValue out;
    out.kind = t.kind;
    switch (t.kind) {
    case ValueKind::None: break;
    case ValueKind::Number:
        out.scaled = t.scaled;
        out.decimals = t.decimals;
        break;
    case ValueKind::Latitude:
    case ValueKind::Longitude: out.degrees = t.coordinate(); break;
    // The two-digit year becomes a full one here, but month and day are taken unchecked; read
    // drops a date or time that does not exist.
    case ValueKind::Date: out.a = 2000 + t.a, out.b = t.b, out.c = t.c; break;
    case ValueKind::Time: out.a = t.a, out.b = t.b, out.c = t.c; break;
    }
    return out;
}

}  // namespace

double FlightValue::number() const {
    switch (kind) {
    case ValueKind::Number: {
        // The powers a value's decimals take, exact, without a call to pow per value.
        static constexpr double POWERS_OF_TEN[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                   1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                                   1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
        const bool inTable = decimals >= 0 && decimals < static_cast<int>(std::size(POWERS_OF_TEN));
        return static_cast<double>(scaled) / (inTable ? POWERS_OF_TEN[decimals] : std::pow(10.0, decimals));
    }
    case ValueKind::Latitude:
    case ValueKind::Longitude: return degrees;
    case ValueKind::Date: return static_cast<double>(daysFromCivil(a, b, c));
    case ValueKind::Time: return a * 3600.0 + b * 60.0 + c;
    case ValueKind::None: break;
    }
    return 0;
}

bool FlightValue::validDateTime() const {
    if (kind == ValueKind::Date) {
        static constexpr int DAYS[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        if (b < 1 || b > 12 || c < 1) return false;
        const bool leap = a % 4 == 0 && (a % 100 != 0 || a % 400 == 0);
        return c <= DAYS[b - 1] + (b == 2 && leap ? 1 : 0);
    }
    if (kind == ValueKind::Time) return a >= 0 && a <= 23 && b >= 0 && b <= 59 && c >= 0 && c <= 60;
    return false;
}

void FlightValue::appendText(std::string& out) const {
    char buf[40];
    switch (kind) {
    case ValueKind::None: return;
    case ValueKind::Number: appendScaled(out, scaled, decimals); return;
    case ValueKind::Latitude:
    case ValueKind::Longitude: snprintf(buf, sizeof buf, "%.7f", degrees); break;
    case ValueKind::Date:
        if (!validDateTime()) return;
        snprintf(buf, sizeof buf, "%04d-%02d-%02d", a, b, c);
        break;
    case ValueKind::Time:
        if (!validDateTime()) return;
        snprintf(buf, sizeof buf, "%02d:%02d:%02d", a, b, c);
        break;
    }
    out += buf;
}

std::string FlightValue::text() const {
    std::string s;
    appendText(s);
    return s;
}

void appendScaled(std::string& out, int64_t scaled, int decimals) {
    // Negated as unsigned, since the magnitude of INT64_MIN does not fit an int64_t.
    uint64_t mag = scaled < 0 ? 0 - static_cast<uint64_t>(scaled) : static_cast<uint64_t>(scaled);
    // Digits are stored last to first, with zeros added until one stands before the point: scaled
    // 5 with 2 decimals stores 5, 0, 0 and comes out as 0.05. A 64-bit magnitude takes up to 20
    // places and the padding decimals + 1, so decimals must not pass 23.
    char digits[24];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + mag % 10);
        mag /= 10;
    } while (mag > 0 || n <= decimals);
    if (scaled < 0) out += '-';
    for (int i = n - 1; i >= 0; --i) {
        out += digits[i];
        if (i == decimals && i > 0) out += '.';
    }
}

int64_t daysFromCivil(int y, int m, int d) {
    // January and February count as months of the year before, so that a year begins in March and
    // the leap day is its last. 1970-01-01 becomes year 1969, day 306.
    y -= m <= 2;
    // An era is 400 years or 146097 days. Integer division rounds toward zero, so a negative year
    // is first moved down by 399 to land in the era below.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    // With months counted from March = 0, (153 * month + 2) / 5 gives the days before the month:
    // 0, 31, 61, 92 and so on.
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 719468 days lie between 0000-03-01 and 1970-01-01. For 1970-01-01 the sum is 4 * 146097 +
    // 135080 = 719468, so the result is 0.
    return era * 146097 + doe - 719468;
}

int64_t utcMs(int y, int mo, int d, int h, int mi, int s) {
    return ((daysFromCivil(y, mo, d) * 24 + h) * 60 + mi) * 60000 + int64_t{s} * 1000;
}

std::string isoUtc(int64_t ms) {
    // Rounds down for times before 1970 so that rest stays in 0 to 86399999: -1 ms is day -1 with
    // rest 86399999, printed as 1969-12-31T23:59:59.999Z.
    int64_t days = ms >= 0 ? ms / 86400000 : (ms - 86399999) / 86400000;
    int64_t rest = ms - days * 86400000;
    // civil from days
    int64_t z = days + 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    // Takes the leap days out of doe before dividing by 365; without these terms late days of the
    // era would fall into the next year. The quotient stays in 0 to 399.
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    int64_t y = yoe + era * 400;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // The inverse of the month formula in daysFromCivil: day 306 gives mp 10, d 1 and m 1, the
    // first of January, and the year is raised by one again below.
    const int64_t mp = (5 * doy + 2) / 153;
    const int64_t d = doy - (153 * mp + 2) / 5 + 1;
    const int64_t m = mp < 10 ? mp + 3 : mp - 9;
    if (m <= 2) ++y;
    char buf[96];
    snprintf(buf, sizeof buf, "%04lld-%02lld-%02lldT%02lld:%02lld:%02lld.%03lldZ", static_cast<long long>(y),
             static_cast<long long>(m), static_cast<long long>(d), static_cast<long long>(rest / 3600000),
             static_cast<long long>(rest / 60000 % 60), static_cast<long long>(rest / 1000 % 60),
             static_cast<long long>(rest % 1000));
    return buf;
}

std::string toUtf8(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        const size_t n = utf8SequenceLength(s, i);
        if (c == 0) {
            ++i;
        } else if (n > 0) {
            out.append(s.substr(i, n));
            i += n;
        } else {  // Latin-1
            // One Latin-1 byte becomes two UTF-8 bytes: 0xE4 gives 0xC3 0xA4. Only this byte is
            // consumed, so valid text after it is still recognised.
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
            ++i;
        }
    }
    return out;
}

// Does not test the limit: describe and read call full first. An entry that exists is left as it
// is, and a reference to it stays valid while others are added, as std::map does not move its
// nodes.
Parameter& ParameterTable::entry(const ParameterKey& k, bool* isNew) {
    auto [it, inserted] = params_.try_emplace(k);
    if (inserted) it->second.key = k;
    if (isNew) *isNew = inserted;
    return it->second;
}

bool ParameterTable::describe(const ParameterInfo& p) {
    if (p.index == 0) {
        // A device that already has a name can be renamed when the name table is full; only a new
        // one is refused. The result is false since a name is no parameter.
        if (deviceNames_.size() < MAX_PARAMETERS || knowsDevice(p.id1, p.id2))
            deviceNames_[{p.id1, p.id2}] = toUtf8(p.label);
        return false;
    }
    if (full({p.id1, p.id2, p.index})) return false;
    bool isNew = false;
    Parameter& e = entry({p.id1, p.id2, p.index}, &isNew);
    std::string label = toUtf8(p.label), unit = toUtf8(p.unit);
    // A parameter first met through its values exists with described false, so its first
    // descriptor counts as a change even when label and unit are empty.
    bool changed = isNew || !e.described || e.label != label || e.unit != unit;
    e.described = true;
    if (changed) {
        e.label = std::move(label);
        e.unit = std::move(unit);
        e.role = roleOf(e.label, e.unit);
    }
    return changed;
}

ValueKind ParameterTable::decideTextKind(const Parameter& p, std::string_view text, const DataMessage& m) {
    const int dec = numberDecimals(text);
    if (dec < 0) return ValueKind::None;
    const std::string l = lower(p.label);
    if (dec == 7) {
        // The label, else the order; never the value, which may be a bad fix.
        int& seen = gpsSeen_[{m.id1, m.id2}];
        ValueKind k = (seen++ % 2 == 0) ? ValueKind::Latitude : ValueKind::Longitude;
        if (startsWith(l, "lat") || contains(l, "latitude") || contains(l, "breite")) k = ValueKind::Latitude;
        if (startsWith(l, "lon") || startsWith(l, "lng") || contains(l, "longitude") || contains(l, "laenge") ||
            contains(l, "l\xC3\xA4nge"))
            k = ValueKind::Longitude;
        return k;
    }
    // The sign test matters because "-12345" has six characters too. Date is tested before time,
    // so a label that holds both words is a date.
    if (dec == 0 && text.size() == 6 && text[0] != '-') {
        if (contains(l, "date") || contains(l, "datum")) return ValueKind::Date;
        if (contains(l, "time") || contains(l, "zeit") || contains(l, "utc")) return ValueKind::Time;
    }
    return ValueKind::Number;
}

FlightValue ParameterTable::read(const DataMessage& m, const SampleValue& v, bool* isNew) {
    FlightValue out;
    if (isNew) *isNew = false;
    if (v.index == 0) return out;
    if (full({m.id1, m.id2, v.index})) {
        if (v.dataType == VALUE_TYPE_FROM_TEXT ? !v.text.empty() : v.value.kind != ValueKind::None) ++valuesPastLimit_;
        return out;
    }
    if (v.dataType == VALUE_TYPE_FROM_TEXT) {
        if (v.text.empty()) return out;
        Parameter& p = entry({m.id1, m.id2, v.index}, isNew);
        // A first text that is no number leaves textKind at None, so the next text decides. Until
        // then the parameter exists without being marked as carrying values.
        if (p.textKind == ValueKind::None) p.textKind = decideTextKind(p, v.text, m);
        const int dec = numberDecimals(v.text);
        if (dec < 0) return out;
        switch (p.textKind) {
        case ValueKind::Latitude:
        case ValueKind::Longitude:
            out.kind = p.textKind;
            // strtod needs a terminating NUL, which a string_view does not promise, hence the
            // copy.
            out.degrees = std::strtod(std::string(v.text).c_str(), nullptr);
            break;
        case ValueKind::Date:
        case ValueKind::Time:
            // The kind was fixed by the first number, so a later text may have another shape:
            // "930" in a time parameter falls through and is read as the number 930.
            if (sixDigits(v.text)) {
                out.kind = p.textKind;
                int x = twoDigits(v.text, 0), y = twoDigits(v.text, 2), z = twoDigits(v.text, 4);
                if (out.kind == ValueKind::Date)
                    out.a = 2000 + z, out.b = y, out.c = x;  // DDMMYY
                else
                    out.a = x, out.b = y, out.c = z;  // HHMMSS
                if (!out.validDateTime()) out = FlightValue{};  // no such date or time: no value
                break;
            }
            [[fallthrough]];
        default:
            out.kind = ValueKind::Number;
            out.scaled = parseScaled(v.text);
            out.decimals = dec;
            break;
        }
        p.carriesValues = true;
        return out;
    }
    if (v.value.kind == ValueKind::None) return out;
    Parameter& p = entry({m.id1, m.id2, v.index}, isNew);
    p.carriesValues = true;
    out = fromTyped(v.value);
    // A date or time field whose bytes name no date or time is no value.
    if ((out.kind == ValueKind::Date || out.kind == ValueKind::Time) && !out.validDateTime()) out = FlightValue{};
    return out;
}

bool ParameterTable::full(const ParameterKey& k) const {
    // A known key is never past the limit, so its values are still read when the table is full.
    // The size test goes first and saves the lookup below the limit.
    return params_.size() >= MAX_PARAMETERS && params_.find(k) == params_.end();
}

const Parameter* ParameterTable::find(const ParameterKey& k) const {
    auto it = params_.find(k);
    return it == params_.end() ? nullptr : &it->second;
}

std::string ParameterTable::deviceName(uint16_t id1, uint16_t id2) const {
    auto it = deviceNames_.find({id1, id2});
    return it == deviceNames_.end() ? std::string() : it->second;
}

std::vector<std::string> ParameterTable::headers(const std::vector<ParameterKey>& columns) const {
    std::vector<std::string> out;
    out.reserve(columns.size());
    char id[48];
    for (const ParameterKey& k : columns) {
        const Parameter* p = find(k);
        snprintf(id, sizeof id, " (%u:%u)", static_cast<unsigned>(k.id1), static_cast<unsigned>(k.id2));
        if (!p || !p->described) {
            out.push_back("par" + std::to_string(k.index) + id);
        } else {
            std::string h;
            appendShowingControlBytes(h, p->label);
            if (!p->unit.empty()) {
                h += " [";
                appendShowingControlBytes(h, p->unit);
                h += ']';
            }
            out.push_back(std::move(h));
        }
    }
    // Headers two columns would share get the device's IDs; a device with two
    // parameters of one name gets the index too.
    std::map<std::string, int> count;
    for (const std::string& h : out) ++count[h];
    for (size_t i = 0; i < out.size(); ++i) {
        const Parameter* p = find(columns[i]);
        // count holds the headers as they were before this loop, so each of a shared set gets its
        // IDs, not just the later ones: two devices with "Alt [m]" become "Alt [m] (1:1)" and "Alt
        // [m] (1:2)".
        if (count[out[i]] > 1 && p && p->described) {
            snprintf(id, sizeof id, " (%u:%u)", static_cast<unsigned>(columns[i].id1),
                     static_cast<unsigned>(columns[i].id2));
            out[i] += id;
        }
    }
    // Counted anew because the IDs have parted the headers of different devices. What is still
    // shared gets the index, as in "Alt [m] (1:1) #3".
    count.clear();
    for (const std::string& h : out) ++count[h];
    for (size_t i = 0; i < out.size(); ++i)
        if (count[out[i]] > 1) out[i] += " #" + std::to_string(columns[i].index);
    return out;
}

}  // namespace zor::flight
