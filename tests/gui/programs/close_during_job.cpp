// SPDX-License-Identifier: GPL-3.0-or-later
// The whole program closed while a job runs: the application object starts,
// the window opens, a job that never ends and never stops reporting is
// started from its button, and the window is closed at once. The program
// must end by itself, promptly and with exit code 0, while the worker still
// runs; returning from exitInstance would mean it waited for the job.
#include "frontends/qt/zor_read_app.h"
#include "frontends/qt/main_window.h"
#include "jobs/app_context.h"
#include "platform/status_channel.h"
#include "resources/resource.h"

#include <QPushButton>
#include <QTimer>

#include <cstdio>

namespace {

zor::JobResult neverEnds(zor::AppContext&, zor::JobBlock&) {
    for (int32_t n = 0;; ++n) {
        postDebugLine("busy");
        postPercent(n % 100);
        sendDebugValue("n=", n);
    }
}

QPushButton* button(MainWindow* dlg, int id) { return qobject_cast<QPushButton*>(dlg->control(id)); }

}  // namespace

int main(int argc, char** argv) {
    zor::AppContext context;
    ZorReadApp theApp(argc, argv, context);
    QTimer::singleShot(50, [&context] {
        auto* dlg = qobject_cast<MainWindow*>(QApplication::activeModalWidget());
        if (!dlg) {
            fprintf(stderr, "close_during_job: no window\n");
            std::_Exit(2);
        }
        context.jobs->registerBody(zor::JobId::RealTime, neverEnds);
        button(dlg, IDC_REALTIME)->click();
        QTimer::singleShot(100, [dlg] { button(dlg, IDCANCEL)->click(); });
    });
    theApp.initInstance();
    theApp.exitInstance();
    fprintf(stderr, "close_during_job: the program waited for a job that never ends\n");
    return 3;
}
