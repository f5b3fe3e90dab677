// SPDX-License-Identifier: GPL-3.0-or-later
// zor-grab: writes a PNG of the screen of the running X display, or of one
// rectangle of it. The screenshot script uses it under Xvfb.
//   zor-grab OUT.png [X Y WIDTH HEIGHT]
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 2 && argc != 6) {
        fprintf(stderr, "usage: zor-grab OUT.png [X Y WIDTH HEIGHT]\n");
        return 2;
    }
    QGuiApplication app(argc, argv);
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) {
        fprintf(stderr, "zor-grab: no screen\n");
        return 1;
    }
    QPixmap shot = argc == 6 ? screen->grabWindow(0, atoi(argv[2]), atoi(argv[3]), atoi(argv[4]), atoi(argv[5]))
                             : screen->grabWindow(0);
    if (shot.isNull() || !shot.save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        fprintf(stderr, "zor-grab: unable to write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
