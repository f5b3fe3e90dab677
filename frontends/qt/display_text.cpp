// SPDX-License-Identifier: GPL-3.0-or-later
#include "frontends/qt/display_text.h"

#include <QStringDecoder>

// Turns the program's 8-bit strings into Qt's and back. ASCII skips the decoder; a single invalid
// UTF-8 sequence makes the whole string Latin-1, never a mixture.
QString toDisplay(const std::string& text) {
    bool ascii = true;
    for (unsigned char c : text)
        if (c >= 0x80) {
            ascii = false;
            break;
        }
    if (ascii) return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString s = utf8.decode(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())));
    if (!utf8.hasError()) return s;
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

// A null pointer is shown as empty text.
QString toDisplay(const char* text) { return toDisplay(std::string(text ? text : "")); }

std::string fromDisplay(const QString& text) { return text.toLocal8Bit().toStdString(); }
