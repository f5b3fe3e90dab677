// SPDX-License-Identifier: GPL-3.0-or-later
// orvane-sim: the viewer stand-in as a program. See orvane-sim --help.
#include "orvane/orvane.h"

#include "platform/clock.h"

#include <atomic>
#include <csignal>
#include <cstdio>

namespace {
std::atomic<bool> stopRequested{false};
void onSignal(int) { stopRequested.store(true); }
}  // namespace

int main(int argc, char** argv) {
    orvane::Options opts;
    std::string error;
    int rc = orvane::parseOptions(std::vector<std::string>(argv + 1, argv + argc), opts, error);
    if (rc == 1) {
        fputs(orvane::usageText().c_str(), stdout);
        return 0;
    }
    if (rc != 0) {
        fprintf(stderr, "orvane-sim: %s\n%s", error.c_str(), orvane::usageText().c_str());
        return 2;
    }

    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);

    orvane::Viewer viewer(opts);
    switch (viewer.start()) {
    case orvane::Viewer::Start::HandedOver:
        printf("orvane-sim: port %u is taken; the instance there takes over\n", static_cast<unsigned>(opts.port));
        return 0;
    case orvane::Viewer::Start::Failed:
        fprintf(stderr, "orvane-sim: %s\n", viewer.error().c_str());
        return 1;
    case orvane::Viewer::Start::Listening:
        break;
    }
    printf("orvane-sim: listening on 127.0.0.1:%u\n", static_cast<unsigned>(viewer.port()));
    fflush(stdout);

    uint32_t lastShown = platform::clock().tickMs();
    while (!stopRequested.load()) {
        viewer.serveFor(100);
        uint32_t now = platform::clock().tickMs();
        // boardChanged() clears the flag that it returns, so it is asked last: a change seen
        // before the second is up stays pending.
        if (!opts.quiet && now - lastShown >= 1000 && viewer.boardChanged()) {
            lastShown = now;
            printf("%s", viewer.board().c_str());
            fflush(stdout);
        }
    }
    viewer.serve();  // what had already come when it was asked to stop
    printf("orvane-sim: %s\n", orvane::countsText(viewer.counts()).c_str());
    return 0;
}
