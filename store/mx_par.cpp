// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/mx_par.h"

#include "link/bytes.h"
#include "link/transactions.h"
#include "platform/status_channel.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <vector>

namespace {

// A table still being built, which no other thread can see. mxParCnt stays 0 whenever devices is
// null, so loops bounded by it never touch a missing array.
struct MxTable {
    std::unique_ptr<DeviceRecord[]> devices;
    uint32_t mxParCnt = 0;
};

// The records must start zeroed, because setInTable takes a row whose two ids are both 0 as free.
// A count of 0 or a failed allocation leaves an empty table with mxParCnt 0.
void allocTable(MxTable& t, uint32_t c) {
    t.devices.reset();
    t.mxParCnt = 0;
    if (c == 0) return;
    t.devices.reset(new (std::nothrow) DeviceRecord[c]());
    if (!t.devices) return;
    postDebugLineF("cnt*sizeof(sMxPar)=%d", static_cast<int>(c * sizeof(DeviceRecord)));
    postDebugLineF("sizeof(pMxPar)=%d", static_cast<int>(sizeof(DeviceRecord*)));
    t.mxParCnt = c;
}

// Returns 0 when the slot is set, 1 for a parameter number past the slots, 2 for a text too long,
// 3 when no row is left. Rows fill from the front, so a known device is met before the first free
// row and gets no second one.
int32_t setInTable(MxTable& t, uint32_t id1, uint32_t p, uint32_t id2, const char* label, const char* unit) {
    if (p >= MX_SLOTS) return 1;
    // Leaves room for the NUL: at most 31 characters of label and 7 of unit, which the strcpy
    // calls below rely on.
    if (strnlen(label, 32) >= 32 || strnlen(unit, 8) >= 8) return 2;
    if (t.mxParCnt == 0) return 3;
    for (uint32_t r = 0; r < t.mxParCnt; ++r) {
        DeviceRecord& rec = t.devices[r];
        bool isFree = rec.id1 == 0 && rec.id2 == 0;
        if (isFree) {
            rec.id2 = id2;
            rec.id1 = id1;
        }
        if (isFree || (rec.id2 == id2 && rec.id1 == id1)) {
            ParSlot& s = rec.par[p];
            std::strcpy(s.label, label);
            std::strcpy(s.unit, unit);
            s.flags |= PAR_PRESENT;
            return 0;
        }
    }
    return 3;
}

}  // namespace

// For an empty record every other field stays zero. Otherwise parNo can be 0 to 253, so the range
// check is left to setInTable.
MxRecord decodeMxRecord(const uint8_t* rec) {
    MxRecord r{};
    r.empty = rec[0] == 0 || rec[0] == 255;
    if (r.empty) return r;
    r.parNo = rec[0] - 1u;
    // The upper five bits are the label length, the lower three the unit length: 0x2B gives 5 and
    // 3, so the label is in bytes 2 to 6 and the unit in bytes 7 to 9.
    uint32_t labelLen = rec[1] >> 3;
    uint32_t unitLen = rec[1] & 7;
    // Both texts lie in the record's 18 text bytes; lengths that reach past
    // them are cut at the record's end.
    constexpr uint32_t TEXT_BYTES = MX_RECORD_SIZE - 2;
    if (labelLen > TEXT_BYTES) labelLen = TEXT_BYTES;
    // The label has precedence: lengths 16 and 5 make 21, so the unit is cut to 2.
    if (labelLen + unitLen > TEXT_BYTES) unitLen = TEXT_BYTES - labelLen;
    std::memcpy(r.label, rec + 2, labelLen);
    r.label[labelLen] = '\0';
    std::memcpy(r.unit, rec + 2 + labelLen, unitLen);
    r.unit[unitLen] = '\0';
    return r;
}

namespace zor {

// Allocates before taking the lock, which then covers just the swap. Snapshots handed out earlier
// keep the old records alive through their shared pointer.
void CardStore::allocMxPar(uint32_t count) {
    MxTable t;
    allocTable(t, count);
    std::unique_lock<std::shared_mutex> lk(mu_);
    data_.devices = std::move(t.devices);
    data_.mxParCnt = t.mxParCnt;
}

// Passes on the codes of setInTable, and 3 also when the copy cannot be allocated. With any code
// but 0 the published table is unchanged.
int32_t CardStore::setMxPar(uint32_t id1, uint32_t parNo, uint32_t id2, const char* label, const char* unit) {
    // A snapshot may hold the table: the slot is set in a copy that replaces it.
    MxTable t;
    if (data_.mxParCnt != 0) {
        t.devices.reset(new (std::nothrow) DeviceRecord[data_.mxParCnt]);
        if (!t.devices) return 3;
        std::copy(data_.devices.get(), data_.devices.get() + data_.mxParCnt, t.devices.get());
        t.mxParCnt = data_.mxParCnt;
    }
    int32_t r = setInTable(t, id1, parNo, id2, label, unit);
    if (r != 0) return r;
    std::unique_lock<std::shared_mutex> lk(mu_);
    // The copy has as many rows as the old table, so mxParCnt needs no update.
    data_.devices = std::move(t.devices);
    return 0;
}

// Pointer and count are taken under one lock, so they belong to the same table.
DeviceTable CardStore::deviceTable() const {
    std::shared_lock<std::shared_mutex> lk(mu_);
    return {data_.devices, data_.mxParCnt};
}

const DeviceRecord* DeviceTable::find(uint32_t id1, uint32_t id2) const {
    for (uint32_t r = 0; r < count; ++r)
        if (records[r].id2 == id2 && records[r].id1 == id1) return &records[r];
    return nullptr;
}

// Entry k of the Mx area names a device, and sector k of the area's data holds that device's
// parameters. The sector tables and the Mx area must have been read before. The entries are copied
// out so that no lock is held during the transfer.
StoreResult CardStore::readMxBlock(LinkSession& link) {
    uint32_t len;
    std::vector<uint8_t> entries;
    {
        std::shared_lock<std::shared_mutex> lk(mu_);
        const FatArea& area = data_.fatArea[CAT_MX];
        len = area.pData ? (area.dataLen < area.bufSize ? area.dataLen : area.bufSize) : 0;
        // Drops unused entries from the end only; one in the middle must stay, since its position
        // selects the sector. With three devices in a 512-byte area, len shrinks to 12 and n
        // becomes 3.
        while (len >= 4) {
            uint32_t v = le32(area.pData.get() + len - 4);
            if (v != 0 && v != 0x0000FFFFu) break;
            len -= 4;
        }
        if (len) entries.assign(area.pData.get(), area.pData.get() + len);
    }
    if (len % 4 != 0) {
        postDebugLineF("Error: MxBlock bLen=%u", len);
        return StoreResult::Unavailable;
    }
    uint32_t n = len / 4;
    postDebugLineF("MxBlock len=%u", len / 16);
    auto id1Of = [&](uint32_t k) { return le16(&entries[4 * k + 2]); };
    auto id2Of = [&](uint32_t k) { return le16(&entries[4 * k]); };
    for (uint32_t k = 0; k < n; ++k) postDebugLineF("ID=%05u:%05u", id1Of(k), id2Of(k));

    {
        std::unique_lock<std::shared_mutex> lk(mu_);
        // The old raw block goes before the transfer, but the old device table stays visible until
        // the new one is complete, and survives a failed read.
        data_.mxBlockData.reset();
        data_.mxBlockCnt = 0;
    }
    std::unique_ptr<uint8_t[]> block;
    if (n) {
        // An Mx area of at most 2^30 entries asks for at most 2^39 bytes here;
        // what cannot be had ends the read like a failed sector read.
        block.reset(new (std::nothrow) uint8_t[static_cast<uint64_t>(n) * SECTOR_SIZE]);
        if (!block) {
            postDebugLineF("Error readMxBlock rv=%d", 3);
            return StoreResult::Unavailable;
        }
        auto ctx = std::make_unique<LinkExchange>();
        initLinkCtx(*ctx);
        uint32_t first = data_.secTabValid == 1 ? secTabField(CAT_MX, DESC_DATA_SECT) : 0;
        LinkResult r = link.readSectorsTest(*ctx, first, n, block.get());
        if (r != LinkResult::Ok) {
            std::unique_lock<std::shared_mutex> lk(mu_);
            // The count stays 0, so the sectors of a failed read are not reported as present.
            data_.mxBlockData = std::move(block);
            postDebugLineF("Error readMxBlock rv=%d", toInt(r));
            return StoreResult::Unavailable;
        }
    }
    postDebugLineF("mxBlockCnt=%d", static_cast<int>(n));

    // The new table is built beside the old one and swapped in whole.
    MxTable t;
    // One row per entry is enough: each entry adds at most one new device, and repeated ids share
    // a row.
    allocTable(t, n);
    for (uint32_t k = 0; k < n; ++k) {
        for (uint32_t j = 0; j < MX_RECORDS_PER_SECTOR; ++j) {
            MxRecord rec = decodeMxRecord(block.get() + k * SECTOR_SIZE + j * MX_RECORD_SIZE);
            if (rec.empty) continue;
            // The result is not checked: a record with a parameter number of 32 or more is left
            // out of the table, yet still logged below.
            setInTable(t, id1Of(k), rec.parNo, id2Of(k), rec.label, rec.unit);
            postDebugLineF("%05u:%05u %2u \"%s\" \"%s\"", id1Of(k), id2Of(k), rec.parNo, rec.label, rec.unit);
        }
    }
    std::unique_lock<std::shared_mutex> lk(mu_);
    data_.mxBlockData = std::move(block);
    data_.mxBlockCnt = n;
    data_.devices = std::move(t.devices);
    data_.mxParCnt = t.mxParCnt;
    return StoreResult::Ok;
}

}  // namespace zor
