// SPDX-License-Identifier: GPL-3.0-or-later
// The module on screen is the module the values came from: choosing another
// station of a bus blanks what the old one showed and sets the model the sweep
// read, and a model chosen that the module's answers do not fit is named.
#include "../support/buswindow.h"
#include "protocol/commands.h"
#include "serial/ccomm.h"
#include "ui/bindings.h"

#include <QMenu>
#include <QTest>

namespace {

const QStringList kBus = {"--baud",   "115200", "--module", "N:1",
                          "--module", "H:9",    "--module", "P:200"};
constexpr int kSweepWaitMs = 60000;
constexpr int kReplyWaitMs = 5000;

QPushButton* Button(frmMain& w, protocol::Op op) {
    return Control<QPushButton>(w, bindings::ButtonOf(protocol::FindRow(op)));
}

} // namespace

class TestModuleChoice : public QObject {
    Q_OBJECT

private slots:
    void switchAndMisfit() {
        BusWindow bus(kBus, "115200");
        QVERIFY(bus.Ready());
        frmMain& w = *bus.w;
        auto* models = Control<QComboBox>(w, "MODEL_X");
        models->setCurrentIndex(models->findText("QTM830K"));
        // What the window showed of a module before.
        auto* id = Control<QLineEdit>(w, "random_ID");
        id->setText("999");

        frmFind* dialog = bus.ScanBus(kSweepWaitMs);
        QVERIFY(dialog);
        auto* table = Control<QTableWidget>(dialog, "tableFound");
        QVERIFY(table->rowCount() >= 2);
        table->selectRow(0);
        QTest::mouseClick(Control<QPushButton>(dialog, "cmdUse"), Qt::LeftButton);
        auto* station = Control<QLineEdit>(w, "Slaveaddr");
        QCOMPARE(station->text(), QString("1"));
        // The sweep read N from the module itself: not left on K; nor the old ID.
        QCOMPARE(models->currentText(), QString("QTM830N"));
        QVERIFY(id->text().trimmed().isEmpty());

        QTest::mouseClick(Control<QPushButton>(w, "cmdOpenPort"), Qt::LeftButton);
        QVERIFY(w.Comm().PortOpen());
        QTest::mouseClick(Button(w, protocol::Op::ReadId), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(id->text(), QString("14972"), kReplyWaitMs);

        // Station 200 from the station field's list: the ID of station 1 goes,
        // and the model is the P the sweep read.
        auto* offered = w.findChild<QAction*>("FoundStations");
        QVERIFY(offered);
        const QList<QAction*> entries = offered->menu()->actions();
        QCOMPARE(entries.size(), 3);
        QVERIFY2(entries[2]->text().contains("QTM830P"), qPrintable(entries[2]->text()));
        entries[2]->trigger();
        QCOMPARE(station->text(), QString("200"));
        QVERIFY(id->text().trimmed().isEmpty());
        QCOMPARE(models->currentText(), QString("QTM830P"));

        // N chosen for the P: its B value is refused as unknown, and the window
        // names the model the module answers like, beside the exception.
        models->setCurrentIndex(models->findText("QTM830N"));
        QTest::mouseClick(Button(w, protocol::Op::ReadB1), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(w.StatusText().contains("模块应答像 QTM830P, 而不是 QTM830N"),
                                 kReplyWaitMs);
        QVERIFY2(w.StatusText().contains("异常 02"), qPrintable(w.StatusText()));

        // K chosen: the P answers its sensor type, a platinum one.
        models->setCurrentIndex(models->findText("QTM830K"));
        QTest::mouseClick(Button(w, protocol::Op::ReadSensorType), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(w.StatusText().contains("模块应答像 QTM830P, 而不是 QTM830K"),
                                 kReplyWaitMs);

        // Station 9, a D or H: no read tells which, and the K shown is neither.
        QVERIFY2(entries[1]->text().contains("QTM830D 或 H"), qPrintable(entries[1]->text()));
        entries[1]->trigger();
        QCOMPARE(station->text(), QString("9"));
        QCOMPARE(models->currentIndex(), -1);
    }
};

QTEST_MAIN(TestModuleChoice)
#include "tst_module_choice.moc"
