// SPDX-License-Identifier: GPL-3.0-or-later
// Runs every registered window test class on one QApplication.
#include "gui_fixture.h"

#include <QApplication>

namespace {
// The offscreen platform warns that it cannot pass size hints to a window
// system it does not have; that says nothing about the window under test.
QtMessageHandler previousHandler = nullptr;
void filterMessages(QtMsgType type, const QMessageLogContext& ctx, const QString& msg) {
    if (msg.contains(QLatin1String("propagateSizeHints"))) return;
    previousHandler(type, ctx, msg);
}
}  // namespace

int main(int argc, char** argv) {
    previousHandler = qInstallMessageHandler(filterMessages);
    QApplication app(argc, argv);
    int failed = 0;
    for (GuiTestFactory make : guiTests()) {
        std::unique_ptr<QObject> test(make());
        failed += QTest::qExec(test.get(), argc, argv) != 0;
    }
    return failed ? 1 : 0;
}
