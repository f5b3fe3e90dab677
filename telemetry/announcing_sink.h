// SPDX-License-Identifier: GPL-3.0-or-later
// The device table's descriptors told to a sink before the data they name.
//
// The card's device table knows the label and unit of each device's
// parameters; a sink learns them as parameters (slot 0 names the device)
// before the first data message of that device reaches it. What a sink has
// been told is its own: an audience that lasts across jobs (the viewer) keeps
// an AnnouncedDescriptors in the application context, a file export or a
// flight view starts with nothing told. The table itself is a read-only
// snapshot, so telling never writes to the card store or takes its lock.
#pragma once
#include "store/card_store.h"
#include "telemetry/telemetry_sink.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace zor {

// Which descriptors of one device table an audience has been told. A new
// table (the next update) starts it afresh.
class AnnouncedDescriptors {
public:
    // Tells sink, in slot order, the present slots of device (id1, id2) in
    // table that it was not told yet, marking each as told first. Nothing for
    // a device the table does not hold.
    void tell(const DeviceTable& table, uint16_t id1, uint16_t id2, TelemetrySink& sink);
    // The parameters (slots 1 to 31) count as not told again; the devices'
    // names (slot 0) stay told until the table changes.
    void forgetParameters();

private:
    std::shared_ptr<const DeviceRecord[]> table_;  // the table the marks are of
    std::vector<uint32_t> told_;                   // per record, bit n: slot n was told
};

// What an audience that knows something already is told again when a sink is
// put in front of it.
enum class Retell {
    Nothing,     // only what it was not told (a live stream goes on)
    Parameters,  // every parameter again, a device's name only once per table (a recording starts)
};

// Hands everything on to out; before a data message, the descriptors of its
// device that out was not told yet.
class AnnouncingSink : public TelemetrySink {
public:
    // An audience that was told nothing yet (a file export, a flight view).
    AnnouncingSink(TelemetrySink& out, DeviceTable table);
    // An audience whose memory lasts beyond this sink (the viewer).
    AnnouncingSink(TelemetrySink& out, DeviceTable table, AnnouncedDescriptors& told, Retell retell);
    AnnouncingSink(const AnnouncingSink&) = delete;
    AnnouncingSink& operator=(const AnnouncingSink&) = delete;

    void beginSource(const SourceInfo& s) override { out_.beginSource(s); }
    void parameter(const ParameterInfo& p) override { out_.parameter(p); }
    void data(const DataMessage& m) override;
    void endSource() override { out_.endSource(); }

private:
    TelemetrySink& out_;
    DeviceTable table_;
    AnnouncedDescriptors own_;
    AnnouncedDescriptors& told_;
};

}  // namespace zor
