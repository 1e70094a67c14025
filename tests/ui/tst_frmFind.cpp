// SPDX-License-Identifier: GPL-3.0-or-later
// The dialog "搜索模块": a scan from its buttons against the simulated module,
// "使用" handing the module over and filling the main window, "停止", and a
// bus where two modules share a station.
#include "../support/buswindow.h"
#include "../support/controls.h"
#include "../support/ink.h"
#include "../support/pty.h"
#include "../tools/sim_process.h"
#include "i18n/language.h"
#include "serial/ccomm.h"
#include "serial/pcomm/pcomm.h"
#include "ui/frmFind.h"
#include "ui/frmMain.h"

#include <QMenu>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>

namespace {

// Upper bound in milliseconds for the waits on a scan. The waits poll and return as soon as their
// condition holds, so the full 30 seconds are spent only when a test is about to fail.
constexpr int kScanMs = 30000;

// The place in paths gives the COM number: the first entry is port 1, the second port 2. The
// variable has to be set before the table is reset, so that the reset is followed by lookups of
// the new list and not the previous test's.
void SetPorts(const QStringList& paths) {
    qputenv("QTM830_PORTS", paths.join(u':').toLocal8Bit());
    sio_ResetPortTable();
}

// A cell with no item reads as an empty string, so a missing cell fails a comparison instead of
// crashing the test. An isEmpty() check therefore can't tell a missing item from an empty one.
QString Text(QTableWidget* table, int row, int column) {
    const QTableWidgetItem* item = table->item(row, column);
    return item ? item->text() : QString();
}

// The window's port settings as its lists show them.
QStringList Shown(const frmMain& w) {
    // The order is shared with the expected lists: findAndUse also picks the baud rate as shown[1]
    // and the station as shown[4], so a new entry belongs at the end.
    return {Control<QComboBox>(w, "ComboPort")->currentText(),
            Control<QComboBox>(w, "Combt")->currentText(),
            Control<QComboBox>(w, "StopBit")->currentText(),
            Control<QComboBox>(w, "Parity")->currentText(),
            Control<QLineEdit>(w, "Slaveaddr")->text(),
            Control<QComboBox>(w, "MODEL_X")->currentText()};
}

// Zero-based columns of tableFound. findAndUse and stopFreesThePort address the same columns by
// plain number, so both places change together if a column moves.
constexpr int kStationColumn = 5;
constexpr int kIdColumn = 6;
constexpr int kOutcomeColumn = 8;

// The row of the table whose station column says station, or -1.
int StationRow(QTableWidget* table, const QString& station) {
    // Compares the whole text, so "1" does not match "17". The first matching row wins.
    for (int row = 0; row < table->rowCount(); ++row) {
        if (Text(table, row, kStationColumn) == station)
            return row;
    }
    return -1;
}

} // namespace

// Qt Test runs the slots in the order declared here, findAndUse once for each row of
// findAndUse_data, with cleanup after every run.
class TestFrmFind : public QObject {
    Q_OBJECT

private slots:
    void cleanup();
    void texts();
    void english();
    void findAndUse_data();
    void findAndUse();
    void applyRefusals();
    void stopFreesThePort();
    void busCollision();
    void sweepProgress();
};

// Language and port list belong to the process, not to a dialog, and would leak into the next
// test. Resetting them here and not at the end of each test matters because a failed QVERIFY or
// QCOMPARE returns early, while cleanup still runs.
void TestFrmFind::cleanup() {
    i18n::RemoveLanguage();
    qunsetenv("QTM830_PORTS");
    sio_ResetPortTable();
}

void TestFrmFind::texts() {
    frmFind d;
    QCOMPARE(d.windowTitle(), QStringLiteral("搜索模块"));
    QCOMPARE(Control<QPushButton>(d, "cmdStart")->text(), QStringLiteral("开始搜索"));
    QCOMPARE(Control<QPushButton>(d, "cmdStop")->text(), QStringLiteral("停止"));
    QCOMPARE(Control<QPushButton>(d, "cmdUse")->text(), QStringLiteral("使用"));
    // Before a scan there is nothing to stop and no module to hand over.
    QVERIFY(!Control<QPushButton>(d, "cmdStop")->isEnabled());
    QVERIFY(!Control<QPushButton>(d, "cmdUse")->isEnabled());
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    const QStringList cut = CutTexts(&d);
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QLatin1Char('\n'))));
}

// In English, nothing of the dialog is left in Chinese.
void TestFrmFind::english() {
    // Installed before the dialog is constructed, so that texts set in its constructor are already
    // in English.
    i18n::InstallLanguage(i18n::Language::English);
    frmFind d;
    QCOMPARE(d.windowTitle(), QStringLiteral("Find Modules"));
    for (const QString& text : ShownTexts(&d))
        QVERIFY2(!HasChinese(text), qPrintable(text));
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    const QStringList cut = CutTexts(&d);
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QLatin1Char('\n'))));
}

void TestFrmFind::findAndUse_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QString>("id");
    // The module's registers tell the model: a K's thermocouple sensor type, the
    // registers an N lacks; D and H alike leave the model as it was. The ID in
    // decimal as the window's field shows it, its hex after it.
    QTest::newRow("K") << QStringList{"--model", "K",         "--baud", "19200", "--stop",
                                      "2",       "--address", "17",     "--id",  "0x4D2"}
                       << QStringList{"COM2", "19200", "2", "None", "17", "QTM830K"}
                       << "1234 (04D2)";
    // No ID is passed here or in the H row, so 14972 is what the simulator reports by itself:
    // 0x3A7C = 12288 + 2560 + 112 + 12.
    QTest::newRow("N") << QStringList{"--model", "N", "--baud", "4800", "--address", "3"}
                       << QStringList{"COM2", "4800", "1", "None", "3", "QTM830N"}
                       << "14972 (3A7C)";
    QTest::newRow("H") << QStringList{"--model", "H", "--address", "4"}
                       << QStringList{"COM2", "9600", "1", "None", "4", ""} << "14972 (3A7C)";
}

void TestFrmFind::findAndUse() {
    QFETCH(QStringList, args);
    QFETCH(QStringList, shown);
    QFETCH(QString, id);
    // Nothing answers on this port. It is listed first, which makes the simulated module COM2 and
    // shows that the scan gets past a silent port.
    Pty empty;
    SimProcess sim(args);
    QVERIFY(empty.Ok() && !sim.device.isEmpty());
    SetPorts({empty.Path(), sim.device});
    frmMain w;
    // The window's settings before: what "使用" must replace.
    Control<QComboBox>(w, "ComboPort")->setCurrentIndex(0);
    Control<QComboBox>(w, "Combt")->setCurrentIndex(0);
    Control<QLineEdit>(w, "Slaveaddr")->setText("0");

    frmFind d;
    QSignalSpy use(&d, &frmFind::use);
    // The 300 baud given here matches none of the data rows (19200, 4800, 9600), so the module has
    // to be found at a setting other than this one.
    d.SetWindowState({1, 2}, 0, master::LineSetting{300, master::Parity::None, 1});
    d.show();
    QTest::mouseClick(Control<QPushButton>(d, "cmdStart"), Qt::LeftButton);
    QVERIFY(Control<QPushButton>(d, "cmdStop")->isEnabled());
    auto* useButton = Control<QPushButton>(d, "cmdUse");
    // Waits for both buttons: "使用" alone could be enabled by a find while the scan still runs, and
    // the row count and progress checked below are final only once "停止" is disabled.
    QTRY_VERIFY_WITH_TIMEOUT(
        useButton->isEnabled() && !Control<QPushButton>(d, "cmdStop")->isEnabled(), kScanMs);

    auto* table = Control<QTableWidget>(d, "tableFound");
    QCOMPARE(table->rowCount(), 2);
    QCOMPARE(Control<QProgressBar>(d, "progressScan")->value(),
             Control<QProgressBar>(d, "progressScan")->maximum());
    int found = -1;
    // Rows are told apart by port name, so their order doesn't matter. The outcome is compared by
    // its beginning, which leaves room for details after the status text.
    for (int row = 0; row < 2; ++row) {
        if (Text(table, row, 0) == "COM2")
            found = row;
        else
            QVERIFY(Text(table, row, 8)
                        .startsWith(detect::StatusText(detect::PortResult::Status::NothingFound,
                                                       serial::PortStatus::Ok)));
    }
    QVERIFY(found >= 0);
    QCOMPARE(Text(table, found, 1), sim.device);
    QCOMPARE(Text(table, found, 2), shown[1]);
    QCOMPARE(Text(table, found, 5), shown[4]);
    QCOMPARE(Text(table, found, 6), id);

    // No row is selected first: the click relies on the dialog having the found module ready for
    // use when the scan ends.
    QTest::mouseClick(useButton, Qt::LeftButton);
    QCOMPARE(use.count(), 1);
    QVERIFY(!d.isVisible());
    QCOMPARE(d.result(), int(QDialog::Accepted));
    const FindChoice choice = use.at(0).at(0).value<FindChoice>();
    QCOMPARE(choice.port, 2);
    QCOMPARE(choice.device, sim.device);
    QVERIFY(d.Choice());

    QString why;
    // Nothing connects the signal to the window in this test, so the choice is applied by hand.
    QVERIFY2(frmFind::ApplyTo(&w, choice, &why), qPrintable(why));
    QCOMPARE(Shown(w), shown);
    // The port is only chosen, not opened.
    QVERIFY(Control<QPushButton>(w, "cmdOpenPort")->isEnabled());
    QVERIFY(!w.Comm().PortOpen());
}

void TestFrmFind::applyRefusals() {
    Pty pty;
    QVERIFY(pty.Ok());
    SetPorts({pty.Path()});
    frmMain w;
    FindChoice choice;
    choice.port = 7; // not in the window's list: added, with its device
    choice.device = QStringLiteral("/dev/ttyUSB3");
    choice.module.line = {7200, master::Parity::Even, 1};
    choice.module.station = 9;
    // Port, parity and station of this choice are accepted further down; only 7200 baud is
    // refused. Comparing with this snapshot shows that a refusal changes nothing, not even the
    // acceptable parts.
    const QStringList before = Shown(w);
    QString why;
    QVERIFY(!frmFind::ApplyTo(&w, choice, &why));
    QVERIFY(why.contains("7200"));
    QCOMPARE(Shown(w), before);

    choice.module.line.baud = 38400;
    // Called without the third argument: the reason is optional.
    QVERIFY(frmFind::ApplyTo(&w, choice));
    QCOMPARE(Shown(w), (QStringList{"COM7", "38400", "1", "Even", "9", ""}));
    auto* ports = Control<QComboBox>(w, "ComboPort");
    QCOMPARE(ports->itemData(ports->currentIndex(), Qt::ToolTipRole).toString(), choice.device);

    // The window's own port open: its settings stay those of the open port.
    ports->setCurrentIndex(0);
    // Index 0 is COM1, the pseudo-terminal that can really be opened. The choice is the one just
    // accepted, so the open port is the only new ground for refusing it.
    QTest::mouseClick(Control<QPushButton>(w, "cmdOpenPort"), Qt::LeftButton);
    QVERIFY(w.Comm().PortOpen());
    const QStringList open = Shown(w);
    QVERIFY(!frmFind::ApplyTo(&w, choice, &why));
    QCOMPARE(Shown(w), open);
}

void TestFrmFind::stopFreesThePort() {
    Pty silent;
    QVERIFY(silent.Ok());
    SetPorts({silent.Path()});
    frmFind d;
    d.SetWindowState({1}, 0, std::nullopt);
    d.show();
    QTest::mouseClick(Control<QPushButton>(d, "cmdStart"), Qt::LeftButton);
    // Waits until a few steps are done, so that "停止" interrupts a running scan.
    QTRY_VERIFY_WITH_TIMEOUT(Control<QProgressBar>(d, "progressScan")->value() >= 3, kScanMs);
    QTest::mouseClick(Control<QPushButton>(d, "cmdStop"), Qt::LeftButton);
    // Checked without a wait: the buttons and the table row must be settled by the time the click
    // returns.
    QVERIFY(Control<QPushButton>(d, "cmdStart")->isEnabled());
    QVERIFY(!Control<QPushButton>(d, "cmdStop")->isEnabled());
    QVERIFY(!Control<QPushButton>(d, "cmdUse")->isEnabled());
    auto* table = Control<QTableWidget>(d, "tableFound");
    QCOMPARE(table->rowCount(), 1);
    QVERIFY(Text(table, 0, 8)
                .startsWith(detect::StatusText(detect::PortResult::Status::Cancelled,
                                               serial::PortStatus::Ok)));
    QVERIFY(Control<QProgressBar>(d, "progressScan")->value() <
            Control<QProgressBar>(d, "progressScan")->maximum());
    // The port can be opened again directly after the stop, which is what the test is named for.
    QCOMPARE(sio_open(1), int(Sio::Ok));
    sio_close(1);
}

// "扫描总线" from the window on a bus where N and K share station 1: that
// station listed as a collision, not to be used, and named in the window's
// station menu beside P's station 5.
void TestFrmFind::busCollision() {
    BusWindow bus({"--baud", "115200", "--module", "N:1", "--module", "K:1", "--module", "P:5"},
                  "115200");
    QVERIFY(bus.Ready());
    frmMain& w = *bus.w;
    frmFind* d = bus.ScanBus(kScanMs);
    QVERIFY(d);

    auto* table = Control<QTableWidget>(d, "tableFound");
    // Looked up by station, as the order of the rows isn't part of what is tested.
    const int shared = StationRow(table, "1");
    const int alone = StationRow(table, "5");
    QVERIFY(shared >= 0 && alone >= 0);
    QVERIFY2(
        Text(table, shared, kOutcomeColumn).startsWith(QStringLiteral("冲突: 多个模块同时应答")),
        qPrintable(Text(table, shared, kOutcomeColumn)));
    // With two modules answering at once there is no single ID to show.
    QVERIFY(Text(table, shared, kIdColumn).isEmpty());
    // Said under the table, as wide as the dialog allows.
    auto* label = Control<QLabel>(d, "lblProgress");
    QVERIFY2(label->text().contains(QStringLiteral("1 个站有多个模块同时应答")),
             qPrintable(label->text()));
    QVERIFY(label->fontMetrics().horizontalAdvance(label->text()) <= label->contentsRect().width());
    auto* use = Control<QPushButton>(d, "cmdUse");
    table->selectRow(shared);
    QVERIFY(!use->isEnabled());

    table->selectRow(alone);
    // Here the window opened the dialog, so the click alone must fill in the station; the test
    // doesn't call ApplyTo.
    QTest::mouseClick(use, Qt::LeftButton);
    QCOMPARE(Control<QLineEdit>(w, "Slaveaddr")->text(), QString("5"));
    auto* offered = w.findChild<QAction*>("FoundStations");
    QVERIFY(offered && offered->isVisible());
    const QList<QAction*> entries = offered->menu()->actions();
    // Three modules give two entries, one per station. The usable station 5 comes before the
    // collision at station 1, despite the numbers.
    QCOMPARE(entries.size(), 2);
    QVERIFY(entries[0]->text().startsWith(QStringLiteral("站 5 ")) && entries[0]->isEnabled());
    QCOMPARE(entries[1]->text(), QStringLiteral("站 1  冲突: 多个模块同时应答"));
    QVERIFY(!entries[1]->isEnabled());
}

// A bus sweep stays on one candidate for all of its 247 stations: the bar
// follows the station asked, not the candidates' count.
void TestFrmFind::sweepProgress() {
    SimProcess sim({"--baud", "115200", "--module", "N:1", "--module", "K:7"});
    QVERIFY(!sim.device.isEmpty());
    SetPorts({sim.device});
    frmFind d;
    d.SetWindowState({1}, 0, master::LineSetting{115200, master::Parity::None, 1});
    d.show();
    QTest::mouseClick(Control<QPushButton>(d, "cmdScanBus"), Qt::LeftButton);
    auto* bar = Control<QProgressBar>(d, "progressScan");
    // Station 20 lies beyond both modules (1 and 7) and well short of 247, so the sweep is still
    // running when the bar is read.
    QTRY_VERIFY_WITH_TIMEOUT(bar->value() >= 20, kScanMs);
    QCOMPARE(bar->maximum(), detect::kMaxStation);
    // Label and bar are read with no event processing in between, so they must agree: at value 20
    // the text ends in "站 20 / 247".
    QVERIFY2(Control<QLabel>(d, "lblProgress")
                 ->text()
                 .endsWith(QStringLiteral("站 %1 / 247").arg(bar->value())),
             qPrintable(Control<QLabel>(d, "lblProgress")->text()));
    QTest::mouseClick(Control<QPushButton>(d, "cmdStop"), Qt::LeftButton);
}

// Supplies main() with the application object the widgets need. The moc file is included below
// because the Q_OBJECT class is declared in this source file, not in a header.
QTEST_MAIN(TestFrmFind)
#include "tst_frmFind.moc"
