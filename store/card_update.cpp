// SPDX-License-Identifier: GPL-3.0-or-later
// The card store's part of an update: the sector tables when they are not
// known yet, then the current FAT copy of each area in turn, then the MxBlock
// with the device table. The first area that cannot be read ends it.
#include "platform/status_channel.h"
#include "store/card_store.h"

#include <cstdio>

namespace zor {

StoreResult CardStore::readCard(LinkSession& link) {
    CardReadProgress progress;
    auto done = [&](StoreResult r) {
        progress.result = r;
        std::unique_lock<std::shared_mutex> lk(mu_);
        lastCardRead_ = progress;
        return r;
    };
    if (data_.secTabValid != 1) {
        readSecTab(link);
        if (data_.secTabValid != 1) return done(StoreResult::Unavailable);
        progress.tablesFetched = true;
    }
    for (int32_t a = 0; a < FAT_AREA_COUNT; ++a) {
        char status[32];
        snprintf(status, sizeof status, "ReadFAT %d/%d", a + 1, FAT_AREA_COUNT);
        postStatusText(status);
        StoreResult r = readFatArea(link, a);
        if (r != StoreResult::Ok) return done(r);
        progress.areasRead = a + 1;
    }
    const StoreResult r = readMxBlock(link);
    progress.deviceTable = r == StoreResult::Ok;
    return done(r);
}

CardReadProgress CardStore::lastCardRead() const {
    std::shared_lock<std::shared_mutex> lk(mu_);
    return lastCardRead_;
}

}  // namespace zor
