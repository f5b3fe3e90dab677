// SPDX-License-Identifier: GPL-3.0-or-later
#include "card.h"

#include "platform/files.h"

#include <algorithm>
#include <cstring>

namespace vantrel {
namespace {

// Builds card images from a description of their areas and stores them in a compact file form of
// their own. layOutCard first gives every area and item its place, then writes the tables and data
// into one zero-filled run of sectors, using the small encoders for each record. serializeCard
// keeps only the sectors that hold something, and parseCard puts them back into a zeroed image
// after checking every length and range. The two file functions wrap these with reading and
// writing. Numbers are stored with the low byte first throughout, and failures come back as false
// with the reason in why.
void put16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
void put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint32_t get16(const uint8_t* p) { return p[0] | static_cast<uint32_t>(p[1]) << 8; }
uint32_t get32(const uint8_t* p) {
    return p[0] | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}
void append16(std::vector<uint8_t>& v, uint32_t x) {
    v.push_back(static_cast<uint8_t>(x));
    v.push_back(static_cast<uint8_t>(x >> 8));
}
void append32(std::vector<uint8_t>& v, uint32_t x) {
    for (int i = 0; i < 4; ++i) v.push_back(static_cast<uint8_t>(x >> (8 * i)));
}

// Rounds up: no bytes need no sector, and one byte beyond a full sector needs another.
uint32_t sectorsFor(uint32_t bytes) { return (bytes + CARD_SECTOR_SIZE - 1) / CARD_SECTOR_SIZE; }

const char MAGIC[8] = {'V', 'T', 'R', 'L', 'C', 'A', 'R', 'D'};
constexpr uint32_t FILE_VERSION = 1;
constexpr uint32_t CARD_MAX_SECTORS = 1u << 22;  // 2 GiB: more than any card image needs here

}  // namespace

// The pointer leads into the image's own vector, so it is good only until that vector is resized
// or replaced.
const uint8_t* CardImage::sector(uint32_t s) const {
    if (s >= sectorCount()) return nullptr;
    return sectors.data() + static_cast<size_t>(s) * CARD_SECTOR_SIZE;
}

// Packs the date into the upper half and the time into the lower. 2024-03-15 14:30:20 gives 44, 3,
// 15 for 0x586F and 14, 30, 10 for 0x73CA, together 0x586F73CA. Seconds lose their odd unit, and
// years outside 1980 to 2107 wrap.
uint32_t dosDateTime(int year, int month, int day, int hour, int minute, int second) {
    uint32_t date = static_cast<uint32_t>(((year - 1980) & 0x7F) << 9 | (month & 0x0F) << 5 | (day & 0x1F));
    uint32_t time = static_cast<uint32_t>((hour & 0x1F) << 11 | (minute & 0x3F) << 5 | ((second / 2) & 0x1F));
    return date << 16 | time;
}

void encodeCatalogueEntry(const CatalogueEntry& e, uint8_t out[CATALOGUE_ENTRY_SIZE]) {
    // Clears the bytes that no field writes and pads short names with zeros. A name of 12 or more
    // bytes fills its place without a terminator.
    std::memset(out, 0, CATALOGUE_ENTRY_SIZE);
    put16(out, e.flags);
    put32(out + 4, e.startSect);
    put32(out + 8, e.length());
    std::memcpy(out + 12, e.name.data(), std::min<size_t>(e.name.size(), 12));
    put32(out + 24, e.dateTime);
}

void encodeMxEntry(uint16_t id1, uint16_t id2, uint8_t out[MX_ENTRY_SIZE]) {
    // The second id is stored first, the reverse of the parameter order.
    put16(out, id2);
    put16(out + 2, id1);
}

void encodeMxRecord(const MxParameter& p, uint8_t out[MX_RECORD_SIZE]) {
    std::memset(out, 0, MX_RECORD_SIZE);
    size_t labelLen = std::min<size_t>(p.label.size(), 31);
    size_t unitLen = std::min<size_t>(p.unit.size(), 7);
    // Label and unit share 18 bytes, and the label gives way. A label of 16 with a unit of 4 is
    // cut to 14, and the length byte becomes 14 << 3 | 4 = 116. The earlier limits of 31 and 7 are
    // what fits into its 5 and 3 bits.
    if (labelLen + unitLen > 18) labelLen = 18 - unitLen;
    // Parameter 0 is stored as 1, which sets it apart from the zeros of an unused record.
    out[0] = static_cast<uint8_t>(p.number + 1);
    out[1] = static_cast<uint8_t>(labelLen << 3 | unitLen);
    std::memcpy(out + 2, p.label.data(), labelLen);
    std::memcpy(out + 2 + labelLen, p.unit.data(), unitLen);
}

// Four bytes of version, then 20 bytes for each area in array order. The sector numbers count from
// the start of the card.
std::vector<uint8_t> encodeSecTab1(uint32_t version, const std::array<AreaDescriptor, AREA_COUNT>& areas) {
    std::vector<uint8_t> t;
    append32(t, version);
    for (const auto& a : areas) {
        append32(t, a.fatSect1);
        append32(t, a.fatSect2);
        append32(t, a.fatSectCnt);
        append32(t, a.dataSect);
        append32(t, a.dataSectCnt);
    }
    return t;
}

std::vector<uint8_t> encodeSecTab2(const std::array<AreaContent, AREA_COUNT>& areas, uint32_t length) {
    // Never shorter than one byte per area, whatever length is asked for, so the loop below stays
    // in range; the rest is zero.
    std::vector<uint8_t> t(std::max<uint32_t>(length, AREA_COUNT), 0);
    for (int a = 0; a < AREA_COUNT; ++a) t[a] = areas[a].activeFat;
    return t;
}

std::vector<uint8_t> encodeInfoBlock(const std::string& text, const std::vector<std::pair<char, uint16_t>>& groups) {
    // The text field is always 16 bytes, cut or padded with zeros, so the groups of 3 bytes begin
    // at a fixed place.
    std::vector<uint8_t> b(16, 0);
    std::memcpy(b.data(), text.data(), std::min<size_t>(text.size(), 16));
    for (const auto& [letter, value] : groups) {
        b.push_back(static_cast<uint8_t>(letter));
        append16(b, value);
    }
    return b;
}

// Also writes into content: the place of each area, the start of each entry and the copied fields
// of stale ones. After a failure these may be partly filled in, while image is untouched.
bool layOutCard(CardContent& content, CardImage& image, std::string& why) {
    uint32_t cursor = content.firstSector;
    // First pass: place every area and every item.
    for (int a = 0; a < AREA_COUNT; ++a) {
        AreaContent& A = content.areas[a];
        // Each copy of an area's FAT gets at least one sector. With the cursor at 100 and two
        // sectors per copy, the copies start at 100 and 102 and the data at 104.
        uint32_t fc = std::max<uint32_t>(A.fatSectCnt, 1);
        A.where.fatSect1 = cursor;
        A.where.fatSect2 = cursor + fc;
        A.where.fatSectCnt = fc;
        A.where.dataSect = cursor + 2 * fc;
        uint32_t needed = 0;
        const uint32_t fatBytes = fc * CARD_SECTOR_SIZE;
        if (a == AREA_MX) {
            // The extra entry is for the free mark that the second pass writes after the last
            // device; the stale copy gets no such mark.
            if ((A.devices.size() + 1) * MX_ENTRY_SIZE > fatBytes || A.staleDevices.size() * MX_ENTRY_SIZE > fatBytes) {
                why = "the Mx FAT is too small for its devices";
                return false;
            }
            // The records of a device have one data sector to themselves, so they cannot run on
            // into the next.
            for (const auto& d : A.devices)
                if (d.params.size() > MX_RECORDS_PER_SECTOR) {
                    why = "a device has more parameters than an MxBlock sector holds";
                    return false;
                }
            // Stale devices have no records written, but their sectors are still reserved.
            needed = static_cast<uint32_t>(std::max(A.devices.size(), A.staleDevices.size()));
        } else {
            if (std::max(A.current.size(), A.stale.size()) * CATALOGUE_ENTRY_SIZE > fatBytes) {
                why = "a catalogue does not fit its FAT";
                return false;
            }
            for (auto& e : A.current) {
                // Counted from the start of the area's data region, not of the card. An empty
                // entry takes no sector and shares its start with the next one.
                e.startSect = needed;
                needed += sectorsFor(e.length());
            }
            for (auto& e : A.stale) {
                if (e.sameAs >= 0) {
                    if (static_cast<size_t>(e.sameAs) >= A.current.size()) {
                        why = "a stale entry names a current entry that does not exist";
                        return false;
                    }
                    // Shares the sectors of the current entry, so needed does not grow. This works
                    // only after the loop above has given the current entries their starts.
                    const CatalogueEntry& c = A.current[static_cast<size_t>(e.sameAs)];
                    e.flags = c.flags;
                    e.startSect = c.startSect;
                    e.name = c.name;
                    e.dateTime = c.dateTime;
                    e.bytes = c.bytes;
                } else {
                    e.startSect = needed;
                    needed += sectorsFor(e.length());
                }
            }
        }
        // A region without a given size gets 16 spare sectors beyond what its items need.
        A.where.dataSectCnt = A.dataSectCnt ? A.dataSectCnt : needed + 16;
        if (needed > A.where.dataSectCnt) {
            why = "the items of an area do not fit its data region";
            return false;
        }
        cursor = A.where.dataSect + A.where.dataSectCnt;
    }
    // Checked before the image is allocated, so an oversized layout does not ask for the memory
    // first.
    if (cursor > CARD_MAX_SECTORS) {
        why = "the card is too large";
        return false;
    }

    // Second pass: write the structures.
    image.sectors.assign(static_cast<size_t>(cursor) * CARD_SECTOR_SIZE, 0);
    auto at = [&image](uint32_t sector) { return image.sectors.data() + static_cast<size_t>(sector) * CARD_SECTOR_SIZE; };
    std::array<AreaDescriptor, AREA_COUNT> where;
    for (int a = 0; a < AREA_COUNT; ++a) {
        AreaContent& A = content.areas[a];
        where[a] = A.where;
        // The current catalogue goes to the active copy, the stale one to the
        // other (copy 2 when the area names neither).
        uint8_t* currentFat = at(A.activeFat == 2 ? A.where.fatSect2 : A.where.fatSect1);
        uint8_t* staleFat = at(A.activeFat == 2 ? A.where.fatSect1 : A.where.fatSect2);
        uint8_t* data = at(A.where.dataSect);
        if (a == AREA_MX) {
            for (size_t k = 0; k < A.devices.size(); ++k) {
                // The position ties the two together: the device at entry k has its records in
                // data sector k, with no pointer stored.
                encodeMxEntry(A.devices[k].id1, A.devices[k].id2, currentFat + k * MX_ENTRY_SIZE);
                for (size_t r = 0; r < A.devices[k].params.size(); ++r)
                    encodeMxRecord(A.devices[k].params[r], data + k * CARD_SECTOR_SIZE + r * MX_RECORD_SIZE);
            }
            // The unit marks the free entry after the last device as FF FF 00 00.
            encodeMxEntry(0x0000, 0xFFFF, currentFat + A.devices.size() * MX_ENTRY_SIZE);
            for (size_t k = 0; k < A.staleDevices.size(); ++k)
                encodeMxEntry(A.staleDevices[k].first, A.staleDevices[k].second, staleFat + k * MX_ENTRY_SIZE);
            continue;
        }
        for (size_t i = 0; i < A.current.size(); ++i) {
            const CatalogueEntry& e = A.current[i];
            encodeCatalogueEntry(e, currentFat + i * CATALOGUE_ENTRY_SIZE);
            // An empty entry may start just past the end of the region, and its bytes may have no
            // storage, so nothing is copied for it.
            if (e.length()) std::memcpy(data + static_cast<size_t>(e.startSect) * CARD_SECTOR_SIZE, e.bytes.data(), e.length());
        }
        for (size_t i = 0; i < A.stale.size(); ++i) {
            const CatalogueEntry& e = A.stale[i];
            encodeCatalogueEntry(e, staleFat + i * CATALOGUE_ENTRY_SIZE);
            // An entry with sameAs has its bytes in place already, from the loop over the current
            // ones.
            if (e.sameAs < 0 && e.length())
                std::memcpy(data + static_cast<size_t>(e.startSect) * CARD_SECTOR_SIZE, e.bytes.data(), e.length());
        }
    }
    image.infoBlock = content.infoBlock;
    image.secTab1 = encodeSecTab1(content.secTabVersion, where);
    // Stores activeFat as given. A value other than 2 puts the current catalogue in copy 1 but is
    // not rewritten here.
    image.secTab2 = encodeSecTab2(content.areas, content.secTab2Length);
    return true;
}

std::vector<uint8_t> serializeCard(const CardImage& image) {
    std::vector<uint8_t> out(MAGIC, MAGIC + 8);
    append32(out, FILE_VERSION);
    append32(out, image.sectorCount());
    for (const auto* part : {&image.infoBlock, &image.secTab1, &image.secTab2}) {
        // The length is stored in 16 bits, so a longer part is cut at 65535 bytes to keep length
        // and content in step.
        size_t n = std::min<size_t>(part->size(), 0xFFFF);
        append16(out, static_cast<uint32_t>(n));
        out.insert(out.end(), part->begin(), part->begin() + static_cast<long>(n));
    }
    // Extents: runs of sectors that are not all zero.
    std::vector<std::pair<uint32_t, uint32_t>> extents;
    static const uint8_t zero[CARD_SECTOR_SIZE] = {};
    for (uint32_t s = 0; s < image.sectorCount(); ++s) {
        if (std::memcmp(image.sector(s), zero, CARD_SECTOR_SIZE) == 0) continue;
        // A sector right after the last run extends it: sectors 3, 4, 5 and 9 give the runs (3, 3)
        // and (9, 1).
        if (!extents.empty() && extents.back().first + extents.back().second == s)
            ++extents.back().second;
        else
            extents.emplace_back(s, 1);
    }
    append32(out, static_cast<uint32_t>(extents.size()));
    for (const auto& [first, count] : extents) {
        append32(out, first);
        append32(out, count);
        out.insert(out.end(), image.sector(first), image.sector(first) + static_cast<size_t>(count) * CARD_SECTOR_SIZE);
    }
    return out;
}

// Fills a local image and hands it over only at the end, so the caller's image keeps its old
// content when the file is refused.
bool parseCard(const uint8_t* bytes, size_t size, CardImage& image, std::string& why) {
    size_t pos = 0;
    auto need = [&](size_t n) {
        // pos moves only over bytes that were checked, so the subtraction cannot go below zero,
        // and a huge n cannot overflow as pos + n might.
        if (size - pos < n) {
            why = "the card file ends early";
            return false;
        }
        return true;
    };
    if (!need(16)) return false;
    if (std::memcmp(bytes, MAGIC, 8) != 0) {
        why = "not a card file (no VTRLCARD mark)";
        return false;
    }
    if (get32(bytes + 8) != FILE_VERSION) {
        why = "unknown card file version";
        return false;
    }
    uint32_t count = get32(bytes + 12);
    // Limits the allocation below, whose size comes from the file.
    if (count > CARD_MAX_SECTORS) {
        why = "the card is too large";
        return false;
    }
    pos = 16;
    CardImage img;
    for (auto* part : {&img.infoBlock, &img.secTab1, &img.secTab2}) {
        if (!need(2)) return false;
        uint32_t n = get16(bytes + pos);
        pos += 2;
        if (!need(n)) return false;
        part->assign(bytes + pos, bytes + pos + n);
        pos += n;
    }
    if (!need(4)) return false;
    uint32_t extents = get32(bytes + pos);
    pos += 4;
    img.sectors.assign(static_cast<size_t>(count) * CARD_SECTOR_SIZE, 0);
    std::vector<bool> used(count, false);
    for (uint32_t e = 0; e < extents; ++e) {
        if (!need(8)) return false;
        uint32_t first = get32(bytes + pos);
        uint32_t n = get32(bytes + pos + 4);
        pos += 8;
        // Written without first + n, which could wrap. In a card of 10 sectors, first 8 with n 3
        // fails because 3 > 2. An extent of no sectors is accepted.
        if (first > count || n > count - first) {
            why = "an extent lies outside the card";
            return false;
        }
        if (!need(static_cast<size_t>(n) * CARD_SECTOR_SIZE)) return false;
        for (uint32_t s = first; s < first + n; ++s) {
            // Extents may come in any order, but each sector may be given only once; those not
            // given stay zero.
            if (used[s]) {
                why = "two extents overlap";
                return false;
            }
            used[s] = true;
        }
        std::memcpy(img.sectors.data() + static_cast<size_t>(first) * CARD_SECTOR_SIZE, bytes + pos,
                    static_cast<size_t>(n) * CARD_SECTOR_SIZE);
        pos += static_cast<size_t>(n) * CARD_SECTOR_SIZE;
    }
    if (pos != size) {
        why = "unexpected bytes after the last extent";
        return false;
    }
    image = std::move(img);
    return true;
}

bool writeCardFile(const CardImage& image, const std::string& path, std::string& why) {
    std::vector<uint8_t> bytes = serializeCard(image);
    auto f = platform::files().create(path);
    if (!f) {
        why = path + ": cannot be created";
        return false;
    }
    // A short write counts as a failure, and the sync lets errors that show up only when the data
    // is flushed be reported as well.
    if (f->write(bytes.data(), bytes.size()) != static_cast<long>(bytes.size()) || !f->sync()) {
        why = path + ": write failed";
        return false;
    }
    return true;
}

bool readCardFile(const std::string& path, CardImage& image, std::string& why) {
    int64_t size = platform::files().size(path);
    auto f = platform::files().openRead(path);
    if (!f || size < 0) {
        why = path + ": cannot be opened";
        return false;
    }
    // Refused before a buffer of that size is allocated.
    if (size > (int64_t{1} << 32)) {
        why = path + ": too large for a card file";
        return false;
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    size_t got = 0;
    while (got < bytes.size()) {
        long n = f->read(bytes.data() + got, bytes.size() - got);
        // A read may bring less than was asked for, so the loop goes on until the size is reached.
        // A file that has become shorter in the meantime ends the loop early and is reported
        // below.
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    if (got != bytes.size()) {
        why = path + ": read failed";
        return false;
    }
    if (!parseCard(bytes.data(), bytes.size(), image, why)) {
        // parseCard knows only bytes, so the path is put in front of its reason here.
        why = path + ": " + why;
        return false;
    }
    return true;
}

}  // namespace vantrel
