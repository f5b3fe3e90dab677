// SPDX-License-Identifier: GPL-3.0-or-later
#include "telemetry/announcing_sink.h"

#include <cstring>

namespace zor {

// Puts a device's labels and units ahead of its data. Each data message passes through tell, which
// consults one bit mask per device record and forwards only unmarked slots. The masks may outlive
// the sink.
void AnnouncedDescriptors::tell(const DeviceTable& table, uint16_t id1, uint16_t id2, TelemetrySink& sink) {
    // The held pointer keeps the old records alive, so a new table cannot reuse their address and
    // inherit stale marks.
    if (table_ != table.records) {
        table_ = table.records;
        told_.assign(table.count, 0);
    }
    const DeviceRecord* dev = table.find(id1, id2);
    if (!dev) return;
    uint32_t& told = told_[static_cast<size_t>(dev - table.records.get())];
    for (int n = 0; n < MX_SLOTS; ++n) {
        const ParSlot& s = dev->par[n];
        const uint32_t bit = 1u << n;
        if (!(s.flags & PAR_PRESENT) || (told & bit)) continue;
        told |= bit;
        // strnlen bounds a label that fills its array without a NUL.
        sink.parameter({id1, id2, static_cast<uint32_t>(n), {s.label, strnlen(s.label, sizeof s.label)},
                        {s.unit, strnlen(s.unit, sizeof s.unit)}});
    }
}

void AnnouncedDescriptors::forgetParameters() {
    // Keeps bit 0 only: 0x0B becomes 0x01, so slots 1 and 3 are told again.
    for (uint32_t& t : told_) t &= 1u;
}

AnnouncingSink::AnnouncingSink(TelemetrySink& out, DeviceTable table) : out_(out), table_(std::move(table)), told_(own_) {}

AnnouncingSink::AnnouncingSink(TelemetrySink& out, DeviceTable table, AnnouncedDescriptors& told, Retell retell)
    : out_(out), table_(std::move(table)), told_(told) {
    if (retell == Retell::Parameters) told_.forgetParameters();
}

void AnnouncingSink::data(const DataMessage& m) {
    told_.tell(table_, m.id1, m.id2, out_);
    out_.data(m);
}

}  // namespace zor
