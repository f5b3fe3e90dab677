// SPDX-License-Identifier: GPL-3.0-or-later
// The program's icon, one picture for the desktop entry, the window and the
// About box: packaging/org.zorread.zorread.svg, rendered at build time into
// the PNG sizes a desktop asks for and built into the program (icons.cmake).
#pragma once
#include <QIcon>
#include <QPixmap>
#include <QString>

// The built-in PNG of the icon at SIZE x SIZE pixels (16, 24, 32, 48, 64, 128, 256).
QString iconResourcePath(int size);
QPixmap iconPixmap(int id);  // icon 129 (32 x 32) or 132 (16 x 16); a null pixmap for any other id
QIcon mainWindowIcon();      // every size of the icon, so the desktop picks the one it draws
