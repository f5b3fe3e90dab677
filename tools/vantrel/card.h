// SPDX-License-Identifier: GPL-3.0-or-later
// The unit's SD card as the simulator serves it, and the builder that lays a
// card out from its content.
//
// What the unit answers about its card:
//   - the information block: a 16-character text, then groups of a letter
//     and a 16-bit little-endian value;
//   - sector table 1: a 32-bit version, then five 20-byte area descriptors
//     (first sector of FAT copy 1, of FAT copy 2, sectors per FAT copy, first
//     data sector, data sectors; all 32-bit little-endian), 104 bytes;
//   - sector table 2: one byte per area naming the current FAT copy (1 or 2),
//     then reserved zero bytes;
//   - the card's 512-byte sectors.
//
// Five areas, one per record category: 0 Mx, 1 Profile, 2 Sound, 3 Config,
// 4 Telemetry. Each has two FAT copies of the same size and a data region.
// The current copy holds the area's catalogue; the other, stale copy holds
// an older state (an entry fewer, an old name, a deleted item), so reading
// the wrong copy shows.
//   - Catalogue areas (1 to 4): 32-byte entries, 16 per sector: flags
//     (bit 15 = in use; the first entry without it ends the catalogue),
//     2 reserved bytes, start sector (counted from the area's first data
//     sector), length in bytes, 12-byte NUL-padded name, MS-DOS date and
//     time (time in the low 16 bits), 4 reserved bytes. Items begin on a
//     sector boundary.
//   - The Mx area: 4-byte entries (id2 then id1, each 16-bit little-endian),
//     entry k describing MxBlock sector k, the data region's sector k; the
//     current copy ends with an empty FF FF 00 00 entry. Each MxBlock sector
//     holds 25 parameter records of 20 bytes: parameter number + 1 (0 or 255
//     = empty), lengths (label length << 3 | unit length), then the label
//     and the unit without terminators; bytes 500 to 511 are zero.
//
// Card file (vantrel-sim --write-card / --card), all numbers little-endian:
//   "VTRLCARD"          8 bytes, magic
//   version             u32, 1
//   sector count        u32, the card's size in sectors
//   info block          u16 length + bytes
//   sector table 1      u16 length + bytes
//   sector table 2      u16 length + bytes
//   extent count        u32
//   per extent          u32 first sector, u32 sector count, count * 512 bytes
// Sectors in no extent read as zero. Extents lie within the card and do not
// overlap; a file that breaks a rule or ends early is refused whole.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace vantrel {

constexpr uint32_t CARD_SECTOR_SIZE = 512;
constexpr int AREA_COUNT = 5;
constexpr int AREA_MX = 0;
constexpr int AREA_PROFILE = 1;
constexpr int AREA_SOUND = 2;
constexpr int AREA_CONFIG = 3;
constexpr int AREA_TELEMETRY = 4;
constexpr uint32_t CATALOGUE_ENTRY_SIZE = 32;
constexpr uint32_t MX_ENTRY_SIZE = 4;
constexpr uint32_t MX_RECORD_SIZE = 20;
constexpr uint32_t MX_RECORDS_PER_SECTOR = 25;
constexpr uint16_t ENTRY_IN_USE = 0x8000;

// What the unit serves.
struct CardImage {
    std::vector<uint8_t> infoBlock;
    std::vector<uint8_t> secTab1;
    std::vector<uint8_t> secTab2;
    std::vector<uint8_t> sectors;  // sectorCount() * 512 bytes

    uint32_t sectorCount() const { return static_cast<uint32_t>(sectors.size() / CARD_SECTOR_SIZE); }
    // Sector s (512 bytes), or nullptr beyond the card.
    const uint8_t* sector(uint32_t s) const;
};

struct AreaDescriptor {
    uint32_t fatSect1 = 0, fatSect2 = 0, fatSectCnt = 0, dataSect = 0, dataSectCnt = 0;
};

// One record of a catalogue area.
struct CatalogueEntry {
    uint16_t flags = ENTRY_IN_USE;
    uint32_t startSect = 0;  // set by layOutCard (from the area's first data sector)
    std::string name;        // up to 12 characters
    uint32_t dateTime = 0;   // MS-DOS date (high 16 bits) and time (low 16 bits)
    std::vector<uint8_t> bytes;
    // In a stale copy: the index of the current entry whose item this entry
    // shares (same start, length, name and date); -1 for an item of its own.
    int sameAs = -1;
    uint32_t length() const { return static_cast<uint32_t>(bytes.size()); }
};

struct MxParameter {
    uint8_t number;  // 0 = the device's heading
    std::string label;
    std::string unit;
};

struct MxDevice {
    uint16_t id1 = 0, id2 = 0;
    std::vector<MxParameter> params;  // at most 25 (one MxBlock sector)
};

struct AreaContent {
    uint8_t activeFat = 1;       // 1 or 2: the current FAT copy
    uint32_t fatSectCnt = 1;     // sectors per FAT copy
    uint32_t dataSectCnt = 0;    // 0: what the items need plus a little room
    std::vector<CatalogueEntry> current, stale;  // catalogue areas
    std::vector<MxDevice> devices;               // the Mx area: current copy
    // The Mx area's stale copy: the ID pairs it lists (sector k of the
    // MxBlock for entry k, as in the current copy).
    std::vector<std::pair<uint16_t, uint16_t>> staleDevices;
    AreaDescriptor where;  // set by layOutCard
};

struct CardContent {
    std::vector<uint8_t> infoBlock;
    uint32_t secTabVersion = 0;
    uint32_t secTab2Length = 8;
    uint32_t firstSector = 64;  // where the first area begins; the sectors before it are zero
    std::array<AreaContent, AREA_COUNT> areas;
};

// Encoders of the card's structures.
uint32_t dosDateTime(int year, int month, int day, int hour, int minute, int second);
void encodeCatalogueEntry(const CatalogueEntry& e, uint8_t out[CATALOGUE_ENTRY_SIZE]);
void encodeMxEntry(uint16_t id1, uint16_t id2, uint8_t out[MX_ENTRY_SIZE]);
void encodeMxRecord(const MxParameter& p, uint8_t out[MX_RECORD_SIZE]);
std::vector<uint8_t> encodeSecTab1(uint32_t version, const std::array<AreaDescriptor, AREA_COUNT>& areas);
std::vector<uint8_t> encodeSecTab2(const std::array<AreaContent, AREA_COUNT>& areas, uint32_t length);
// The information block: the text (cut or padded with NULs to 16 bytes) and
// the letter groups.
std::vector<uint8_t> encodeInfoBlock(const std::string& text, const std::vector<std::pair<char, uint16_t>>& groups);

// Places the areas one after the other from content.firstSector (FAT copy 1,
// FAT copy 2, data region), each item on its own sectors, fills in the
// descriptors and start sectors, and writes every structure into the image.
// False (with why) when an area's items or catalogue do not fit its size.
bool layOutCard(CardContent& content, CardImage& image, std::string& why);

// Card files (through platform::files()).
bool writeCardFile(const CardImage& image, const std::string& path, std::string& why);
bool readCardFile(const std::string& path, CardImage& image, std::string& why);
// The same format in memory.
std::vector<uint8_t> serializeCard(const CardImage& image);
bool parseCard(const uint8_t* bytes, size_t size, CardImage& image, std::string& why);

// The demo card: what a newcomer sees. Built once on first use and kept.
struct DemoCard {
    CardContent content;
    CardImage image;
};
const DemoCard& demoCard();
DemoCard buildDemoCard();

}  // namespace vantrel
