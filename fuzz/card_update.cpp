// SPDX-License-Identifier: GPL-3.0-or-later
// The card as the unit reports it: any information block, sector tables,
// FAT areas, catalogue entries and MxBlock sectors, served by the simulated
// unit on the virtual clock. The update job reads it all, the record lines
// are rendered, every listed item is read with readItem into a buffer of
// exactly its length and Sound items are saved as .wav files.
//
// What must hold whatever the card says:
//   - what the tool keeps is the card's: a sector table taken is the unit's
//     table; an area read whole holds the sectors of the current FAT copy;
//   - readItem gives 0 only with the item's bytes exactly as the card holds
//     them at the data region's start sector plus the entry's start;
//   - a .wav file is either complete (header and the item's bytes) or absent,
//     also when the disk fills up part-way.
//
// Input: card size (16 to 79 sectors), information block, sector table 1 (up to 599 bytes, so
// over-long tables too), sector table 2, flags, a write budget, then extents
// of sectors: first sector (u16), count (u8), the sectors' bytes.
#include "fuzz_support.h"

#include "jobs/job_result.h"
#include "jobs/jobs.h"
#include "ui/list_views.h"
#include "jobs/save_wav.h"
#include "store/download.h"
#include "store/mx_par.h"
#include "store/sdc_fat.h"
#include "telemetry/announcing_sink.h"
#include "vantrel/in_process.h"

#include <algorithm>

namespace {

// Counts the descriptors a device is told; each label and unit fits its slot.
struct DescriptorCheck : zor::TelemetrySink {
    uint32_t told = 0;
    void parameter(const zor::ParameterInfo& p) override {
        ++told;
        HOLDS(p.label.size() < 32 && p.unit.size() < 8);
    }
    void data(const zor::DataMessage&) override {}
};

constexpr uint64_t ITEM_READ_MAX = 4u << 20;  // larger items are only asked with too small a buffer
constexpr uint32_t ITEMS_PER_AREA = 6;

struct Fed {
    vantrel::CardImage card;
    uint8_t flags = 0;
    uint32_t writeBudget = 0;
};

Fed decode(fuzzing::Input& in) {
    Fed f;
    uint32_t sectors = 16u + in.u8() % 64;
    f.card.infoBlock = in.bytes(in.u8());
    f.card.secTab1 = in.bytes(in.u16() % 600);
    f.card.secTab2 = in.bytes(in.u8() % 32);
    f.flags = in.u8();
    f.writeBudget = in.u16();
    f.card.sectors.assign(static_cast<size_t>(sectors) * SECTOR_SIZE, 0);
    while (!in.empty()) {
        uint32_t first = in.u16() % sectors;
        uint32_t count = in.u8() % 8;
        std::vector<uint8_t> b = in.bytes(static_cast<size_t>(count) * SECTOR_SIZE);
        size_t room = (static_cast<size_t>(sectors) - first) * SECTOR_SIZE;
        std::copy(b.begin(), b.begin() + static_cast<long>(std::min(b.size(), room)),
                  f.card.sectors.begin() + static_cast<long>(first) * SECTOR_SIZE);
    }
    return f;
}

// The card's sectors [first, first + count) equal bytes.
bool cardHolds(const vantrel::CardImage& card, uint64_t first, const uint8_t* bytes, uint64_t len) {
    if (len == 0) return true;  // nothing read, nothing to compare
    uint64_t begin = first * SECTOR_SIZE;
    if (begin + len > card.sectors.size()) return false;
    return memcmp(card.sectors.data() + begin, bytes, len) == 0;
}

void checkStore(const vantrel::CardImage& card) {
    if (testCard().secTabValid != 1) return;
    // The tables as the unit sent them, zero behind.
    HOLDS(card.secTab1.size() <= REPLY_BUF_SIZE && card.secTab2.size() <= REPLY_BUF_SIZE);
    HOLDS(memcmp(testCard().secTab1, card.secTab1.data(), card.secTab1.size()) == 0);
    HOLDS(memcmp(testCard().secTab2, card.secTab2.data(), card.secTab2.size()) == 0);
    for (int a = 0; a < FAT_AREA_COUNT; ++a) {
        const FatArea& area = testCard().fatArea[a];
        if (!area.pData || area.dataLen == 0) continue;
        HOLDS(area.firstSect == testStore().getActiveFatSect(a) && area.firstSect != 0);
        HOLDS(area.dataLen <= area.bufSize);
        HOLDS(cardHolds(card, area.firstSect, area.pData.get(), area.dataLen));
    }
}

void readItems(const Fed& fed) {
    fuzzing::Process& proc = fuzzing::process();
    for (int32_t c = 0; c < FAT_AREA_COUNT; ++c) {
        uint32_t n = std::min(getCntFAT(testCard().fatArea[c]), ITEMS_PER_AREA);
        for (uint32_t i = 0; i < n; ++i) {
            uint32_t len = getLenFAT(testCard().fatArea[c], i);
            if (len > ITEM_READ_MAX) {
                uint8_t small[16];
                HOLDS(zor::toInt(testStore().readItem(testLink(), c, i, small, sizeof small)) == 3);
                continue;
            }
            std::unique_ptr<uint8_t[]> buf(new uint8_t[len ? len : 1]);
            int32_t r = zor::toInt(testStore().readItem(testLink(), c, i, buf.get(), len));
            HOLDS(r == 0 || r == 4);
            if (r != 0) continue;
            uint64_t first = static_cast<uint64_t>(testStore().secTabField(c, DESC_DATA_SECT)) + getSectFAT(testCard().fatArea[c], i);
            HOLDS(cardHolds(fed.card, first, buf.get(), len));
            if (c != CAT_SOUND || !(fed.flags & 2)) continue;

            // Saved as a .wav, on a disk that may fill up part-way.
            const std::string path = "/home/pilot/item.wav";
            proc.files->setWriteBudget((fed.flags & 4) ? static_cast<long>(fed.writeBudget) : -1);
            int32_t w = zor::toInt(saveWav(path, len, buf.get()));
            HOLDS(!proc.files->has(path + ".part"));
            if (w == 0) {
                uint8_t header[WAV_HEADER_SIZE];
                buildWavHeader(header, len);
                std::string want(reinterpret_cast<char*>(header), WAV_HEADER_SIZE);
                want.append(reinterpret_cast<const char*>(buf.get()), len);
                HOLDS(proc.files->get(path) == want);
            } else {
                HOLDS(w == zor::toInt(zor::JobResult::FileNotWritten) && !proc.files->has(path));
            }
            proc.files->setWriteBudget(-1);
            proc.files->remove(path);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzing::Process& proc = fuzzing::process();
    proc.begin();
    fuzzing::Input in(data, size);
    Fed fed = decode(in);
    {
        vantrel::SimulatedLink link(proc.clock, fed.card);
        // Whatever the card holds, the update reaches the unit and says how far it got.
        auto updated = [] {
            const int32_t r = runJobBody(TaskUpdate);
            return r == zor::toInt(zor::JobResult::Done) || r == zor::toInt(zor::JobResult::UnitSilent) ||
                   r == zor::toInt(zor::JobResult::UnitNoValidReply);
        };
        HOLDS(updated());
        if (fed.flags & 1) HOLDS(updated());
        proc.settle();
        checkStore(fed.card);
        for (int32_t c = -1; c < FAT_AREA_COUNT; ++c) {
            VectorRecordList list;
            showCategoryView(list, testStore(), c);
        }
        readItems(fed);
        const zor::DeviceTable table = testStore().deviceTable();
        zor::AnnouncedDescriptors told;
        for (uint32_t d = 0; d < std::min<uint32_t>(table.count, 8); ++d) {
            DescriptorCheck check;
            told.tell(table, static_cast<uint16_t>(table.records[d].id1), static_cast<uint16_t>(table.records[d].id2), check);
            HOLDS(check.told <= static_cast<uint32_t>(MX_SLOTS));
        }
        proc.settle();
    }
    return 0;
}
