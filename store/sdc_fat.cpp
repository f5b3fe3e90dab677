// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/sdc_fat.h"

#include "link/bytes.h"
#include "platform/status_channel.h"
#include "store/card_store.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

namespace {

// A zero-filled buffer of count sectors, or null when count * 512 does not fit
// 32 bits or the memory cannot be had. Nothing of it is touched here.
AreaBuffer sectorBuffer(uint64_t sectCount) {
    // Multiplied in 64 bits so that an overflow shows: 8388607 sectors still fit, 8388608 make
    // exactly 2^32 bytes and are refused.
    uint64_t bytes = sectCount * SECTOR_SIZE;
    if (sectCount == 0 || bytes > 0xFFFFFFFFull) return nullptr;
    return AreaBuffer(static_cast<uint8_t*>(std::calloc(static_cast<size_t>(bytes), 1)));
}

// Reads every entry of a catalogue under the bound of dataLen; entry i is
// inside the buffer only when its 32 bytes are.
const uint8_t* entryAt(const FatArea& area, uint32_t i) {
    if (!area.pData) return nullptr;
    uint64_t end = (static_cast<uint64_t>(i) + 1) * FAT_ENTRY_SIZE;
    // The bound is bufSize, so an index past dataLen can still return buffer bytes; getCntFAT
    // applies dataLen. In a 512-byte buffer entry 15 ends at 512 and is returned, entry 16 is not.
    if (end > area.bufSize) return nullptr;
    return area.pData.get() + static_cast<uint64_t>(i) * FAT_ENTRY_SIZE;
}

}  // namespace

namespace zor {

const char* toString(StoreResult r) {
    switch (r) {
    case StoreResult::Ok: return "ok";
    case StoreResult::Unavailable: return "not available";
    case StoreResult::NoSuchArea: return "no such area";
    case StoreResult::Refused: return "refused";
    case StoreResult::ReadFailed: return "read failed";
    case StoreResult::ReplyLate: return "no reply in time";
    case StoreResult::ReplyIdle: return "reply stalled";
    case StoreResult::Stopped: return "stopped";
    }
    return "unknown";
}

namespace {
// Converts by number, so LinkResult and StoreResult must keep equal numbers for equal outcomes.
StoreResult fromLink(LinkResult r) { return static_cast<StoreResult>(toInt(r)); }
}  // namespace

LinkResult CardStore::readInfoBlock(LinkSession& link) {
    LinkExchange ctx;
    initLinkCtx(ctx);
    return link.getInfoBlock(ctx, data_.InfoBlock, data_.InfoBlockLen);
}

// Splits the block into a name of up to 16 bytes and then groups of three bytes, a letter and a
// 16-bit value. With 16 bytes or fewer only the length is filled in.
InfoBlockFields CardStore::infoBlockFields() const {
    InfoBlockFields f;
    int32_t len = data_.InfoBlockLen;
    f.length = len < 1 ? 0 : len > 520 ? 520 : static_cast<uint32_t>(len);
    if (f.length <= 16) return f;
    const uint8_t* block = data_.InfoBlock;
    for (size_t n = 0; n < 16 && block[n] != 0; ++n) f.name += static_cast<char>(block[n]);
    // An incomplete last group is skipped: a length of 24 gives groups at 16 and 19, and the last
    // two bytes are ignored.
    for (uint32_t i = 16; i + 3 <= f.length; i += 3) f.values.emplace_back(static_cast<char>(block[i]), le16(block + i + 1));
    return f;
}

void CardStore::showInfoBlock() const {
    InfoBlockFields f = infoBlockFields();
    postDebugLineF("InfoBlockLen=%u", f.length);
    if (f.length <= 16) return;
    postDebugLine(f.name.c_str());
    for (const auto& [letter, value] : f.values) postDebugLineF("%c=0x%04X", letter, static_cast<unsigned>(value));
}

}  // namespace zor

// ---- sector tables and FAT areas ----

namespace zor {

// The valid flag is cleared first and set only after both tables arrived, so a failure leaves
// secTabField answering 0. Each table has its own six attempts; the sixth failure ends the read.
StoreResult CardStore::readSecTab(LinkSession& link) {
    data_.secTabValid = 0;
    auto ctx = std::make_unique<LinkExchange>();
    initLinkCtx(*ctx);
    uint32_t attempt = 0;
    while (link.getSecTab(*ctx, 1, data_.secTab1) != LinkResult::Ok)
        if (++attempt >= SECTAB_ATTEMPTS) return StoreResult::ReadFailed;
    attempt = 0;
    while (link.getSecTab(*ctx, 2, data_.secTab2) != LinkResult::Ok) {
        if (++attempt >= SECTAB_ATTEMPTS) {
            postDebugLineF("SecTabVersion=0x%04X", 0u);
            return StoreResult::ReadFailed;
        }
    }
    data_.secTabValid = 1;
    postDebugLineF("SecTabVersion=0x%04X", le32(data_.secTab1));
    return StoreResult::Ok;
}

uint32_t CardStore::secTabField(int32_t area, uint32_t offsetInDescriptor) const {
    if (data_.secTabValid != 1 || area < 0 || area >= FAT_AREA_COUNT) return 0;
    // Descriptors follow a 4-byte version: for area 2, DESC_DATA_SECT lies at 4 + 40 + 12 = 56.
    return le32(data_.secTab1 + 4 + 20 * area + offsetInDescriptor);
}

// Byte number area of table 2 selects which of the two FAT copies is current. Any other selector
// gives 0, which readFatArea refuses.
uint32_t CardStore::getActiveFatSect(int32_t area) const {
    uint8_t selector = (data_.secTabValid == 1 && area >= 0 && area < FAT_AREA_COUNT) ? data_.secTab2[area] : 0;
    if (selector == 1) return secTabField(area, DESC_FAT_SECT1);
    if (selector == 2) return secTabField(area, DESC_FAT_SECT2);
    return 0;
}

}  // namespace zor

bool allocFatArea(FatArea& area, uint32_t sectCount, uint32_t firstSect) {
    // Zero, and counts from 0x80000000 up that turn negative here, become one sector. Callers must
    // compare sectCnt with what they asked for, as readFatArea does.
    int32_t cnt = static_cast<int32_t>(sectCount) < 1 ? 1 : static_cast<int32_t>(sectCount);
    auto buf = sectorBuffer(static_cast<uint32_t>(cnt));
    if (!buf) return false;
    area.pData = std::move(buf);
    area.dataLen = 0;
    area.firstSect = firstSect;
    area.sectCnt = cnt;
    area.bufSize = static_cast<uint32_t>(cnt) * SECTOR_SIZE;
    return true;
}

namespace zor {

// Refusals before the transfer leave the area alone. Once the transfer has run, the new buffer
// replaces the old one even on failure, with dataLen 0, so the catalogue then counts as empty.
StoreResult CardStore::readFatArea(LinkSession& link, int32_t a) {
    if (data_.secTabValid != 1) return StoreResult::Unavailable;
    if (a < 0 || a >= FAT_AREA_COUNT) return StoreResult::NoSuchArea;
    uint32_t first = getActiveFatSect(a);
    uint32_t count = secTabField(a, DESC_FAT_SECT_CNT);
    if (first == 0 || count == 0) return StoreResult::Refused;
    // The new copy is read beside the old one and swapped in whole, so a view
    // never sees it half read. A size that cannot be held is refused with 3 and
    // the area keeps what it held.
    FatArea fresh;
    if (!allocFatArea(fresh, count, first)) return StoreResult::Refused;
    // A count that reads as negative gets a buffer of one sector: it is
    // refused too, since count sectors would then be read into one.
    if (static_cast<uint32_t>(fresh.sectCnt) != count) return StoreResult::Refused;
    auto ctx = std::make_unique<LinkExchange>();
    initLinkCtx(*ctx);
    LinkResult r = link.readSectorsTest(*ctx, first, count, fresh.pData.get());
    if (r == LinkResult::Ok) fresh.dataLen = count * SECTOR_SIZE;
    std::unique_lock<std::shared_mutex> lk(mu_);
    data_.fatArea[a] = std::move(fresh);
    return fromLink(r);
}

}  // namespace zor

// ---- catalogues ----

uint32_t getCntFAT(const FatArea& area) {
    // Counts up to the first entry whose byte 1 lacks the top bit; entries after such a gap are
    // not counted.
    if (!area.pData || area.dataLen == 0) return 0;
    uint32_t limit = area.dataLen < area.bufSize ? area.dataLen : area.bufSize;
    uint32_t i = 0;
    for (; static_cast<uint64_t>(i) * FAT_ENTRY_SIZE < limit; ++i) {
        const uint8_t* e = entryAt(area, i);
        if (!e || !(e[1] & 0x80)) return i;
    }
    return i;
}

// A missing entry gives the largest sector number rather than 0, which is a valid start. The range
// check in readItem then normally rejects it, although its length is 0.
uint32_t getSectFAT(const FatArea& area, uint32_t i) {
    const uint8_t* e = entryAt(area, i);
    return e ? le32(e + 4) : 0xFFFFFFFFu;
}

uint32_t getLenFAT(const FatArea& area, uint32_t i) {
    const uint8_t* e = entryAt(area, i);
    return e ? le32(e + 8) : 0;
}

uint32_t getDateTimeFAT(const FatArea& area, uint32_t i) {
    const uint8_t* e = entryAt(area, i);
    return e ? le32(e + 24) : 0;
}

std::string getNameFAT(const FatArea& area, uint32_t i) {
    const uint8_t* e = entryAt(area, i);
    if (!e) return {};
    const char* name = reinterpret_cast<const char*>(e + 12);
    // A name of the full 12 characters has no NUL, so the length must be bounded before the date
    // field that follows.
    return std::string(name, strnlen(name, 12));
}

// Seconds are stored in steps of two: 0x002153CA gives 10:30:20 on day 1 of month 1, 1980. Nothing
// is range-checked, so a raw 0 yields day 0 and month 0.
FatDateTime decodeFatDateTime(uint32_t v) {
    return FatDateTime{static_cast<int>((v & 0x1F) * 2),        static_cast<int>((v >> 5) & 0x3F),
                       static_cast<int>((v >> 11) & 0x1F),      static_cast<int>((v >> 16) & 0x1F),
                       static_cast<int>((v >> 21) & 0x0F),      static_cast<int>((v >> 25) + 1980)};
}

namespace zor {

// dest must hold the item's exact length, not whole sectors. Length and start are copied under the
// lock, which is released before the transfer.
StoreResult CardStore::readItem(LinkSession& link, int32_t c, uint32_t i, uint8_t* dest, uint64_t capacity,
                                const std::function<bool(uint64_t bytesInDest)>& arrived) {
    if (data_.secTabValid != 1) return StoreResult::Unavailable;
    if (c < 0 || c >= FAT_AREA_COUNT) return StoreResult::NoSuchArea;
    uint32_t len, start;
    {
        std::shared_lock<std::shared_mutex> lk(mu_);
        len = getLenFAT(data_.fatArea[c], i);
        start = getSectFAT(data_.fatArea[c], i);
    }
    // Rounds up to whole sectors: 1000 bytes need 2, 0 bytes need none.
    uint64_t n = (static_cast<uint64_t>(len) + SECTOR_SIZE - 1) / SECTOR_SIZE;
    if (capacity < len) return StoreResult::Refused;
    // start counts from the beginning of the area's data: with 100 data sectors, a start of 98 and
    // 3 sectors make 101 and fail.
    if (static_cast<uint64_t>(start) + n > secTabField(c, DESC_DATA_SECT_CNT)) return StoreResult::ReadFailed;
    if (n == 0) return StoreResult::Ok;
    uint64_t first = static_cast<uint64_t>(secTabField(c, DESC_DATA_SECT)) + start;
    if (first > 0xFFFFFFFFull) return StoreResult::ReadFailed;  // beyond what a sector number can name
    // The link delivers whole sectors, so they land here first; the padding of the last one never
    // reaches dest.
    std::unique_ptr<uint8_t[]> scratch(new (std::nothrow) uint8_t[n * SECTOR_SIZE]);
    if (!scratch) return StoreResult::ReadFailed;
    auto ctx = std::make_unique<LinkExchange>();
    initLinkCtx(*ctx);
    // With an observer, each reply's bytes go to dest as they come.
    uint64_t copied = 0;
    std::function<bool(uint32_t)> afterChunk;
    if (arrived)
        afterChunk = [&](uint32_t sectors) {
            // sectors is the total so far, not the size of this reply. For 1000 bytes, 1 gives 512
            // to copy, then 2 gives 1000 and the remaining 488 are copied.
            const uint64_t have = std::min<uint64_t>(len, uint64_t{sectors} * SECTOR_SIZE);
            std::memcpy(dest + copied, scratch.get() + copied, have - copied);
            copied = have;
            return arrived(have);
        };
    LinkResult r = link.readSectorsTest(*ctx, static_cast<uint32_t>(first), static_cast<uint32_t>(n), scratch.get(),
                                        afterChunk);
    // Without an observer this copies the whole item, so a failed read leaves dest untouched; with
    // one, dest keeps the part already reported.
    if (r == LinkResult::Ok && copied < len) std::memcpy(dest + copied, scratch.get() + copied, len - copied);
    return fromLink(r);
}

}  // namespace zor
