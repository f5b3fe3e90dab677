// SPDX-License-Identifier: GPL-3.0-or-later
// vantrel-sim: the Vantrel unit on a pseudo-terminal, serving the demo card
// or a card file, for the tool to talk to as if the unit were plugged in.
#include "card.h"
#include "live_stream.h"
#include "platform/pseudo_terminal.h"
#include "pty_server.h"
#include "unit.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Reads the command line, builds the simulated unit from it and serves it on a pseudo-terminal
// until a signal arrives. Options are gathered first; then --write-card ends the run early,
// otherwise a card is loaded, moved into the unit, joined by the live flight and handed to the
// server. The flag here is shared between the signal handler and the server's loop, which polls
// it, so the cleanup and statistics at the end of main still run after Ctrl-C. The exit status is
// 2 for a bad command line, 1 for a failed file, link or terminal.
std::atomic<bool> stopRequested{false};
// Does nothing but store the flag, because a signal handler may not print, allocate or take locks.
void onSignal(int) { stopRequested.store(true); }

void usage(FILE* out) {
    fprintf(out,
            "usage: vantrel-sim [options]\n"
            "\n"
            "Plays the Vantrel unit on a pseudo-terminal: prints the terminal's path and\n"
            "answers the tool's requests from an SD card image at 250000 baud (25,000\n"
            "bytes per second) until stopped with Ctrl-C. After the tool's enable frame\n"
            "it forwards the live telemetry of a scripted demo flight (descriptors first,\n"
            "then about 20 messages a second), one flight that goes on until stopped.\n"
            "\n"
            "options:\n"
            "  --card FILE          serve this card file (default: the demo card)\n"
            "  --write-card FILE    write the demo card to FILE and exit\n"
            "  --link PATH          also make PATH a symbolic link to the terminal\n"
            "  --answer-delay MS    time from a request to its reply (default 1, may be a fraction)\n"
            "  --ftdi-latency MS    pass bytes on as an FT232R adapter would: in USB packets\n"
            "                       of at most 62 bytes, a packet when 62 wait or when the\n"
            "                       latency timer of MS (1 to 255) runs out (default: off)\n"
            "  --flight N           the demo flight forwarded live, 1 to 4 (default 1)\n"
            "  --live-speed X       play the live flight X times faster (default 1)\n"
            "  --fail MODE          spoil replies and live frames this way (see --list-failures)\n"
            "  --rate R             share of replies spoiled, 0..1 (default 1)\n"
            "  --first-copy         spoil only the first copy of a request; the same request\n"
            "                       sent again is answered as it should be\n"
            "  --seed N             seed of the choice of spoiled replies (default 1)\n"
            "  --list-failures      list the failure modes\n"
            "  --verbose            print a line per request\n"
            "  --help               this text\n");
}

// The whole text must be a number: "5x" fails because end stops at the x, and "" fails because end
// never leaves s. v is overwritten even on failure, so use it only after a true result.
bool parseNumber(const char* s, double& v) {
    char* end = nullptr;
    v = strtod(s, &end);
    return end && *end == '\0' && end != s;
}

}  // namespace

int main(int argc, char** argv) {
    std::string cardFile, writeCard, linkPath;
    vantrel::UnitOptions opts;
    vantrel::LiveOptions live;
    bool verbose = false;
    uint32_t ftdiLatencyMs = 0;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Takes the argument after the option and moves i past it, so the loop does not read it as
        // an option too. The next argument is taken whatever it looks like, even one that starts
        // with dashes.
        auto value = [&](const char* what) -> const char* {
            if (i + 1 >= argc) {
                fprintf(stderr, "vantrel-sim: %s needs %s\n", a.c_str(), what);
                exit(2);
            }
            return argv[++i];
        };
        double v = 0;
        if (a == "--help" || a == "-h") {
            usage(stdout);
            return 0;
        } else if (a == "--card") {
            cardFile = value("a file");
        } else if (a == "--write-card") {
            writeCard = value("a file");
        } else if (a == "--link") {
            linkPath = value("a path");
        } else if (a == "--answer-delay") {
            // The order of the tests matters: value() fetches the text, parseNumber() fills v, and
            // only then is v compared.
            if (!parseNumber(value("milliseconds"), v) || v < 0 || v > 60000) {
                fprintf(stderr, "vantrel-sim: --answer-delay takes 0 to 60000 milliseconds\n");
                return 2;
            }
            // Adding 0.5 before the cast rounds to the nearest microsecond, as the cast alone cuts
            // off the fraction: 0.25 ms becomes 250. The upper limit of 60000 ms gives 60,000,000,
            // which fits 32 bits.
            opts.answerDelayUs = static_cast<uint32_t>(v * 1000 + 0.5);
        } else if (a == "--ftdi-latency") {
            // The comparison with its own integer part turns away fractions such as 1.5. It comes
            // after the range tests, so the cast to int cannot overflow.
            if (!parseNumber(value("milliseconds"), v) || v < 1 || v > 255 || v != static_cast<int>(v)) {
                fprintf(stderr, "vantrel-sim: --ftdi-latency takes 1 to 255 milliseconds\n");
                return 2;
            }
            ftdiLatencyMs = static_cast<uint32_t>(v);
        } else if (a == "--flight") {
            if (!parseNumber(value("a number"), v) || v < 1 || v > static_cast<double>(vantrel::demoFlights().size()) ||
                v != static_cast<int>(v)) {
                fprintf(stderr, "vantrel-sim: --flight takes 1 to %zu\n", vantrel::demoFlights().size());
                return 2;
            }
            // Flights count from 1 on the command line and from 0 in the list, so --flight 4
            // selects index 3.
            live.flight = static_cast<size_t>(v) - 1;
        } else if (a == "--live-speed") {
            if (!parseNumber(value("a factor"), v) || v < 0.01 || v > 1000) {
                fprintf(stderr, "vantrel-sim: --live-speed takes 0.01 to 1000\n");
                return 2;
            }
            live.speed = v;
        } else if (a == "--fail") {
            const char* name = value("a mode");
            const vantrel::FailureInfo* f = vantrel::findFailure(name);
            if (!f) {
                fprintf(stderr, "vantrel-sim: unknown failure mode %s (see --list-failures)\n", name);
                return 2;
            }
            // Mode, rate, seed and first-copy are separate fields of the plan, so these options
            // may come in any order. The rate and seed have no effect while the mode is none.
            opts.failure.mode = f->mode;
        } else if (a == "--rate") {
            if (!parseNumber(value("a share"), v) || v < 0 || v > 1) {
                fprintf(stderr, "vantrel-sim: --rate takes a number from 0 to 1\n");
                return 2;
            }
            opts.failure.rate = v;
        } else if (a == "--seed") {
            const char* s = value("a number");
            char* end = nullptr;
            // Parsed as an integer and not with parseNumber(), since a double holds whole numbers
            // exactly only up to 2^53 and a seed may use all 64 bits.
            opts.failure.seed = strtoull(s, &end, 10);
            if (!end || *end != '\0') {
                fprintf(stderr, "vantrel-sim: --seed takes a whole number\n");
                return 2;
            }
        } else if (a == "--first-copy") {
            opts.failure.firstCopyOnly = true;
        } else if (a == "--list-failures") {
            for (int k = 0; k < vantrel::FAILURE_COUNT; ++k)
                printf("  %-14s %s\n", vantrel::FAILURES[k].name, vantrel::FAILURES[k].what);
            return 0;
        } else if (a == "--verbose") {
            verbose = true;
        } else {
            fprintf(stderr, "vantrel-sim: unknown option %s\n", a.c_str());
            usage(stderr);
            return 2;
        }
    }

    std::string why;
    // Handled before any card is read or terminal opened, so the serving options have no effect
    // together with --write-card.
    if (!writeCard.empty()) {
        if (!vantrel::writeCardFile(vantrel::demoCard().image, writeCard, why)) {
            fprintf(stderr, "vantrel-sim: %s\n", why.c_str());
            return 1;
        }
        printf("vantrel-sim: wrote the demo card (%u sectors) to %s\n", vantrel::demoCard().image.sectorCount(),
               writeCard.c_str());
        return 0;
    }

    vantrel::CardImage card;
    if (!cardFile.empty()) {
        if (!vantrel::readCardFile(cardFile, card, why)) {
            fprintf(stderr, "vantrel-sim: %s\n", why.c_str());
            return 1;
        }
    } else {
        card = vantrel::demoCard().image;
    }

    // The server keeps a reference to the unit and the unit is given the flight's address, so all
    // three live in main until run() has returned. The card is moved, and the local one must not
    // be used after this.
    vantrel::Unit unit(std::move(card), opts);
    vantrel::LiveFlight flight(unit, live);
    unit.setLiveSource(&flight);
    vantrel::PtyServer server(unit);
    server.setFtdiLatency(ftdiLatencyMs);
    // Must come before any use of path(), which is empty until the terminal exists.
    if (!server.open(why)) {
        fprintf(stderr, "vantrel-sim: %s\n", why.c_str());
        return 1;
    }
    if (!linkPath.empty() && !platform::makeSymlink(server.path(), linkPath, why)) {
        fprintf(stderr, "vantrel-sim: %s\n", why.c_str());
        return 1;
    }
    // SIGHUP is caught as well, so closing the controlling terminal ends the run by the normal way
    // out and the link is still removed.
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    std::signal(SIGHUP, onSignal);
    printf("vantrel-sim: serving on %s\n", server.path().c_str());
    if (!linkPath.empty()) printf("vantrel-sim: link %s -> %s\n", linkPath.c_str(), server.path().c_str());
    // A pipe or file makes stdout fully buffered, so without the flush a script waiting for the
    // path would see nothing while the unit serves.
    fflush(stdout);
    platform::usePreciseTimers();
    // Without --verbose the log is an empty function, which run() tests before it formats a line.
    int rc = server.run(stopRequested, verbose ? [](const std::string& l) { fprintf(stderr, "vantrel-sim: %s\n", l.c_str()); }
                                               : std::function<void(const std::string&)>());
    // Reached after a terminal failure too, so the link does not outlast the terminal it points
    // to.
    if (!linkPath.empty()) platform::removeSymlink(server.path(), linkPath);
    if (rc != 0) fprintf(stderr, "vantrel-sim: the pseudo-terminal failed\n");
    const vantrel::UnitStats& st = unit.stats();
    fprintf(stderr, "vantrel-sim: %u requests, %u replies, %u spoiled, %u bad frames\n", st.requests, st.replies,
            st.failures, st.badFrames);
    const vantrel::LiveStats& ls = flight.stats();
    fprintf(stderr, "vantrel-sim: live: %u enable frames, %u starts, %u frames, %u blocks, %u spoiled\n",
            st.streamEnables, ls.starts, ls.frames, ls.blocks, ls.spoiled);
    return rc;
}
