// Runs every registered window test class on one QApplication.
#include "gui_fixture.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    int failed = 0;
    for (GuiTestFactory make : guiTests()) {
        std::unique_ptr<QObject> test(make());
        failed += QTest::qExec(test.get(), argc, argv) != 0;
    }
    return failed ? 1 : 0;
}
