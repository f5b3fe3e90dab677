// SPDX-License-Identifier: GPL-3.0-or-later
// The program's icon and the About box's folders.
#include "frontends/qt/about_dialog.h"
#include "frontends/qt/icon_pixmaps.h"
#include "gui_fixture.h"
#include "resources/resource.h"

#include <QLabel>
#include <QPushButton>
#include <QtTest>

#include <algorithm>

namespace {
// The PNG of the icon that the package installs for the desktop entry.
QImage installedIcon(int size) {
    return QImage(QStringLiteral(ZOR_ICON_DIR "/%1x%1/apps/org.zorread.zorread.png").arg(size))
        .convertToFormat(QImage::Format_ARGB32_Premultiplied);
}
}  // namespace

class AboutBoxTest : public QObject {
    Q_OBJECT
private slots:
    // The window, its About box and the desktop entry show one picture: the
    // PNGs rendered from the SVG, every size of them in the window's icon.
    void oneIconEverywhere() {
        const QList<QSize> sizes = mainWindowIcon().availableSizes();
        for (int s : {16, 24, 32, 48, 64, 128, 256}) {
            QVERIFY2(sizes.contains(QSize(s, s)), qPrintable(QString::number(s)));
            const QImage file = installedIcon(s);
            QVERIFY(!file.isNull());
            QCOMPARE(mainWindowIcon().pixmap(QSize(s, s)).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied), file);
        }
        QCOMPARE(iconPixmap(IDR_MAINFRAME).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied), installedIcon(16));
        QVERIFY(iconPixmap(130).isNull());

        AboutDialog about(nullptr, "/a/ZOR_Read.ini", "/a");
        const QLabel* icon = nullptr;
        for (const auto& c : about.controls())
            if (auto* l = qobject_cast<QLabel*>(c.widget); l && !l->pixmap().isNull()) icon = l;
        QVERIFY(icon);
        QCOMPARE(icon->pixmap().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied), installedIcon(32));
    }

    // The licence, then each folder on lines of its own, broken only after a
    // separator, every line within the box, all of it below the OK button.
    void foldersBelowTheButton_data() {
        QTest::addColumn<QString>("settings");
        QTest::addColumn<QString>("data");
        QTest::newRow("beside the program") << "/opt/zr/ZOR_Read.ini" << "/opt/zr";
        QTest::newRow("installed, deep home")
            << "/home/a-rather-long-user-name/projects/model-flying/season-2026/club/.config/zor-read/ZOR_Read.ini"
            << "/home/a-rather-long-user-name/projects/model-flying/season-2026/club/.local/state/zor-read";
        QTest::newRow("settings path too long") << "" << "/tmp";
    }
    void foldersBelowTheButton() {
        QFETCH(QString, settings);
        QFETCH(QString, data);
        AboutDialog about(nullptr, settings, data);
        QLabel* folders = about.foldersLabel();
        QVERIFY(folders);
        QPushButton* ok = nullptr;
        for (const auto& c : about.controls())
            if (c.def->id == IDOK) ok = qobject_cast<QPushButton*>(c.widget);
        QVERIFY(ok);
        QVERIFY(folders->geometry().top() > ok->geometry().bottom());
        QVERIFY(about.rect().contains(folders->geometry()));
        // The licence between the button and the folders, whole on its line.
        const QLabel* licence = about.licenceLabel();
        QVERIFY(licence->text().contains("GNU GPL, version 3 or later"));
        QVERIFY(licence->geometry().top() > ok->geometry().bottom());
        QVERIFY(licence->geometry().bottom() < folders->geometry().top());
        QVERIFY(QFontMetrics(licence->font()).horizontalAdvance(licence->text()) <= licence->width());

        const QStringList lines = folders->text().split('\n');
        const int settingsAt = lines.indexOf("Settings:");
        const int dataAt = lines.indexOf("Logs and FileCopy.bin:");
        QCOMPARE(settingsAt, 0);
        QVERIFY(dataAt > 1);
        const QString shownSettings = lines.mid(1, dataAt - 1).join(QString());
        QCOMPARE(shownSettings, settings.isEmpty() ? QString("none (the folder's name is too long)") : settings);
        QCOMPARE(lines.mid(dataAt + 1).join(QString()), data);
        const QFontMetrics fm(folders->font());
        for (const QString& l : lines) QVERIFY2(fm.horizontalAdvance(l) <= folders->width(), qPrintable(l));
        // Within a folder's lines, each but its last ends with a separator.
        auto brokenAtSeparators = [&](int from, int to) {
            for (int i = from; i + 1 < to; ++i)
                if (!lines[i].endsWith('/')) return false;
            return true;
        };
        if (!settings.isEmpty()) QVERIFY(brokenAtSeparators(1, dataAt));
        QVERIFY(brokenAtSeparators(dataAt + 1, lines.size()));
        QVERIFY(fm.lineSpacing() * lines.size() <= folders->height());
    }

    void wrapping() {
        const QFontMetrics fm(QFont("DejaVu Sans", 9));
        const QString path = "/home/user/.config/zor-read/ZOR_Read.ini";
        // Wide enough for all: one line. Narrow: lines end after a separator.
        QCOMPARE(wrapAtSeparators(path, fm, fm.horizontalAdvance(path)), QStringList{path});
        QCOMPARE(wrapAtSeparators(path, fm, fm.horizontalAdvance("/home/user/.config/zor-read/")),
                 (QStringList{"/home/user/.config/zor-read/", "ZOR_Read.ini"}));
        const int narrow = std::max(fm.horizontalAdvance("/home/user/"), fm.horizontalAdvance("ZOR_Read.ini"));
        QCOMPARE(wrapAtSeparators("/home/user/.config/ZOR_Read.ini", fm, narrow),
                 (QStringList{"/home/user/", ".config/", "ZOR_Read.ini"}));
        // A name wider than the line is broken inside it, and nothing is lost.
        const QStringList cut = wrapAtSeparators("/x/" + QString(40, 'n'), fm, fm.horizontalAdvance("nnnnnnnnnn"));
        QCOMPARE(cut.join(QString()), "/x/" + QString(40, 'n'));
        for (const QString& l : cut) QVERIFY(fm.horizontalAdvance(l) <= fm.horizontalAdvance("nnnnnnnnnn"));
        QCOMPARE(wrapAtSeparators("", fm, 100), QStringList{""});
    }
};

GUI_TEST(AboutBoxTest);
#include "about_box_test.moc"
