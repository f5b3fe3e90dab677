// SPDX-License-Identifier: GPL-3.0-or-later
// A test process with the link to a simulated unit: the ProcessFixture's
// window thread, prompter, files and virtual clock, and behind the adapter
// the in-process unit serving a card (the demo card unless a test swaps it).
#pragma once
#include "test_support.h"

#include "vantrel/in_process.h"
#include "jobs/open_link.h"
#include "jobs/jobs.h"
#include "link/link_session.h"
#include "store/card_store.h"

#include <memory>
#include <string>
#include <vector>

class LinkFixture : public ProcessFixture {
protected:
    void SetUp() override {
        ProcessFixture::SetUp();
        useCard(vantrel::demoCard().image);
        initLinkCtx(ctx);
        window.onProgress = [this](const std::string& p) { progress.push_back(p); };
    }
    void TearDown() override {
        app.link->closeAdapter();
        link.reset();
        ProcessFixture::TearDown();
    }

    // Serves another card from now on, to a fresh link session (the card
    // store keeps what it holds).
    void useCard(const vantrel::CardImage& card, vantrel::UnitOptions options = {}) {
        app.link = std::make_unique<zor::LinkSession>();
        link.reset();
        link = std::make_unique<vantrel::SimulatedLink>(clock, card, options);
    }
    // Opens the link as a job does; the test fails if that does not work.
    void open() { ASSERT_EQ(openLink(app), 0); }
    zor::LinkSession& session() { return *app.link; }
    zor::CardStore& store() { return *app.store; }
    zor::CardData& card() { return app.store->data(); }
    vantrel::Unit& unit() { return link->unit(); }
    platform::InProcessSerial& serial() { return link->serial(); }

    // The window thread looks at its messages every millisecond of virtual
    // time, so that each progress text is seen before the next replaces it.
    void pumpWindow() {
        clock.schedule(1, [this] {
            loop.processPending();
            pumpWindow();
        });
    }

    // The frames the tool wrote, as byte strings.
    const std::vector<std::vector<uint8_t>>& writes() { return serial().writes; }

    std::unique_ptr<vantrel::SimulatedLink> link;
    LinkExchange ctx;
    std::vector<std::string> progress;
};

inline std::vector<uint8_t> bytesOf(std::initializer_list<int> list) {
    std::vector<uint8_t> v;
    for (int b : list) v.push_back(static_cast<uint8_t>(b));
    return v;
}
