// SPDX-License-Identifier: GPL-3.0-or-later
// The window against the simulated unit with the demo card, driven by
// clicks: "Read SD Card Records" runs the update job, the timer closes it and
// lists the Telemetry catalogue, and the categories show what the card holds.
#include "jobs/job_runner.h"
#include "jobs/job_result.h"
#include "gui_fixture.h"
#include "resources/resource.h"
#include "store/download.h"
#include "store/sdc_fat.h"
#include "vantrel/in_process.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QFontInfo>
#include <QLineEdit>
#include <QPushButton>

class CardByClicksTest : public QObject {
    Q_OBJECT
    std::unique_ptr<GuiEnvironment> env;
    std::unique_ptr<vantrel::SimulatedLink> link;

    QPushButton* button(MainWindow& d, int id) { return qobject_cast<QPushButton*>(d.control(id)); }
    void choose(MainWindow& d, int index) {
        QComboBox* cb = d.categoryBox();
        cb->showPopup();
        QAbstractItemView* view = cb->view();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                          view->visualRect(view->model()->index(index, 0)).center());
    }

private slots:
    void init() {
        env = std::make_unique<GuiEnvironment>();
        installJobBodies(testJobs());  // the program's own update job
        link = std::make_unique<vantrel::SimulatedLink>(env->clock);
    }
    void cleanup() {
        link.reset();
        env.reset();
    }

    void readTheCardAndBrowseIt() {
        const auto& card = vantrel::demoCard().content;
        auto dlg = openMainWindow();
        button(*dlg, IDC_READ_SD)->click();
        QCOMPARE(dlg->frameGeometry().size(), QSize(580, 420));
        QCOMPARE(testJob().request.id, zor::JobId::Update);
        env->threads.runNext();  // the worker reads the whole card (virtual time)
        QCOMPARE(zor::toInt(testJob().result.load()), 0);
        pump();
        dlg->onTimer();
        pump();
        QCOMPARE(testJobs().state(), JOB_IDLE);
        QCOMPARE(qobject_cast<QLineEdit*>(dlg->control(IDC_STATUS))->text(), QString("Idle"));

        // The timer listed the Telemetry catalogue: one line per entry, no more.
        const auto& tel = card.areas[vantrel::AREA_TELEMETRY].current;
        QCOMPARE(dlg->categoryBox()->currentIndex(), 4);
        QCOMPARE(dlg->recordList()->count(), static_cast<int>(tel.size()));
        for (size_t i = 0; i < tel.size(); ++i) {
            QString line = dlg->recordList()->lineAt(static_cast<int>(i));
            QVERIFY2(line.startsWith(QStringLiteral("%1 ").arg(i + 1, 3)), qPrintable(line));
            QVERIFY2(line.contains(QStringLiteral("\"%1\"").arg(QString::fromStdString(tel[i].name))), qPrintable(line));
        }
        QStringList dbg = dlg->debugList()->lines();
        QVERIFY(dbg.contains(QStringLiteral("sdcFat.getCntFAT=%1").arg(tel.size())));
        QVERIFY(dbg.last().startsWith("jobTime="));

        // Sound: its catalogue; a line selected enables "Save to file".
        const auto& sounds = card.areas[vantrel::AREA_SOUND].current;
        choose(*dlg, 2);
        QCOMPARE(dlg->recordList()->count(), static_cast<int>(sounds.size()));
        QCOMPARE(dlg->downloadButton()->text(), QString("Save to file"));
        QVERIFY(!dlg->downloadButton()->isEnabled());
        QTest::mouseClick(dlg->recordList()->viewport(), Qt::LeftButton, {},
                          dlg->recordList()->rowRect(1).center());
        QVERIFY(dlg->downloadButton()->isEnabled());

        // Mx: a separator and a heading per device, then its parameters.
        choose(*dlg, 0);
        QVERIFY(dlg->downloadButton()->isHidden());
        int expected = 0;
        for (const auto& dev : card.areas[vantrel::AREA_MX].devices) {
            expected += 2;
            for (const auto& p : dev.params) expected += p.number != 0;
        }
        QCOMPARE(dlg->recordList()->count(), expected);
        QCOMPARE(dlg->recordList()->lineAt(0), QString(44, '-'));
        // The record list is in the fixed-pitch font, so the columns line up.
        QVERIFY(QFontInfo(dlg->recordList()->font()).fixedPitch());
    }

    void downloadASoundByClicks() {
        const auto& sounds = vantrel::demoCard().content.areas[vantrel::AREA_SOUND].current;
        auto dlg = openMainWindow();
        button(*dlg, IDC_READ_SD)->click();
        env->threads.runNext();
        pump();
        dlg->onTimer();
        pump();

        // The third sound: its line selected, "Save to file" pressed, the dialog answered.
        choose(*dlg, 2);
        QTest::mouseClick(dlg->recordList()->viewport(), Qt::LeftButton, {}, dlg->recordList()->rowRect(2).center());
        env->prompter.saveAnswer("/home/pilot/third.wav");
        dlg->downloadButton()->click();
        QCOMPARE(testJob().request.id, zor::JobId::Download);
        QCOMPARE(testJob().request.category, 2);
        QCOMPARE(testJob().request.entryIndex, 2);
        env->threads.runNext();
        QCOMPARE(zor::toInt(testJob().result.load()), 0);
        pump();
        dlg->onTimer();
        pump();

        QCOMPARE(env->prompter.dialogs.back().initialName, sounds[2].name + ".wav");
        const std::string file = env->fs.get("/home/pilot/third.wav");
        QCOMPARE(file.size(), WAV_HEADER_SIZE + sounds[2].bytes.size());
        QCOMPARE(file.substr(0, 4), std::string("RIFF"));
        QVERIFY(std::equal(sounds[2].bytes.begin(), sounds[2].bytes.end(),
                           reinterpret_cast<const uint8_t*>(file.data()) + WAV_HEADER_SIZE));
        QVERIFY(dlg->debugList()->lines().contains("Downloaded item stored to file: /home/pilot/third.wav"));
        QCOMPARE(dlg->frameGeometry().size(), QSize(580, 420));  // "Download" leaves the size alone
        // The save is confirmed with the chosen file's name, not the card's.
        QLineEdit* status = qobject_cast<QLineEdit*>(dlg->control(IDC_STATUS));
        QCOMPARE(status->text(), QString("Saved third.wav"));

        // The same sound again, the save dialog cancelled: no confirmation,
        // and none left over from the save before.
        dlg->downloadButton()->click();
        env->threads.runNext();
        QCOMPARE(zor::toInt(testJob().result.load()), 0);
        pump();
        dlg->onTimer();
        pump();
        QCOMPARE(status->text(), QString("Idle"));

        // The adapter unplugged: its Retry/Cancel box, answered Cancel. The
        // user chose to stop, so no failure box follows and the status is Idle.
        link->serial().attached = false;
        env->prompter.boxes.clear();
        env->prompter.saveAnswer("/home/pilot/again.wav");
        dlg->downloadButton()->click();
        env->threads.runNext();
        QCOMPARE(zor::toInt(testJob().result.load()), zor::toInt(zor::JobResult::LinkNotOpened));
        pump();
        dlg->onTimer();
        pump();
        const auto boxes = env->prompter.boxesSeen();
        QCOMPARE(boxes.size(), size_t(1));
        QVERIFY2(boxes[0].text.rfind("USB adapter Error!", 0) == 0, boxes[0].text.c_str());
        QCOMPARE(status->text(), QString("Idle"));
        QVERIFY(!env->fs.exists("/home/pilot/again.wav"));
    }
};

GUI_TEST(CardByClicksTest);
#include "card_by_clicks_test.moc"
