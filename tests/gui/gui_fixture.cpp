// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui_fixture.h"

#include <QTimer>

// Holds the shared state of the window tests and puts it in place for one test at a time. The
// lists and fakes are function-local statics, built on first use, so registrars may fill
// guiTests() during static initialisation in whatever order that runs. A GuiEnvironment resets the
// fakes and points the platform hooks at its own members; openMainWindow() then builds a window
// whose timer is stopped, and pump() delivers what was posted.
std::vector<GuiTestFactory>& guiTests() {
    static std::vector<GuiTestFactory> tests;
    return tests;
}

FakeJobs& fakeJobs() {
    static FakeJobs jobs;
    return jobs;
}

namespace {
// The id is noted before the behaviour is looked up, so ran lists a job even while its function is
// still at work.
zor::JobResult fakeBody(zor::AppContext&, zor::JobBlock& job) {
    fakeJobs().ran.push_back(job.request.id);
    auto it = fakeJobs().behaviour.find(job.request.id);
    return static_cast<zor::JobResult>(it == fakeJobs().behaviour.end() ? 0 : it->second(job));
}
}  // namespace

void installFakeJobBodies() {
    for (zor::JobId id : {zor::JobId::Update, zor::JobId::TestFile, zor::JobId::Download, zor::JobId::RealTime,
                          zor::JobId::Replay})
        testJobs().registerBody(id, fakeBody);
}

FakeServices& fakeServices() {
    static FakeServices s;
    return s;
}

WindowServices fakeWindowServices() {
    WindowServices w;
    w.startSocketLibrary = [] { return static_cast<int32_t>(fakeServices().socketLibraryResult); };
    w.openViewerLink = [] {
        FakeServices& f = fakeServices();
        ++f.openViewerLinkCalls;
        platform::StatusWindow* sw = platform::statusWindow();
        f.debugLinesAtOpen = sw ? sw->debugCount() : -1;
        return static_cast<int32_t>(f.openViewerLinkResult);
    };
    w.viewerLocalPort = [] { return fakeServices().localPort; };
    w.pollViewer = [] { ++fakeServices().pollCalls; };
    w.launchViewer = [] { ++fakeServices().launchCalls; };
    w.saveSoundFile = [] { ++fakeServices().saveSoundCalls; };
    w.closeLinks = [] {};
    return w;
}

void pump() {
    // Handling one event may post another, so a single round could leave work behind; three rounds
    // deliver short chains of them.
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

GuiEnvironment::GuiEnvironment() {
    resetStatusChannel();
    fakeJobs() = FakeJobs();
    installFakeJobBodies();
    fakeServices() = FakeServices();
    platform::setClock(&clock);
    platform::setFiles(&fs);
    platform::setPrompter(&prompter);
    platform::setThreads(&threads);
}

GuiEnvironment::~GuiEnvironment() {
    // Posted reports are delivered while the hooks still point at live members; the members are
    // destroyed after this body.
    pump();
    platform::setThreads(nullptr);
    platform::setPrompter(nullptr);
    platform::setFiles(nullptr);
    platform::setClock(nullptr);
}

WindowBridge& testBridge() {
    static WindowBridge bridge;
    return bridge;
}

std::unique_ptr<MainWindow> openMainWindow(const WindowServices& services) {
    auto dlg = std::make_unique<MainWindow>(testContext(), services, testBridge());
    dlg->show();
    dlg->statusTimer()->stop();
    pump();
    return dlg;
}

QStringList qlist(const std::vector<std::string>& v) {
    QStringList out;
    for (const auto& s : v) out << QString::fromStdString(s);
    return out;
}
