// The icon resources as Qt pictures.
#pragma once
#include <QIcon>
#include <QPixmap>

QPixmap iconPixmap(int id);  // a null pixmap when there is no such icon
QIcon mainWindowIcon();      // icon 132, as the large and the small icon
