// SPDX-License-Identifier: GPL-3.0-or-later
// The window tests' stand-in for the process: a virtual clock, an in-memory
// file system, a scripted prompter, worker threads that run only when the
// test says so, fake job bodies and fake viewer-link operations, installed
// for one test function and removed afterwards.
#pragma once
#include "../context_access.h"
#include "frontends/qt/window_bridge.h"
#include "frontends/qt/main_window.h"
#include "jobs/job_runner.h"
#include "jobs/settings.h"
#include "platform/status_channel.h"
#include "ui/window_services.h"
#include "platform/memory_files.h"
#include "platform/status_window.h"
#include "platform/test_prompter.h"
#include "platform/threads.h"
#include "platform/virtual_clock.h"

#include <QCoreApplication>
#include <QObject>
#include <QTest>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

// Registers a QTest class with the tests' main().
using GuiTestFactory = QObject* (*)();
std::vector<GuiTestFactory>& guiTests();
struct GuiTestRegistrar {
    explicit GuiTestRegistrar(GuiTestFactory f) { guiTests().push_back(f); }
};
#define GUI_TEST(Class) \
    static GuiTestRegistrar registrar_##Class([]() -> QObject* { return new Class; })

// Worker threads held until the test runs them on its own thread.
class HeldThreads : public platform::ThreadStarter {
public:
    bool start(std::function<void()> fn) override {
        pending.push_back(std::move(fn));
        return true;
    }
    void runNext() {
        auto fn = std::move(pending.front());
        pending.pop_front();
        fn();
    }
    std::deque<std::function<void()>> pending;
};

// Job bodies whose behaviour a test sets per job id (default: return 0).
struct FakeJobs {
    // The result's number (fake bodies may return numbers no job has).
    std::map<zor::JobId, std::function<int32_t(zor::JobBlock&)>> behaviour;
    std::vector<zor::JobId> ran;  // ids in the order their bodies ran
};
FakeJobs& fakeJobs();
void installFakeJobBodies();  // on the installed context's runner

// What the fake viewer-link operations were asked.
struct FakeServices {
    int socketLibraryResult = 0;
    int openViewerLinkCalls = 0;
    int openViewerLinkResult = 0;
    uint16_t localPort = 52000;
    int pollCalls = 0;
    int launchCalls = 0;
    int saveSoundCalls = 0;
    int debugLinesAtOpen = -1;  // debug lines in the list when openViewerLink ran
};
FakeServices& fakeServices();
// A window services table that counts into fakeServices() and answers from it.
WindowServices fakeWindowServices();

// Runs what waits for the window thread (posted status reports).
void pump();

class GuiEnvironment {
public:
    GuiEnvironment();
    ~GuiEnvironment();
    FreshContext context;  // a fresh link session, card store and job runner
    platform::VirtualClock clock;
    platform::MemoryFiles fs;
    platform::ScriptedPrompter prompter;
    HeldThreads threads;
};

// Opens the main window as the start-up step would and stops its real timer,
// so the test drives the timer steps itself.
// The status channel's window side for the windows the tests open, as the
// application object holds it for the program's window; it outlives them all.
WindowBridge& testBridge();
std::unique_ptr<MainWindow> openMainWindow(const WindowServices& services = fakeWindowServices());

QStringList qlist(const std::vector<std::string>& v);
