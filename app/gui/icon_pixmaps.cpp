/*
 * Copies an icon resource into a Qt pixmap pixel by pixel; the window icon is built from one such
 * pixmap.
 */
#include "app/gui/icon_pixmaps.h"

#include "resources/icons.h"
#include "resources/resource.h"

#include <QImage>

QPixmap iconPixmap(int id) {
    IconImage icon;
    if (!loadIconResource(id, icon)) return QPixmap();
    QImage img(icon.width, icon.height, QImage::Format_ARGB32);
    // argb is row by row: at width 32, pixel (5, 2) is element 69.
    for (int y = 0; y < icon.height; ++y)
        for (int x = 0; x < icon.width; ++x)
            img.setPixel(x, y, icon.argb[static_cast<size_t>(y) * icon.width + x]);
    return QPixmap::fromImage(img);
}

QIcon mainWindowIcon() {
    QIcon icon;
    icon.addPixmap(iconPixmap(IDR_MAINFRAME));
    return icon;
}
