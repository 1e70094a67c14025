// SPDX-License-Identifier: GPL-3.0-or-later
// The window on a simulated RS-485 bus: "扫描总线" in the finder lists every
// module, "使用" takes the chosen one and offers the others' stations in the
// station field, each request goes to the station typed, and a station-00
// read-all answered by several modules at once names the likely cause.
#include "../support/buswindow.h"
#include "serial/ccomm.h"

#include <QMenu>
#include <QTest>

namespace {

// N and P at 19200, K alone at 38400; station 20 is nobody's. The finder tries 9600 first,
// then the window's 19200, where it finds the bus.
const QStringList kBus = {"--baud",   "19200",          "--module", "N:1",
                          "--module", "K:7,baud=38400", "--module", "P:200"};
constexpr int kSweepWaitMs = 60000;
constexpr int kReplyWaitMs = 5000;
constexpr int kStationColumn = 5;

} // namespace

class TestBusWindow : public QObject {
    Q_OBJECT

private slots:
    void scanUseAndSwitch() {
        BusWindow bus(kBus, "19200");
        QVERIFY(bus.Ready());
        frmMain& w = *bus.w;
        auto* station = Control<QLineEdit>(w, "Slaveaddr");
        station->setText("1");
        Control<QComboBox>(w, "MODEL_X")->setCurrentIndex(0); // N

        // The finder, scanning the bus from the window's own setting.
        frmFind* dialog = bus.ScanBus(kSweepWaitMs);
        QVERIFY(dialog);
        auto* table = Control<QTableWidget>(dialog, "tableFound");
        QStringList stations;
        int row200 = -1;
        for (int row = 0; row < table->rowCount(); ++row) {
            const QTableWidgetItem* item = table->item(row, kStationColumn);
            if (!item)
                continue;
            stations << item->text();
            if (item->text() == "200")
                row200 = row;
        }
        QCOMPARE(stations, (QStringList{"1", "200"}));
        table->selectRow(row200);
        QTest::mouseClick(Control<QPushButton>(dialog, "cmdUse"), Qt::LeftButton);
        QCOMPARE(station->text(), QString("200"));

        // The stations found, one click away in the station field.
        auto* offered = w.findChild<QAction*>("FoundStations");
        QVERIFY(offered && offered->isVisible());
        const QList<QAction*> entries = offered->menu()->actions();
        QCOMPARE(entries.size(), 2);
        QVERIFY(entries[0]->text().startsWith(QStringLiteral("站 1 ")));
        QVERIFY(entries[1]->text().contains("QTM830P"));
        entries[0]->trigger();
        QCOMPARE(station->text(), QString("1"));

        // Each request to the station typed.
        QTest::mouseClick(Control<QPushButton>(w, "cmdOpenPort"), Qt::LeftButton);
        QVERIFY(w.Comm().PortOpen());
        auto* id = Control<QLineEdit>(w, "random_ID");
        QTest::mouseClick(Control<QPushButton>(w, "Command58"), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(id->text(), QString("14972"), kReplyWaitMs);
        entries[1]->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(!w.Busy(), kReplyWaitMs);
        QTest::mouseClick(Control<QPushButton>(w, "Command58"), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(id->text(), QString("14974"), kReplyWaitMs);

        // Station 00 on this bus: N and P answer at once.
        QTRY_VERIFY_WITH_TIMEOUT(!w.Busy(), kReplyWaitMs);
        QTest::mouseClick(Control<QPushButton>(w, "Command22"), Qt::LeftButton);
        QTRY_VERIFY2_WITH_TIMEOUT(
            w.StatusText().contains(QStringLiteral("多个模块同时应答? 请用各自的站地址")),
            qPrintable(w.StatusText()), kReplyWaitMs);
    }
};

QTEST_MAIN(TestBusWindow)
#include "tst_bus_window.moc"
