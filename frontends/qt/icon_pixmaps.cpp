// SPDX-License-Identifier: GPL-3.0-or-later
#include "frontends/qt/icon_pixmaps.h"

#include "resources/resource.h"

namespace {
// Builds the program's pixmaps and window icon from PNGs in the Qt resources; each path comes from
// iconResourcePath(), and mainWindowIcon() adds one file for each size listed here.
constexpr int kIconSizes[] = {16, 24, 32, 48, 64, 128, 256};
}

QString iconResourcePath(int size) {
    return QStringLiteral(":/icons/%1x%1/apps/org.zorread.zorread.png").arg(size);
}

QPixmap iconPixmap(int id) {
    switch (id) {
    case IDI_ABOUT: return QPixmap(iconResourcePath(32));
    case IDR_MAINFRAME: return QPixmap(iconResourcePath(16));
    default: return QPixmap();
    }
}

QIcon mainWindowIcon() {
    QIcon icon;
    for (int size : kIconSizes) icon.addFile(iconResourcePath(size), QSize(size, size));
    return icon;
}
