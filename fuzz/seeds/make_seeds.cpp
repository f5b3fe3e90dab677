// SPDX-License-Identifier: GPL-3.0-or-later
// Writes the seed corpora of the fuzz targets (fuzz/corpus/<target>/): small
// well-formed inputs of each target's layout, made with the simulator's own
// encoders, and a few damaged ones. Run it again after a target's layout
// changes:  build/fuzz/fuzz-make-seeds fuzz/corpus
#include "link/link_frame.h"
#include "link/transactions.h"
#include "vantrel/card.h"
#include "vantrel/live_stream.h"
#include "vantrel/telemetry_encoder.h"
#include "vantrel/unit.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
// Set once by main from its argument before a seed is made; put() joins target and file name onto
// it.
std::filesystem::path root;
int written = 0;

// One seed per file. An existing file of that name is emptied first, so a second run replaces it,
// but seeds saved earlier under other names stay in the folder.
void put(const std::string& target, const std::string& name, const Bytes& b) {
    std::filesystem::create_directories(root / target);
    std::ofstream f(root / target / name, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    ++written;
}
void putText(const std::string& target, const std::string& name, const std::string& s) {
    put(target, name, Bytes(s.begin(), s.end()));
}

// Keeps only the low 8 bits of v, so a caller storing a count or length in one byte must hold it
// to 255.
void add8(Bytes& b, uint32_t v) { b.push_back(static_cast<uint8_t>(v)); }
// Low byte first: 0x0214 is appended as 14 02. add32 builds on this order, so 8 becomes 08 00 00
// 00.
void add16(Bytes& b, uint32_t v) {
    add8(b, v);
    add8(b, v >> 8);
}
void add32(Bytes& b, uint32_t v) {
    add16(b, v);
    add16(b, v >> 16);
}
void addAll(Bytes& b, const Bytes& more) { b.insert(b.end(), more.begin(), more.end()); }
Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Bytes that depend on n and seed alone, so each run writes the same corpus. The shift keeps the
// pattern from repeating after 256 bytes: with seed 1, byte 0 is 13, but byte 256 is 13 ^ 8 = 5.
Bytes pattern(size_t n, uint32_t seed) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>((i * 7 + seed * 13) ^ (i >> 5));
    return b;
}

// ---- a small card ----

vantrel::CatalogueEntry item(const std::string& name, uint32_t dateTime, Bytes bytes, uint16_t flags = 0x8000) {
    vantrel::CatalogueEntry e;
    e.flags = flags;
    e.name = name;
    e.dateTime = dateTime;
    e.bytes = std::move(bytes);
    return e;
}

// The one card behind the card_update and link_frames seeds. It gives sizes and contents only; the
// place of each area (`where`) is not set here and is read after layOutCard has run.
vantrel::CardContent smallContent() {
    using namespace vantrel;
    CardContent c;
    c.infoBlock = encodeInfoBlock("Vantrel VT-2 SD", {{'V', 0x0214}, {'H', 3}, {'C', 0x0F00}});
    c.secTabVersion = 0x00010002;
    c.firstSector = 8;
    AreaContent& mx = c.areas[AREA_MX];
    mx.activeFat = 2;
    mx.dataSectCnt = 3;
    MxDevice battery{42001, 17, {{0, "Battery", ""}, {1, "Voltage", "V"}, {2, "Current", "A"}}};
    MxDevice gps{43010, 3, {{0, "GPS", ""}, {1, "Latitude", ""}, {2, "Speed", "km/h"}, {3, "Altitude", "m"}}};
    mx.devices = {battery, gps};
    // The same device as the current battery entry, so the card holds a stale record beside a live
    // one for one pair of ids.
    mx.staleDevices = {{42001, 17}};
    AreaContent& prof = c.areas[AREA_PROFILE];
    prof.dataSectCnt = 2;
    prof.current = {item("ASW28_4M", dosDateTime(2018, 4, 21, 9, 12, 40), pattern(300, 1))};
    AreaContent& snd = c.areas[AREA_SOUND];
    snd.activeFat = 2;
    snd.dataSectCnt = 7;
    // Two lengths around the sector size: 700 bytes end inside a second 512-byte sector, while
    // 1536 fill exactly three. LOW_BATTERY1 also has 12 characters, the full width of the name
    // field that cardSeeds overwrites.
    snd.current = {item("BEEP", dosDateTime(2017, 11, 3, 19, 30, 12), pattern(700, 2)),
                   item("LOW_BATTERY1", dosDateTime(2019, 2, 17, 13, 25, 26), pattern(1536, 3))};
    snd.stale = {item("OLD_BEEP", dosDateTime(2016, 8, 1, 12, 0, 0), pattern(200, 4))};
    AreaContent& cfg = c.areas[AREA_CONFIG];
    cfg.dataSectCnt = 2;
    cfg.current = {item("SYSTEM.CFG", dosDateTime(2019, 5, 11, 8, 0, 0), text("language=2\r\nvolume=8\r\n"))};
    AreaContent& tel = c.areas[AREA_TELEMETRY];
    Bytes flight;
    vantrel::appendItemFrame(flight, vantrel::ITEM_START, 1, vantrel::SRC_RF_TELEMETRY,
                             vantrel::MessageBuilder::data(42001, 17).number(1, 2, 126, 1).build(), 1000);
    tel.dataSectCnt = 2;
    // One item with a single recorded frame, and one with no bytes and a zero date, for the empty
    // case.
    tel.current = {item("FLIGHT_0001", dosDateTime(2019, 6, 1, 10, 0, 0), flight), item("EMPTY", 0, {})};
    return c;
}

// The card in the card_update layout: size, information block, tables,
// flags, write budget, then the non-zero sectors as extents.
Bytes cardInput(const vantrel::CardImage& img, uint8_t flags, uint16_t budget) {
    Bytes b;
    // The count is stored less 16 in one byte, so a card of 40 sectors gives 24. cardSeeds refuses
    // cards above 16 + 63 sectors, which keeps this at 63 or less.
    add8(b, img.sectorCount() - 16);
    add8(b, static_cast<uint32_t>(img.infoBlock.size()));
    addAll(b, img.infoBlock);
    // This length takes two bytes where its neighbours take one: the overlong table seed has 580
    // bytes, stored as 44 02.
    add16(b, static_cast<uint32_t>(img.secTab1.size()));
    addAll(b, img.secTab1);
    add8(b, static_cast<uint32_t>(img.secTab2.size()));
    addAll(b, img.secTab2);
    add8(b, flags);
    add16(b, budget);
    // Each extent is a start sector, a count and the sectors' bytes. There is no extent count and
    // no end mark; the list simply runs to the end of the input.
    for (uint32_t s = 0; s < img.sectorCount();) {
        const uint8_t* p = img.sector(s);
        bool zero = std::all_of(p, p + 512, [](uint8_t x) { return x == 0; });
        if (zero) {
            ++s;
            continue;
        }
        uint32_t n = 1;
        // An extent holds at most 7 sectors and stops before a zero sector or the card's end. Ten
        // used sectors from sector 8 on become two extents: 8 with 7 sectors, then 15 with 3.
        while (n < 7 && s + n < img.sectorCount()) {
            const uint8_t* q = img.sector(s + n);
            if (std::all_of(q, q + 512, [](uint8_t x) { return x == 0; })) break;
            ++n;
        }
        add16(b, s);
        add8(b, n);
        // Copies the whole run from its first sector's pointer, which relies on the card's sectors
        // lying one after another in memory.
        b.insert(b.end(), p, p + 512 * n);
        s += n;
    }
    return b;
}

// Lays out the card once, then makes each damaged card from a fresh copy of img, so a seed carries
// its own damage only. The link_frames replies further down are cut from the undamaged img.
void cardSeeds() {
    vantrel::CardContent c = smallContent();
    vantrel::CardImage img;
    std::string why;
    if (!vantrel::layOutCard(c, img, why) || img.sectorCount() > 16 + 63) {
        fprintf(stderr, "small card: %s (%u sectors)\n", why.c_str(), img.sectorCount());
        exit(1);
    }
    put("card_update", "small_card", cardInput(img, 0, 0));
    put("card_update", "small_card_twice_save_wav", cardInput(img, 1 | 2, 0));
    // Only this seed, the one with flag 4, gives a write budget; the two above pass 0.
    put("card_update", "small_card_disk_fills", cardInput(img, 2 | 4, 600));

    vantrel::CardImage shortTab = img;
    shortTab.secTab1.resize(24);  // area 0 alone
    put("card_update", "short_sector_table", cardInput(shortTab, 0, 0));

    vantrel::CardImage longTab = img;
    longTab.secTab1.resize(580, 0xEE);  // longer than the tool takes
    put("card_update", "overlong_sector_table", cardInput(longTab, 0, 0));

    vantrel::CardImage noCopy = img;
    // The catalogue copies are numbered 1 and 2, so 3 selects neither.
    noCopy.secTab2[2] = 3;  // no current copy of the Sound area
    put("card_update", "no_current_copy", cardInput(noCopy, 0, 0));

    // Damaged catalogue fields: a 12-character name without terminator, a
    // length past the data region, a start sector far out.
    vantrel::CardImage damaged = img;
    const vantrel::AreaDescriptor& snd = c.areas[vantrel::AREA_SOUND].where;
    // The damage has to go into the copy in use. smallContent makes copy 2 active for Sound, so
    // fatSect2 is taken here; a change to the other copy would leave the current catalogue whole.
    uint32_t fat = c.areas[vantrel::AREA_SOUND].activeFat == 1 ? snd.fatSect1 : snd.fatSect2;
    uint8_t* e = damaged.sectors.data() + static_cast<size_t>(fat) * 512;
    memcpy(e + 12, "ABCDEFGHIJKL", 12);
    // Entries are 32 bytes apart and the field is low byte first: FF FF 01 reads as 131071, far
    // beyond the 7 * 512 = 3584 bytes smallContent gives the Sound data.
    e[8 + 32] = 0xFF, e[9 + 32] = 0xFF, e[10 + 32] = 0x01;  // entry 1: 130 KiB
    put("card_update", "damaged_catalogue", cardInput(damaged, 2, 0));

    // An MxBlock record whose lengths reach past its 20 bytes.
    vantrel::CardImage mxBad = img;
    uint8_t* rec = mxBad.sectors.data() + static_cast<size_t>(c.areas[0].where.dataSect) * 512;
    rec[1] = 0xFF;
    put("card_update", "mx_record_too_long", cardInput(mxBad, 0, 0));

    // ---- link_frames: the same card's replies ----
    auto reply = [](uint8_t flags, const Bytes& payload) {
        // A reply is a flags byte, a two-byte payload length and the payload. Replies follow one
        // another behind the head, so a seed can script a bad answer first and a good one after
        // it.
        Bytes b;
        add8(b, flags);
        add16(b, static_cast<uint32_t>(payload.size()));
        addAll(b, payload);
        return b;
    };
    auto head = [](uint8_t op, uint32_t first, uint8_t count) {
        Bytes b;
        add8(b, op);
        add32(b, first);
        add8(b, count);
        return b;
    };
    Bytes info = {CMD_INFO_BLOCK};
    addAll(info, img.infoBlock);
    Bytes s = head(0, 0, 0);
    addAll(s, reply(0, info));
    put("link_frames", "info_block", s);
    s = head(4, 0, 0);
    addAll(s, reply(1, info));
    addAll(s, reply(0, info));
    put("link_frames", "info_block_wrong_seq_then_good", s);
    // The number t serves twice: as the operation in the head and as the table number in the reply
    // payload. The two must agree for the reply to answer what was asked.
    for (int t = 1; t <= 2; ++t) {
        const Bytes& table = t == 1 ? img.secTab1 : img.secTab2;
        Bytes p = {CMD_BLOCKS, static_cast<uint8_t>(t)};
        add16(p, static_cast<uint32_t>(table.size()));
        addAll(p, table);
        s = head(static_cast<uint8_t>(t), 0, 0);
        addAll(s, reply(2, p));
        put("link_frames", "sector_table_" + std::to_string(t), s);
    }
    // The reply names first sector 8 and count 3, so it must carry exactly 3 * 512 = 1536 bytes.
    // The head stores the count less one, hence its 2. Change the start or the count in all of
    // these places together.
    Bytes sectors = {CMD_BLOCKS, BLK_READ_SECTORS};
    add32(sectors, 8);
    add16(sectors, 3);
    add16(sectors, 3);
    sectors.insert(sectors.end(), img.sectors.begin() + 8 * 512, img.sectors.begin() + 11 * 512);
    s = head(3, 8, 2);  // three sectors asked
    addAll(s, reply(4, sectors));
    addAll(s, reply(0, sectors));
    put("link_frames", "sectors_cut_then_good", s);
    // A raw stream: noise, a reply frame, a request frame, a type-1 frame.
    Bytes stream = {0x00, 0x55, 0xAA};
    addAll(stream, vantrel::Unit::replyFrame(1, info));
    Bytes type1 = {FRAME_START_RX, 1, 8, 2, 0x41, 0x42};
    // Taken over the whole frame so far, start byte included, and before add16 lengthens the
    // vector it is computed from.
    uint16_t crc = crc16(type1.data(), type1.size());
    add16(type1, crc);
    addAll(stream, type1);
    put("link_frames", "frame_stream", stream);
}

// ---- telemetry messages ----

void decoderSeeds() {
    using vantrel::MessageBuilder;
    // lineByte must match bit 0 of flags. The target goes by that bit alone, so without it 0x1F
    // would be read as the message's first byte.
    auto seed = [](const std::string& name, uint8_t flags, const Bytes& msg, bool lineByte) {
        Bytes b = {flags};
        if (lineByte) b.push_back(0x1F);  // line 1, kind 15
        addAll(b, msg);
        put("telemetry_decoder", name, b);
    };
    Bytes desc = vantrel::descriptorMessage(42001, 17, 1, "Voltage", "V");
    seed("descriptor", 0, desc, false);
    seed("descriptor_line_byte", 1 | 8, desc, true);
    Bytes numbers = MessageBuilder::data(42001, 17).number(1, 1, 12, 0).number(2, 2, -1234, 2).number(3, 3, 99999, 1)
                        .number(4, 4, -5000000, 3).build();
    // The same message goes out twice: flag 16 puts its device in the table first, and the next
    // seed adds the old value form (2) and DBG.LOG (8).
    seed("numbers", 16, numbers, false);
    seed("numbers_old_form", 2 | 16 | 8, numbers, false);
    Bytes gps = MessageBuilder::data(43010, 3).gps(1, 47.3977, false).gps(2, -8.5456, true).date(3, 19, 6, 1)
                    .timeOfDay(4, 10, 0, 59).build();
    seed("gps_date_time", 2 | 4, gps, false);
    seed("gps_line_byte", 1 | 16, gps, true);
    Bytes alarm = {0x23, 0x05, 0x01, 0x02, 0x03};
    seed("alarm_line_byte", 1 | 8, alarm, true);
}

// ---- the viewer link ----

std::string envelope(uint16_t number, const std::string& line) {
    // snprintf returns the length it wanted, not the length it wrote, and n is the CRC's length.
    // The 11-character prefix leaves room for a line of up to 1088 characters.
    char head[1100];
    int n = snprintf(head, sizeof head, ">1SF%04X,T;%s", number, line.c_str());
    // The CRC runs from '>' to the end of the line; the ";$" and the four hex digits added below
    // are outside it.
    uint16_t crc = crc16(reinterpret_cast<const uint8_t*>(head), static_cast<size_t>(n));
    char out[1200];
    snprintf(out, sizeof out, "%s;$%04X", head, crc);
    return out;
}

void viewerSeeds() {
    putText("viewer_datagrams", "ack", "<1SF0001,T;OK;");
    putText("viewer_datagrams", "wait", "<1SF0000,C;WAIT;");
    // The long number joins both device ids, the second padded to five digits: 42001 and 17 give
    // 4200100017.
    putText("viewer_datagrams", "envelope_descriptor", envelope(1, "000000000;4200100017;1;Voltage;V"));
    putText("viewer_datagrams", "envelope_data", envelope(0x2A, "000012345;4200100017;1;8;1;126"));
    putText("viewer_datagrams", "host_port", "127.0.0.1:8080");

    // Seven bytes of header, then the text, with the next datagram right behind. "<1SF0001,T;OK;"
    // has 14 characters, so it takes 21 bytes.
    auto datagram = [](Bytes& b, uint8_t sender, uint16_t port, uint16_t atMs, const std::string& text) {
        add8(b, sender);
        add16(b, port);
        add16(b, atMs);
        add16(b, static_cast<uint32_t>(text.size()));
        addAll(b, Bytes(text.begin(), text.end()));
    };
    // The leading byte holds the target's flags. With bit 0 clear the datagrams are polled one by
    // one and their arrival times play no part; the seeds starting with 1 send a line and use the
    // times.
    Bytes b = {0};
    datagram(b, 0, 8080, 0, "<1SF0001,T;OK;");
    datagram(b, 1, 9000, 0, "<1SF0002,T;OK;");
    put("viewer_poll", "poll_viewer_and_foreign", b);
    b = {1};
    datagram(b, 0, 8081, 5, "<1SF0001,T;OK;");
    put("viewer_poll", "send_acknowledged", b);
    b = {1};
    datagram(b, 1, 8080, 5, "<1SF0001,T;OK;");
    datagram(b, 2, 8080, 2500, "<1SF0001,C;WAIT;");
    put("viewer_poll", "send_forged_ack_only", b);
    b = {1};
    // The viewer asks for a wait at 3 ms, an outsider's acknowledgement comes at 300 ms, and the
    // viewer's own follows at 900 ms. Only the last may end the wait.
    datagram(b, 0, 8080, 3, "<1SF0001,C;WAIT;");
    datagram(b, 1, 8080, 300, "<1SF0001,T;OK;");
    datagram(b, 0, 8080, 900, "<1SF0001,T;OK;");
    put("viewer_poll", "send_wait_then_ack", b);
}

// In a settings seed the first line names the section and key the target tries; the settings file
// proper starts on the second line.
void textSeeds() {
    putText("settings", "all_keys",
            "Orvane=UdpPort\n[Orvane]\nIpAddr=127.0.0.1\nUdpPort=8080\nProgramPath=/opt/orvane/Orvane.exe\n"
            "[Adapter]\nPort=/dev/ttyUSB0\n");
    putText("settings", "quotes_comments_duplicates",
            "orvane=ipaddr\r\n; comment\r\n[ orvane ]\r\n ipaddr = \"192.168.1.20\" \r\nIpAddr=10.0.0.1\r\n"
            "UdpPort=-12abc\r\n[Orvane]\r\nUdpPort=9\r\n");
    putText("settings", "no_section", "Adapter=Port\nPort=/dev/ttyUSB1\n[Adapter\nPort='x'\n");
    // Twenty digits exceed even a 64-bit integer, and the address has three parts instead of four.
    putText("settings", "huge_number", "Orvane=UdpPort\n[Orvane]\nUdpPort=99999999999999999999\nIpAddr=1.2.3\n");

    putText("replay_lines", "flight",
            "000000000;4200100017;1;Voltage;V\r\n000001000;4200100017;1;8;1;126\r\n"
            "000001100;4301000003;1;9;0;47397700;2;9;0;-8545600\r\n000002100;4200100017;1;8;1;125\r\n");
    // 4294967295 is the largest unsigned 32-bit value and 4294967296 the first past it, so the
    // time stamp is tried on both sides of that limit.
    putText("replay_lines", "blank_and_odd_lines",
            "\n\n   42;x\r\n-17;y\n4294967295;max\n4294967296;over\n;empty\nno time stamp\n");
    // The first line has 300 + 1 + 40 = 341 characters. The target keeps 259 of them, so the ';'
    // is cut away and only digits remain. The last line ends with the input, not with a line
    // break.
    putText("replay_lines", "long_line", std::string(300, '7') + ";" + std::string(40, 'z') + "\n1;a");
}

// ---- recorded items and the live stream ----

void itemAndStreamSeeds() {
    using vantrel::MessageBuilder;
    const Bytes data = MessageBuilder::data(42001, 17).number(1, 2, 126, 1).number(2, 3, -3400, 2).build();
    const Bytes desc = vantrel::descriptorMessage(42001, 17, 1, "Voltage", "V");
    const Bytes gps = MessageBuilder::data(43010, 3).gps(1, -33.86, false).gps(2, 151.2, true).build();
    Bytes item;
    // The frames below carry rising numbers, 1 to 8, and times 100 apart, and the descriptor comes
    // before the values it describes.
    vantrel::appendItemFrame(item, vantrel::ITEM_START, 1, vantrel::SRC_RF_TELEMETRY, desc, 1000);
    vantrel::appendItemFrame(item, vantrel::ITEM_START, 2, vantrel::SRC_RF_TELEMETRY, data, 1100);
    vantrel::appendItemFrame(item, vantrel::ITEM_START_ALT, 3, vantrel::SRC_EXT_TELEMETRY, gps, 1200);
    vantrel::appendItemFrame(item, vantrel::ITEM_START, 4, vantrel::SRC_RF_DISPLAY, text("ALT 123m\x01VARIO +1.2"), 1300);
    vantrel::appendItemFrame(item, vantrel::ITEM_START, 5, vantrel::SRC_PPM, vantrel::ppmBody({8000, 12000, 16000, 9000}), 1400);
    vantrel::appendItemFrame(item, vantrel::ITEM_START, 6, vantrel::SRC_RF_STATUS, pattern(20, 5), 1500);
    vantrel::appendItemFrame(item, vantrel::ITEM_START, 7, vantrel::SRC_VT_STATUS, pattern(9, 6), 1600);
    // The source is a plain number here, not one of the SRC_ names used for the other frames.
    vantrel::appendItemFrame(item, vantrel::ITEM_START, 8, 0x77, pattern(5, 7), 1700);
    Bytes noisy = {0x00, 0x13, 0xF0};  // noise, and a start mark with nothing behind
    noisy.insert(noisy.end(), item.begin(), item.end());
    // A braced list in a range-for needs one element type, so the flags stay int in all three
    // tuples and are narrowed to a byte inside the loop.
    for (auto [name, flags, bytes] : {std::tuple{"all_sources", 0, item}, std::tuple{"all_sources_debug_known", 1 | 4, item},
                                      std::tuple{"noise_old_form", 2, noisy}}) {
        Bytes b = {static_cast<uint8_t>(flags)};
        addAll(b, bytes);
        put("item_stream", name, b);
    }

    // The length is a single byte while all bytes are appended, so a chunk may hold 255 at most; a
    // longer one would make the reader take its tail for the next chunk.
    auto chunk = [](Bytes& b, uint8_t ctrl, const Bytes& bytes) {
        add8(b, ctrl);
        add8(b, static_cast<uint32_t>(bytes.size()));
        addAll(b, bytes);
    };
    auto line = [](uint8_t lineByte, const Bytes& msg) {
        Bytes m = {lineByte};
        addAll(m, msg);
        return m;
    };
    // Each line block starts with the line byte that matches its letter, put in front by line();
    // the 'C' block gets plain pattern bytes without one.
    Bytes blocks = vantrel::typedBlock('A', line(vantrel::LIVE_LINE_A, desc));
    addAll(blocks, vantrel::typedBlock('A', line(vantrel::LIVE_LINE_A, data)));
    addAll(blocks, vantrel::typedBlock('G', line(vantrel::LIVE_LINE_G, gps)));
    addAll(blocks, vantrel::typedBlock('C', pattern(6, 8)));
    Bytes rt;
    chunk(rt, 1, blocks);             // kind 48
    chunk(rt, 3, pattern(12, 9));     // kind 16
    chunk(rt, 5, pattern(3, 10));     // kind 21
    chunk(rt, 0, {0x3C, 0x02, 0x05});  // a frame whose length is too short
    chunk(rt, 7, {99, 1, 2, 3});      // a kind not handled
    // A control value of 0 passes the bytes as they are, so the frame around the block has to be
    // built here, unlike the chunks above that give only a kind's contents.
    chunk(rt, 0, vantrel::streamFrame(48, vantrel::typedBlock('B', line(vantrel::LIVE_LINE_B, data))));
    put("realtime_stream", "frames_of_every_kind", rt);
    Bytes bad;
    // 0x81 is the control value 1 used for these blocks above, plus the 0x80 bit.
    chunk(bad, 0x81, blocks);  // DBG.LOG on
    Bytes spoiled = vantrel::streamFrame(48, vantrel::typedBlock('A', line(vantrel::LIVE_LINE_A, data)));
    // Flips one bit after the frame was built with a matching CRC. A CRC detects any single-bit
    // change, so the frame is sure to fail the check.
    spoiled[8] ^= 0x20;  // its CRC no longer fits
    chunk(bad, 0, spoiled);
    put("realtime_stream", "spoiled_frame", bad);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s CORPUS_FOLDER\n", argv[0]);
        return 2;
    }
    root = argv[1];
    // Goes first: if the card cannot be laid out, it ends the program with status 1 before a
    // single seed is written.
    cardSeeds();
    decoderSeeds();
    viewerSeeds();
    textSeeds();
    itemAndStreamSeeds();
    printf("%d seed files written under %s\n", written, root.c_str());
    return 0;
}
