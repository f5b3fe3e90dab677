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
};
const char* toString(StoreResult r);
constexpr int32_t toInt(StoreResult r) { return static_cast<int32_t>(r); }

// A slot's descriptor as handed out: parameter number, label and unit.
struct MxDescriptor {
    uint32_t parNo;
    char label[32];
    char unit[8];
};

// The information block as fields: the unit's name (up to 16 bytes, up to the
// first zero) and the lettered 16-bit values that follow it.
struct InfoBlockFields {
    uint32_t length = 0;  // bytes received, at most 520
    std::string name;
    std::vector<std::pair<char, uint16_t>> values;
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
    StoreResult ReadFAT(LinkSession& link);
    // Entry i of category c into dest (capacity bytes).
    StoreResult readItem(LinkSession& link, int32_t category, uint32_t i, uint8_t* dest, uint64_t capacity);

    // ---- the sector tables ----
    // The fields of area a's descriptor in sector table 1 (0 when the tables
    // are not valid or a >= 5).
    uint32_t secTabField(int32_t area, uint32_t offsetInDescriptor) const;
    uint32_t getActiveFatSect(int32_t area) const;

    // ---- the device table ----
    void allocMxPar(uint32_t count);
    // 0 stored; 1 parameter number 32 or more; 2 label of 32 characters or
    // more or unit of 8 or more; 3 table empty or no free record left.
    int32_t setMxPar(uint32_t id1, uint32_t parNo, uint32_t id2, const char* label, const char* unit);
    // Clears every "handed out" mark (slot 0, the device name, keeps its mark).
    void clearMxParSent();
    // Appends the device's present slots not handed out yet to out and marks
    // them handed out. 0 when the device is in the table (whether or not
    // anything was new), -1 when not.
    int32_t takeUnsentMxParDescr(uint32_t id1, uint32_t id2, std::vector<MxDescriptor>& out);

private:
    mutable std::shared_mutex mu_;
    CardData data_;
};

}  // namespace zor
