// SPDX-License-Identifier: GPL-3.0-or-later
// The card store: what the tool knows of the unit's SD card. It owns the two
// sector tables, the current FAT copy of each of the five areas (one per
// record category), the unit's information block, the MxBlock, the device
// table and the lock that keeps the window's views consistent with them.
// Its read operations run on the worker thread of a job over a link session;
// the views run on the window thread.
//
// Exclusion: the update builds each new area or table beside the old one
// without the lock and takes it exclusively only to swap the new one in. A
// view holds a View (the lock shared) for as long as it renders, so it never
// waits for the card and sees an area or the device table either before or
// after its replacement, never half of it. The worker is the only writer, so
// it reads its own fields without the lock.
#pragma once
#include "link/link_session.h"
#include "store/sdc_fat.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <shared_mutex>
#include <string>
#include <utility>
#include <vector>

namespace zor {

// The results of the store's reads. Where a read fails on the link, the
// link's number is passed on (4, 5, 6).
enum class StoreResult : int32_t {
    Ok = 0,
    Unavailable = 1,  // the sector tables are not known, or the MxBlock could not be read
    NoSuchArea = 2,
    Refused = 3,      // no FAT copy named, a size that cannot be held, an item longer than the buffer
    ReadFailed = 4,   // the read gave up, or the item lies outside its data area
    ReplyLate = 5,
    ReplyIdle = 6,
    Stopped = 7,      // the caller asked to stop part-way
};
const char* toString(StoreResult r);
constexpr int32_t toInt(StoreResult r) { return static_cast<int32_t>(r); }

// The device table as it was when taken: its records stay valid and unchanged
// while the snapshot is held, whatever the store reads meanwhile. Taken on
// any thread; looked at without a lock.
struct DeviceTable {
    std::shared_ptr<const DeviceRecord[]> records;
    uint32_t count = 0;
    // The record of device (id1, id2), or nullptr.
    const DeviceRecord* find(uint32_t id1, uint32_t id2) const;
};

// The information block as fields: the unit's name (up to 16 bytes, up to the
// first zero) and the lettered 16-bit values that follow it.
struct InfoBlockFields {
    uint32_t length = 0;  // bytes received, at most 520
    std::string name;
    std::vector<std::pair<char, uint16_t>> values;
};

// How far the last readCard got. It reads the sector tables (when they are
// not known yet), the areas from 0 upward and then the device table, and
// stops at the first that fails: what it did not reach keeps what it held
// before, so a front end that needs an area asks here whether it is fresh.
struct CardReadProgress {
    bool tablesFetched = false;  // the sector tables came from the unit in this run
    int32_t areasRead = 0;       // the areas 0 .. areasRead - 1 were read in this run
    bool deviceTable = false;    // the MxBlock was read and the device table built
    StoreResult result = StoreResult::Ok;  // readCard's result
    bool areaRead(int32_t a) const { return a >= 0 && a < areasRead; }
    // Anything of the card came from the unit.
    bool anything() const { return tablesFetched || areasRead > 0; }
};

class CardStore {
public:
    CardStore() = default;
    CardStore(const CardStore&) = delete;
    CardStore& operator=(const CardStore&) = delete;

    // A consistent look at the store: the lock is held shared while it lives.
    class View {
    public:
        explicit View(const CardStore& s) : lock_(s.mu_), data_(s.data_) {}
        const CardData& operator*() const { return data_; }
        const CardData* operator->() const { return &data_; }

    private:
        std::shared_lock<std::shared_mutex> lock_;
        const CardData& data_;
    };
    View view() const { return View(*this); }

    // The fields, without the lock: for the worker (the only writer) and tests.
    CardData& data() { return data_; }
    const CardData& data() const { return data_; }

    // ---- reads over the link (worker thread) ----
    // The information block into InfoBlock / InfoBlockLen.
    LinkResult readInfoBlock(LinkSession& link);
    // Posts the information block as debug lines.
    void showInfoBlock() const;
    InfoBlockFields infoBlockFields() const;
    // Both sector tables, each tried up to six times: Ok or ReadFailed.
    StoreResult readSecTab(LinkSession& link);
    // Reads area a's current FAT copy beside the old one and swaps it in whole.
    StoreResult readFatArea(LinkSession& link, int32_t area);
    // The MxBlock of the Mx area and the device table built from it: Ok or Unavailable.
    StoreResult readMxBlock(LinkSession& link);
    // The update's sequence: the sector tables when not known yet, the five
    // areas ("ReadFAT n/5" as status), then the MxBlock.
    StoreResult readCard(LinkSession& link);
    // What the last readCard read (read it when no update runs).
    CardReadProgress lastCardRead() const;
    // Entry i of category c into dest (capacity bytes). arrived (when given)
    // is told after each reply how many of the item's bytes are in dest; false
    // from it ends the read there with Stopped.
    StoreResult readItem(LinkSession& link, int32_t category, uint32_t i, uint8_t* dest, uint64_t capacity,
                         const std::function<bool(uint64_t bytesInDest)>& arrived = {});

    // ---- the sector tables ----
    // The fields of area a's descriptor in sector table 1 (0 when the tables
    // are not valid or a >= 5).
    uint32_t secTabField(int32_t area, uint32_t offsetInDescriptor) const;
    uint32_t getActiveFatSect(int32_t area) const;

    // ---- the device table ----
    void allocMxPar(uint32_t count);
    // Replaces the table by a copy with the slot set. 0 stored; 1 parameter
    // number 32 or more; 2 label of 32 characters or more or unit of 8 or
    // more; 3 table empty or no free record left.
    int32_t setMxPar(uint32_t id1, uint32_t parNo, uint32_t id2, const char* label, const char* unit);
    // The device table now, to be read without the lock.
    DeviceTable deviceTable() const;

private:
    mutable std::shared_mutex mu_;
    CardData data_;
    CardReadProgress lastCardRead_;  // under mu_
};

}  // namespace zor
