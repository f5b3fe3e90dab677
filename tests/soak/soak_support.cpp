// SPDX-License-Identifier: GPL-3.0-or-later
#include "soak_support.h"

#include "jobs/open_link.h"
#include "platform/clock.h"
#include "store/mx_par.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <malloc.h>
#include <sstream>
#include <sys/stat.h>

namespace soak {

// Gathers the evidence the soak parts judge by: problems and outcomes, memory samples, the times
// of serial writes, and comparisons of the store's contents with a card image. Ports opened
// through the timed driver are wrapped so that each write lands in one mutex-guarded list of tick
// times, and the longest gap during an operation is worked out from that list afterwards. The card
// checks read the shared test store and card, so they belong after the update steps whose result
// codes they are given.
void Tally::problem(const std::string& what) {
    // Past 50 entries the text goes to stderr only; the list stays non-empty, so the part still
    // counts as failed.
    if (problems.size() < 50) problems.push_back(what);
    fprintf(stderr, "zor-soak: PROBLEM [%s] %s\n", name.c_str(), what.c_str());
}

std::string Tally::outcomeText() const {
    std::string s;
    // Two runs ending in "readItem 4" show as "readItem 4 x2"; the map sorts by text, so "update
    // 10" comes before "update 4".
    for (const auto& [what, n] : outcomes) s += (s.empty() ? "" : ", ") + what + " x" + std::to_string(n);
    return s;
}

UpdateSteps runUpdateSteps(TimedSerial& timed) {
    UpdateSteps s;
    s.quietMs = timed.longestQuietMs([&s] {
        s.open = openLink(testContext());
        // A failed open leaves info and fat at -1, whereas a failed information block does not
        // stop the card read.
        if (s.open != 0) return;
        s.info = zor::toInt(testStore().readInfoBlock(testLink()));
        testStore().showInfoBlock();
        s.fat = zor::toInt(testStore().readCard(testLink()));
    });
    return s;
}

long heapInUseKiB() {
    struct mallinfo2 mi = mallinfo2();
    // uordblks leaves out blocks that malloc got through mmap, so hblkhd is added to count large
    // buffers too.
    return static_cast<long>((mi.uordblks + mi.hblkhd) / 1024);
}

// Both lists grow together, which lets text() use one index for the two.
void MemoryTrend::sample() {
    heap_.push_back(heapInUseKiB());
    rss_.push_back(residentKiB());
}

std::string MemoryTrend::verdict(int warmup, long allowanceKiB) const {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    (void)warmup;
    (void)allowanceKiB;
    return {};  // the sanitizer's allocator keeps freed memory on purpose; it finds leaks itself
#else
    // At least two samples after the warm-up are needed to compare a start with an end; with fewer
    // the trend counts as flat.
    if (static_cast<int>(heap_.size()) <= warmup + 1) return {};
    // The median of the first and of the last tenth of the runs after the
    // warm-up, so that one run caught with something in hand does not count.
    const size_t w = static_cast<size_t>(warmup), n = heap_.size() - w, tenth = std::max<size_t>(1, n / 10);
    // Takes its vector by value because nth_element reorders it; for an even count the upper of
    // the two middle values is returned.
    auto median = [](std::vector<long> v) {
        std::nth_element(v.begin(), v.begin() + static_cast<long>(v.size() / 2), v.end());
        return v[v.size() / 2];
    };
    // With 200 samples and a warm-up of 20, n is 180 and tenth 18: base comes from indices 20 to
    // 37, last from 182 to 199.
    long base = median(std::vector<long>(heap_.begin() + static_cast<long>(w), heap_.begin() + static_cast<long>(w + tenth)));
    long last = median(std::vector<long>(heap_.end() - static_cast<long>(tenth), heap_.end()));
    if (last - base > allowanceKiB)
        return "heap in use grew from " + std::to_string(base) + " KiB (runs " + std::to_string(w + 1) + "..) to " +
               std::to_string(last) + " KiB (last " + std::to_string(tenth) + " runs)";
    return {};
#endif
}

std::string MemoryTrend::text(int warmup) const {
    if (heap_.empty()) return "-";
    // Clamped so that the ranges below are never empty: 5 samples with a warm-up of 10 give w = 4,
    // the last sample alone.
    size_t w = std::min(heap_.size() - 1, static_cast<size_t>(warmup));
    long hMax = *std::max_element(heap_.begin() + static_cast<long>(w), heap_.end());
    long rMax = *std::max_element(rss_.begin() + static_cast<long>(w), rss_.end());
    char buf[200];
    snprintf(buf, sizeof buf, "heap in use %ld -> %ld KiB (max %ld), RSS %ld -> %ld KiB (max %ld), after runs %zu and %zu",
             heap_[w], heap_.back(), hMax, rss_[w], rss_.back(), rMax, w + 1, heap_.size());
    return buf;
}

// ---- the timed driver ----

class TimedPort : public platform::SerialPort {
public:
    // Owns the inner port but only refers to the TimedSerial, which must therefore outlive every
    // port it hands out.
    TimedPort(TimedSerial& owner, std::unique_ptr<platform::SerialPort> inner)
        : owner_(owner), inner_(std::move(inner)) {}
    int32_t setFlowControl(int32_t m) override { return inner_->setFlowControl(m); }
    int32_t setDataCharacteristics(int32_t d, int32_t s, int32_t p) override {
        return inner_->setDataCharacteristics(d, s, p);
    }
    int32_t setBaudRate(uint32_t b) override { return inner_->setBaudRate(b); }
    int32_t setLatencyTimer(uint8_t ms) override { return inner_->setLatencyTimer(ms); }
    int32_t getStatus(uint32_t& rx, uint32_t& tx, uint32_t& ev) override { return inner_->getStatus(rx, tx, ev); }
    int32_t read(uint8_t* buf, uint32_t count, uint32_t& got) override { return inner_->read(buf, count, got); }
    int32_t write(const uint8_t* buf, uint32_t count, uint32_t& written) override {
        int32_t r = inner_->write(buf, count, written);
        // Noted after the inner write returns and whatever its result, so failed or partial writes
        // count as requests too.
        owner_.noteWrite();
        return r;
    }
    bool waitReadable(uint32_t limitMs) override { return inner_->waitReadable(limitMs); }
    int32_t close() override { return inner_->close(); }
    std::string path() const override { return inner_->path(); }

private:
    TimedSerial& owner_;
    std::unique_ptr<platform::SerialPort> inner_;
};

int32_t TimedSerial::openByDescription(const std::string& d, std::unique_ptr<platform::SerialPort>& port) {
    std::unique_ptr<platform::SerialPort> p;
    int32_t r = inner_.openByDescription(d, p);
    // When the inner driver yields no port, the caller's pointer is left untouched and only the
    // code is passed on.
    if (p) port = std::make_unique<TimedPort>(*this, std::move(p));
    return r;
}

int32_t TimedSerial::openByPath(const std::string& path, std::unique_ptr<platform::SerialPort>& port) {
    std::unique_ptr<platform::SerialPort> p;
    int32_t r = inner_.openByPath(path, p);
    if (p) port = std::make_unique<TimedPort>(*this, std::move(p));
    return r;
}

void TimedSerial::noteWrite() {
    std::function<void(size_t)> hook;
    size_t n;
    {
        std::lock_guard<std::mutex> lk(mu_);
        times_.push_back(platform::clock().tickMs());
        n = times_.size();
        // Copied under the lock but called after its release: the mutex is not recursive, so a
        // hook calling writes() or onWrite() would otherwise deadlock.
        hook = hook_;
    }
    if (hook) hook(n);
}

size_t TimedSerial::writes() {
    std::lock_guard<std::mutex> lk(mu_);
    return times_.size();
}

void TimedSerial::onWrite(std::function<void(size_t)> hook) {
    std::lock_guard<std::mutex> lk(mu_);
    hook_ = std::move(hook);
}

// The lock is not held while op runs, since each write takes it. Start 1000, writes at 1200 and
// 3100, end 3500 give gaps of 200, 1900 and 400, so 1900; without writes the whole duration
// counts.
double TimedSerial::longestQuietMs(const std::function<void()>& op) {
    size_t from;
    {
        std::lock_guard<std::mutex> lk(mu_);
        from = times_.size();
    }
    platform::Clock& clk = platform::clock();
    const uint32_t start = clk.tickMs();
    op();
    const uint32_t end = clk.tickMs();
    std::lock_guard<std::mutex> lk(mu_);
    uint32_t longest = 0;
    uint32_t prev = start;
    for (size_t i = from; i < times_.size(); ++i) {
        // Unsigned subtraction keeps the gap right even when the 32-bit tick count wraps between
        // two writes.
        longest = std::max(longest, times_[i] - prev);
        prev = times_[i];
    }
    return std::max(longest, end - prev);
}

// ---- checks against the card ----

bool cardHolds(const vantrel::CardImage& card, uint64_t first, const uint8_t* bytes, uint64_t len) {
    // Nothing to compare holds for any sector, even one past the end of the card.
    if (len == 0) return true;
    uint64_t begin = first * SECTOR_SIZE;
    if (begin + len > card.sectors.size()) return false;
    return memcmp(card.sectors.data() + begin, bytes, len) == 0;
}

void checkUpdate(const vantrel::CardImage& card, int32_t codeInfo, int32_t codeFat, Tally& t, const std::string& run) {
    auto bad = [&](const std::string& what) { t.problem(run + ": " + what); };
    auto lk = testStore().view();
    if (codeInfo == 0) {
        if (testCard().InfoBlockLen != static_cast<int32_t>(card.infoBlock.size()) ||
            memcmp(testCard().InfoBlock, card.infoBlock.data(), card.infoBlock.size()) != 0)
            bad("information block taken with result 0 differs from the card's");
    } else if (testCard().InfoBlockLen != 0) {
        bad("information block failed (" + std::to_string(codeInfo) + ") but a length is kept");
    }
    // Tables marked valid are compared even when the card read failed later; the size test comes
    // first so that memcmp stays within the reply buffer.
    if (testCard().secTabValid == 1) {
        if (card.secTab1.size() > REPLY_BUF_SIZE || memcmp(testCard().secTab1, card.secTab1.data(), card.secTab1.size()) != 0 ||
            memcmp(testCard().secTab2, card.secTab2.data(), std::min<size_t>(card.secTab2.size(), REPLY_BUF_SIZE)) != 0)
            bad("sector tables differ from the card's");
    } else if (codeFat == 0) {
        bad("ReadFAT gave 0 without sector tables");
    }
    int readWhole = 0;
    for (int a = 0; a < FAT_AREA_COUNT; ++a) {
        const FatArea& area = testCard().fatArea[a];
        // An area without data is no problem by itself, as a failed read may stop partway;
        // whatever was kept must still match the card.
        if (!area.pData || area.dataLen == 0) continue;
        ++readWhole;
        if (area.dataLen > area.bufSize || !cardHolds(card, area.firstSect, area.pData.get(), area.dataLen))
            bad("area " + std::to_string(a) + " differs from the card's current FAT copy");
    }
    // Only a result of 0 promises completeness, so all areas are required here, and the MxBlock is
    // compared if its count is non-zero.
    if (codeFat == 0) {
        if (readWhole != FAT_AREA_COUNT) bad("ReadFAT gave 0 with an area not read");
        uint32_t mxFirst = testStore().secTabField(CAT_MX, DESC_DATA_SECT);
        if (testCard().mxBlockCnt &&
            !cardHolds(card, mxFirst, testCard().mxBlockData.get(), static_cast<uint64_t>(testCard().mxBlockCnt) * SECTOR_SIZE))
            bad("MxBlock differs from the card's");
    }
}

// A file that cannot be opened gives the same empty string as an empty one; fileExists tells them
// apart. Binary mode keeps line ends as written.
std::string readWhole(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// True for directories as well; any stat failure, not just a missing path, gives false.
bool fileExists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

std::string buildPath(const std::string& rel) { return std::string(ZOR_BUILD_DIR) + "/" + rel; }

}  // namespace soak
