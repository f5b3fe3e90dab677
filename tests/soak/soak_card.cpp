// SPDX-License-Identifier: GPL-3.0-or-later
// Cards with damaged fields, served by the simulated unit on the virtual
// clock with a failure mode at a rate from 1% to 30%: the demo card with a
// few of its fields spoilt at random (sector table fields and lengths,
// current-copy selectors, catalogue entries' flags, starts, lengths and
// names, Mx entries and records, the information block's length). Each run
// is a full update and the download of every Sound item (and a read of the
// small items of the other catalogues); every outcome is checked against the
// damaged card itself.
#include "soak_support.h"

#include "jobs/job_runner.h"
#include "platform/event_loop.h"
#include "platform/memory_files.h"
#include "platform/test_prompter.h"
#include "platform/virtual_clock.h"
#include "jobs/jobs.h"
#include "store/download.h"
#include "vantrel/in_process.h"

#include <cstdio>
#include <cstring>
#include <random>

namespace soak {
namespace {

// Spoils a copy of the demo card at random, runs an update and item reads against it over a faulty
// link, and reports results that the spoilt copy does not bear out. damage() changes the copy and
// returns words naming the changes, which become part of the run's name in its problem reports.
// cardSoak() installs one clock, file system, prompter and window for all runs, but builds the
// link, context and timed driver anew for each. One generator supplies the choices in sequence, so
// an added or dropped draw changes what a given seed produces from there on.
constexpr uint32_t SMALL_ITEM = 64 * 1024;

// Stores x low byte first, so 0x01020304 becomes 04 03 02 01, and does nothing when the four bytes
// do not fit. An earlier round of damage() may have cut the table short, which puts a field of the
// demo card past the end.
void put32(std::vector<uint8_t>& v, size_t at, uint32_t x) {
    if (v.size() < at + 4) return;
    for (int i = 0; i < 4; ++i) v[at + i] = static_cast<uint8_t>(x >> (8 * i));
}
// Gives 0 for a field past the end, so spoil() still makes its draws and put32() then drops the
// result. The last byte is widened before the shift because 128 or more shifted by 24 does not fit
// an int.
uint32_t get32(const std::vector<uint8_t>& v, size_t at) {
    if (v.size() < at + 4) return 0;
    return v[at] | v[at + 1] << 8 | v[at + 2] << 16 | static_cast<uint32_t>(v[at + 3]) << 24;
}

// A value near the old one, zero, all ones or anything.
uint32_t spoil(uint32_t old, std::mt19937_64& rng) {
    // Unsigned arithmetic wraps, so values at an edge jump to the other one: 0 less 1 is
    // 0xFFFFFFFF, and 0xFFFFFFFF plus 1 is 0. A field that is already 0 stays unchanged in the
    // third case.
    switch (rng() % 5) {
    case 0: return old + 1 + static_cast<uint32_t>(rng() % 4);
    case 1: return old - 1 - static_cast<uint32_t>(rng() % 4);
    case 2: return 0;
    case 3: return 0xFFFFFFFFu - static_cast<uint32_t>(rng() % 3);
    default: return static_cast<uint32_t>(rng());
    }
}

// Applies one to four changes and returns a word for each, with a leading space. Areas are located
// through the demo card's content, not through the tables of card, so a table spoilt in one round
// does not misplace the next change. Two rounds may hit the same field.
std::string damage(vantrel::CardImage& card, std::mt19937_64& rng) {
    const vantrel::CardContent& content = vantrel::demoCard().content;
    std::string what;
    int count = 1 + static_cast<int>(rng() % 4);
    for (int k = 0; k < count; ++k) {
        int area = static_cast<int>(rng() % vantrel::AREA_COUNT);
        const vantrel::AreaContent& ac = content.areas[static_cast<size_t>(area)];
        // Entries are changed in the catalogue copy that the demo card has as current: activeFat 1
        // takes fatSect1, any other value fatSect2. The pointer taken from it holds for the round
        // because sectors is never resized here.
        uint32_t fat = ac.activeFat == 1 ? ac.where.fatSect1 : ac.where.fatSect2;
        uint8_t* fatBytes = card.sectors.data() + static_cast<size_t>(fat) * 512;
        switch (rng() % 9) {
        case 0: {  // a field of an area descriptor
            // Descriptors of five 32-bit fields, 20 bytes each, follow the first 4 bytes: area 2
            // and field 3 give 4 + 40 + 12 = 56.
            size_t at = 4 + 20 * static_cast<size_t>(area) + 4 * (rng() % 5);
            put32(card.secTab1, at, spoil(get32(card.secTab1, at), rng));
            what += " secTab1-field";
            break;
        }
        case 1:  // a current-copy selector
            card.secTab2[static_cast<size_t>(area)] = static_cast<uint8_t>(rng() % 4);
            what += " secTab2-selector";
            break;
        case 2:  // the length of a table
            (rng() % 2 ? card.secTab1 : card.secTab2).resize(rng() % 600, static_cast<uint8_t>(rng()));
            what += " table-length";
            break;
        case 3: {  // a catalogue entry's flags
            size_t e = rng() % 8;
            // Only the top bit of the entry's second byte is flipped, so two hits on one entry
            // cancel out.
            fatBytes[32 * e + 1] ^= 0x80;
            what += " entry-flags";
            break;
        }
        case 4: {  // a catalogue entry's start
            size_t e = rng() % 6;
            // The old value comes from the low 16 bits, yet all four bytes are written back: a
            // start of 0 lowered by 1 is stored as FF FF FF FF.
            uint32_t v = fatBytes[32 * e + 4] | fatBytes[32 * e + 5] << 8;
            v = spoil(v, rng);
            for (int i = 0; i < 4; ++i) fatBytes[32 * e + 4 + i] = static_cast<uint8_t>(v >> (8 * i));
            what += " entry-start";
            break;
        }
        case 5: {  // a catalogue entry's length
            size_t e = rng() % 6;
            uint32_t v = fatBytes[32 * e + 8] | fatBytes[32 * e + 9] << 8 | fatBytes[32 * e + 10] << 16;
            // The divisor 70000 keeps many spoilt lengths near or below SMALL_ITEM, where
            // cardSoak() still reads the item: 0xFFFFFFFF becomes 47295. The other divisor alters
            // only 0xFFFFFFFF, which becomes 0.
            v = spoil(v, rng) % (rng() % 2 ? 70000u : 0xFFFFFFFFu);
            for (int i = 0; i < 4; ++i) fatBytes[32 * e + 8 + i] = static_cast<uint8_t>(v >> (8 * i));
            what += " entry-length";
            break;
        }
        case 6: {  // a name of twelve characters without its end
            size_t e = rng() % 6;
            memset(fatBytes + 32 * e + 12, 'A' + static_cast<int>(rng() % 26), 12);
            what += " entry-name";
            break;
        }
        case 7: {  // an Mx entry or an MxBlock record
            const vantrel::AreaContent& mx = content.areas[vantrel::AREA_MX];
            if (rng() % 2) {
                uint32_t mfat = mx.activeFat == 1 ? mx.where.fatSect1 : mx.where.fatSect2;
                card.sectors[static_cast<size_t>(mfat) * 512 + rng() % 32] = static_cast<uint8_t>(rng());
                what += " mx-entry";
            } else {
                // One of five data sectors and one of 25 records of 20 bytes: the last record
                // starts at 480 and ends before 500, inside its sector. Sector 2 and record 3 give
                // an offset of 1024 + 60 = 1084.
                size_t rec = static_cast<size_t>(mx.where.dataSect) * 512 + (rng() % 5) * 512 + (rng() % 25) * 20;
                card.sectors[rec + rng() % 2] = static_cast<uint8_t>(rng());
                what += " mx-record";
            }
            break;
        }
        default:  // the information block's length
            card.infoBlock.resize(rng() % 600, static_cast<uint8_t>(rng()));
            what += " info-length";
            break;
        }
    }
    return what;
}

}  // namespace

Tally cardSoak(const Options& o) {
    Tally t;
    t.name = "damaged card";
    const int runs = o.shortForm ? 12 : o.cardRuns;
    t.fed = "demo card with 1-4 damaged fields and a random failure mode at 1-30%, virtual clock, " +
            std::to_string(runs) + " runs (update + every sound downloaded + small items read)";
    platform::VirtualClock clock;
    platform::MemoryFiles files;
    platform::ScriptedPrompter prompter;
    platform::EventLoop loop;
    platform::LoopStatusWindow window(loop);
    platform::setClock(&clock);
    platform::setFiles(&files);
    platform::setPrompter(&prompter);
    platform::setStatusWindow(&window);
    std::mt19937_64 rng(o.seed * 7919 + 17);
    MemoryTrend memory;
    const double rates[] = {0.01, 0.05, 0.10, 0.30};
    for (int run = 0; run < runs; ++run) {
        // A new copy for each run keeps damage from adding up. The same copy is served by the link
        // and used as the truth in the checks below.
        vantrel::CardImage card = vantrel::demoCard().image;
        std::string what = damage(card, rng);
        vantrel::UnitOptions opt;
        opt.failure.mode = vantrel::FAILURES[rng() % vantrel::FAILURE_COUNT].mode;
        opt.failure.rate = rates[rng() % 4];
        opt.failure.seed = rng();
        char mode[64];
        snprintf(mode, sizeof mode, " [%s@%.2f]", vantrel::FAILURES[static_cast<int>(opt.failure.mode)].name, opt.failure.rate);
        const std::string name = "card " + std::to_string(run + 1) + ":" + what + mode;
        {
            // The order of these three matters: the driver wraps the link's serial side, and the
            // session opens the adapter through the driver. Locals go in reverse order, timed
            // first, which is why the adapter is closed by hand at the end of the block.
            vantrel::SimulatedLink link(clock, card, opt);
            FreshContext fresh;  // a fresh link session and card store for each run
            TimedSerial timed(link.serial());
            platform::setSerial(&timed);
            const UpdateSteps u = runUpdateSteps(timed);
            t.longestWaitMs = std::max(t.longestWaitMs, u.quietMs);
            if (u.quietMs > REPLY_TOTAL_MS + 2)
                t.problem(name + ": " + std::to_string(u.quietMs) + " virtual ms without a request");
            t.outcome("ReadFAT", u.fat);
            checkUpdate(card, u.info, u.fat, t, name);

            for (int32_t c = CAT_PROFILE; c < FAT_AREA_COUNT; ++c) {
                // A cap of eight entries bounds the run however many a spoilt catalogue claims to
                // have.
                uint32_t n = std::min<uint32_t>(getCntFAT(testCard().fatArea[c]), 8);
                for (uint32_t i = 0; i < n; ++i) {
                    uint32_t len = getLenFAT(testCard().fatArea[c], i);
                    // Summed in 64 bits because a spoilt start can be close to 2^32: 1000 +
                    // 0xFFFFFFFF must stay 4294968295 and not wrap to sector 999, which the card
                    // may well hold.
                    uint64_t first = static_cast<uint64_t>(testStore().secTabField(c, DESC_DATA_SECT)) + getSectFAT(testCard().fatArea[c], i);
                    if (c == CAT_SOUND) {
                        const std::string wav = "/home/pilot/sound.wav";
                        // Without this a .wav from an earlier sound would be taken for the output
                        // of a failed download.
                        files.remove(wav);
                        testJob().request.path = wav;
                        testJob().request.category = c;
                        testJob().request.entryIndex = static_cast<int32_t>(i);
                        int32_t r = -1;
                        const double quiet = timed.longestQuietMs([&] { r = runJobBody(TaskDownload); });
                        t.longestWaitMs = std::max(t.longestWaitMs, quiet);
                        if (quiet > REPLY_TOTAL_MS + 2) t.problem(name + ": download went quiet too long");
                        t.outcome("download", r);
                        std::string got = files.get(wav);
                        if (files.has(wav + ".part")) t.problem(name + ": a .part file was left");
                        if (r != 0 && files.has(wav)) t.problem(name + ": failed download wrote a .wav");
                        if (r == 0) {
                            uint8_t header[WAV_HEADER_SIZE];
                            buildWavHeader(header, len);
                            // The size is compared first, so the header and sound comparisons read
                            // only bytes that got really has.
                            if (got.size() != WAV_HEADER_SIZE + static_cast<size_t>(len) ||
                                memcmp(got.data(), header, WAV_HEADER_SIZE) != 0 ||
                                !cardHolds(card, first, reinterpret_cast<const uint8_t*>(got.data()) + WAV_HEADER_SIZE, len))
                                t.problem(name + ": .wav of sound " + std::to_string(i) + " differs from the card");
                        }
                    } else if (len <= SMALL_ITEM) {
                        // One byte at least, since data() of an empty vector may be null and an
                        // item of length 0 is read as well.
                        std::vector<uint8_t> buf(len ? len : 1);
                        int32_t r = zor::toInt(testStore().readItem(testLink(), c, i, buf.data(), len));
                        t.outcome("readItem", r);
                        if (r == 0 && !cardHolds(card, first, buf.data(), len))
                            t.problem(name + ": item " + std::to_string(c) + "/" + std::to_string(i) + " of " +
                                      std::to_string(len) + " bytes at sector " + std::to_string(first) +
                                      " differs from the card (" + std::to_string(card.sectorCount()) + " sectors)");
                    }
                }
            }
            testLink().closeAdapter();  // before the timed driver it was opened through goes
            platform::setSerial(nullptr);
        }
        clock.advance(1000000);  // what the unit still had scheduled (a slow trickle lasts minutes) falls due and is dropped
        loop.processPending();
        // Emptied before the memory sample, or the lines and boxes gathered run after run would
        // show up as growth.
        window.lines.clear();
        prompter.boxes.clear();
        prompter.dialogs.clear();
        ++t.runs;
        memory.sample();
    }
    platform::setStatusWindow(nullptr);
    platform::setPrompter(nullptr);
    platform::setFiles(nullptr);
    platform::setClock(nullptr);
    // Warm-up is ten runs but never more than half of them: 12 runs give 6, 30 give 10.
    const int warmup = std::min(10, t.runs / 2);
    t.memory = memory.text(warmup);
    std::string v = memory.verdict(warmup, 4096);
    if (!v.empty()) t.problem("memory: " + v);
    return t;
}

}  // namespace soak
