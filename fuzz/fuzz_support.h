// SPDX-License-Identifier: GPL-3.0-or-later
// What the fuzz targets share: the process around the code under test, set up
// once and never torn down (a virtual clock, in-memory files, a prompter that
// answers Cancel unless told otherwise, no viewer program, the fuzzer's own
// thread as the window thread), made fresh where an input could leave
// something behind; and a reader that takes the fields of an input in turn,
// reading zeros once the input is used up.
#pragma once
#include "jobs/job_runner.h"
#include "jobs/settings.h"
#include "platform/status_channel.h"
#include "../tests/context_access.h"
#include "link/link_frame.h"
#include "orvane/orvane.h"
#include "platform/event_loop.h"
#include "platform/memory_files.h"
#include "platform/memory_network.h"
#include "platform/process.h"
#include "platform/recording_launcher.h"
#include "platform/test_prompter.h"
#include "platform/virtual_clock.h"
#include "telemetry/viewer_line_writer.h"
#include "telemetry/viewer_link.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

// HOLDS(condition): what must hold whatever the input.
#define HOLDS(cond) ((cond) ? (void)0 : ::fuzzing::failed(#cond, __FILE__, __LINE__))

namespace fuzzing {

// A check of the code under test that failed: says which and stops the
// fuzzer with a crash that it reports.
[[noreturn]] inline void failed(const char* what, const char* file, int line) {
    fprintf(stderr, "%s:%d: does not hold: %s\n", file, line, what);
    abort();
}

class Process {
public:
    Process() : window(loop) {
        platform::setClock(&clock);
        platform::setStatusWindow(&window);
        platform::setNetwork(&network);
        platform::setProcesses(&launcher);
        begin();
    }

    // A fresh start for one input: new files and prompter, an empty debug
    // list, the flags and counters of the foundation back to their start.
    void begin() {
        loop.processPending();
        window.lines.clear();
        window.status.clear();
        window.progress.clear();
        launcher.started.clear();
        files = std::make_unique<platform::MemoryFiles>();
        prompter = std::make_unique<platform::ScriptedPrompter>();
        platform::setFiles(files.get());
        platform::setPrompter(prompter.get());
        resetStatusChannel();
        // A fresh application context (its settings too) for each input, and the writer on its flags.
        writer.reset();
        app = std::make_unique<zor::AppContext>();
        installTestContext(app.get());
        writer = std::make_unique<zor::ViewerLineWriter>(sendToTestViewer, app->flags.oldParameters);
    }
    // Runs what waits for the window thread.
    void settle() { loop.processPending(); }

    platform::VirtualClock clock;
    platform::EventLoop loop;
    platform::LoopStatusWindow window;
    platform::MemoryNetwork network;
    platform::RecordingLauncher launcher;
    std::unique_ptr<platform::MemoryFiles> files;
    std::unique_ptr<platform::ScriptedPrompter> prompter;
    std::unique_ptr<zor::AppContext> app;
    std::unique_ptr<zor::ViewerLineWriter> writer;
};

inline Process& process() {
    static Process* p = new Process();  // lives as long as the fuzzer
    return *p;
}

// Decoded telemetry as the jobs send it: viewer lines through the link.
inline zor::ViewerLineWriter& viewerWriter() { return *process().writer; }

// The viewer stand-in on the process's in-memory network (port 8080), served
// every millisecond of the virtual clock while it lives: an envelope is
// acknowledged 1 ms after it was sent.
class ServedViewer {
public:
    explicit ServedViewer(Process& p) : p_(p), viewer_(options(), p.network) {
        HOLDS(viewer_.start() == orvane::Viewer::Start::Listening);
        schedule();
    }
    ~ServedViewer() { stop(); }
    ServedViewer(const ServedViewer&) = delete;
    ServedViewer& operator=(const ServedViewer&) = delete;
    void stop() {
        if (!*active_) return;
        *active_ = false;
        p_.clock.cancel(id_);
    }

private:
    static orvane::Options options() {
        orvane::Options o;
        o.quiet = true;
        return o;
    }
    void schedule() {
        std::shared_ptr<bool> active = active_;
        id_ = p_.clock.schedule(1, [this, active] {
            if (!*active) return;
            viewer_.serve();
            schedule();
        });
    }
    Process& p_;
    orvane::Viewer viewer_;
    std::shared_ptr<bool> active_ = std::make_shared<bool>(true);
    uint64_t id_ = 0;
};

// The fields of an input, little-endian, zeros past its end.
class Input {
public:
    Input(const uint8_t* data, size_t size) : p_(data), n_(size) {}
    bool empty() const { return n_ == 0; }
    size_t left() const { return n_; }
    uint8_t u8() {
        if (n_ == 0) return 0;
        --n_;
        return *p_++;
    }
    uint16_t u16() { return static_cast<uint16_t>(u8() | u8() << 8); }
    uint32_t u32() { return static_cast<uint32_t>(u16()) | static_cast<uint32_t>(u16()) << 16; }
    // Up to count bytes (fewer when the input ends first).
    std::vector<uint8_t> bytes(size_t count) {
        size_t k = count < n_ ? count : n_;
        std::vector<uint8_t> v(p_, p_ + k);
        p_ += k;
        n_ -= k;
        return v;
    }
    std::vector<uint8_t> rest() { return bytes(n_); }

private:
    const uint8_t* p_;
    size_t n_;
};

}  // namespace fuzzing
