// SPDX-License-Identifier: GPL-3.0-or-later
// The flight view's kept recordings (jobs/recording_cache.h).
#include "jobs/recording_cache.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

namespace rc = zor::recordingcache;

std::vector<uint8_t> bytesOf(size_t n, uint8_t seed) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(seed + i * 7);
    return v;
}

class RecordingCache : public ProcessFixture {
protected:
    const std::string folder = "/state/flight-cache";
    const uint8_t info[5] = {'V', 'T', '-', '2', 0};
};

// What the card says of a recording is its key: any part of it differs,
// the kept copy is not used.
TEST_F(RecordingCache, KeptWholeAndFoundOnlyByTheSameKey) {
    const rc::Key key = rc::keyOf(info, sizeof info, "F3J_MORNING", 3000, 0x4B2A1234);
    const std::vector<uint8_t> rec = bytesOf(3000, 1);
    std::vector<uint8_t> got;
    EXPECT_FALSE(rc::load(folder, key, got));
    ASSERT_TRUE(rc::store(folder, key, rec.data(), rec.size()));
    ASSERT_TRUE(rc::load(folder, key, got));
    EXPECT_EQ(got, rec);

    const uint8_t otherCard[5] = {'V', 'T', '-', '3', 0};
    const rc::Key others[] = {rc::keyOf(otherCard, sizeof otherCard, "F3J_MORNING", 3000, 0x4B2A1234),
                              rc::keyOf(info, sizeof info, "F3J_EVENING", 3000, 0x4B2A1234),
                              rc::keyOf(info, sizeof info, "F3J_MORNING", 3001, 0x4B2A1234),
                              rc::keyOf(info, sizeof info, "F3J_MORNING", 3000, 0x4B2A1236)};
    for (const rc::Key& k : others) {
        EXPECT_NE(k.hash, key.hash);
        // Even a file in the same slot is refused: its header names another key.
        if (rc::slotPath(folder, k) == rc::slotPath(folder, key)) {
            EXPECT_FALSE(rc::load(folder, k, got));
        }
    }

    // A kept file cut short or changed in its header is not used.
    const std::string path = rc::slotPath(folder, key);
    std::string file = fs.get(path);
    fs.put(path, file.substr(0, file.size() - 1));
    EXPECT_FALSE(rc::load(folder, key, got));
    file[9] ^= 1;
    fs.put(path, file);
    EXPECT_FALSE(rc::load(folder, key, got));
}

// The folder never holds more than its limit: a new recording makes room by
// removing others, one larger than the limit is not kept; a folder that
// cannot be written keeps nothing and leaves no part file.
TEST_F(RecordingCache, BoundedInTotalSizeAndSafeOnFailure) {
    const uint64_t limit = 10000;
    std::vector<rc::Key> keys;
    for (int i = 0; i < 12; ++i) {
        const rc::Key k = rc::keyOf(info, sizeof info, "REC" + std::to_string(i), 3000, 0);
        const std::vector<uint8_t> rec = bytesOf(3000, static_cast<uint8_t>(i));
        EXPECT_TRUE(rc::store(folder, k, rec.data(), rec.size(), limit));
        int64_t total = 0;
        for (uint32_t s = 0; s < rc::SLOTS; ++s) {
            char name[16];
            snprintf(name, sizeof name, "/%02u.rec", s);
            total += std::max<int64_t>(0, fs.size(folder + name));
        }
        EXPECT_LE(total, static_cast<int64_t>(limit)) << i;
        std::vector<uint8_t> got;
        EXPECT_TRUE(rc::load(folder, k, got)) << i;  // the newest is always there
        keys.push_back(k);
    }
    const std::vector<uint8_t> big = bytesOf(limit, 3);
    const rc::Key bigKey = rc::keyOf(info, sizeof info, "BIG", static_cast<uint32_t>(big.size()), 0);
    EXPECT_FALSE(rc::store(folder, bigKey, big.data(), big.size(), limit));

    fs.setReadOnly("/ro/");
    const std::vector<uint8_t> rec = bytesOf(100, 5);
    const rc::Key k = rc::keyOf(info, sizeof info, "RO", 100, 0);
    EXPECT_FALSE(rc::store("/ro/cache", k, rec.data(), rec.size()));
    EXPECT_FALSE(fs.has(rc::slotPath("/ro/cache", k)));
    EXPECT_FALSE(fs.has(rc::slotPath("/ro/cache", k) + ".part"));
}

}  // namespace
