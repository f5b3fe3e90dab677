// A test process with the link to a simulated unit: the ProcessFixture's
// window thread, prompter, files and virtual clock, and behind the adapter
// the in-process unit serving a card (the demo card unless a test swaps it).
#pragma once
#include "test_support.h"

#include "vantrel/in_process.h"
#include "link/adapter.h"
#include "link/transactions.h"
#include "store/sdc_fat.h"

#include <memory>
#include <string>
#include <vector>

class LinkFixture : public ProcessFixture {
protected:
    void SetUp() override {
        ProcessFixture::SetUp();
        resetSdcFat();
        useCard(vantrel::demoCard().image);
        initLinkCtx(ctx);
        window.onProgress = [this](const std::string& p) { progress.push_back(p); };
    }
    void TearDown() override {
        link.reset();
        resetSdcFat();
        ProcessFixture::TearDown();
    }

    // Serves another card from now on (the adapter is reset with it).
    void useCard(const vantrel::CardImage& card, vantrel::UnitOptions options = {}) {
        link.reset();
        link = std::make_unique<vantrel::SimulatedLink>(clock, card, options);
    }
    // Opens the link as a job does; the test fails if that does not work.
    void open() { ASSERT_EQ(openLink(), 0); }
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
    sLinkCtx ctx;
    std::vector<std::string> progress;
};

inline std::vector<uint8_t> bytesOf(std::initializer_list<int> list) {
    std::vector<uint8_t> v;
    for (int b : list) v.push_back(static_cast<uint8_t>(b));
    return v;
}
