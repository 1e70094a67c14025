// SPDX-License-Identifier: GPL-3.0-or-later
// The window's finder on the network ports of its list, against real peers on
// loopback: behind qtm830-sim's RTU over TCP it varies stations only, and
// says so; through ser2net's RFC 2217 it sets each line at the far end; the
// bus sweep behind qtm830-sim's Modbus TCP gateway lists the gateway's modules
// and nothing of the gateway's own answers; a refused connection is told in
// the finder's words. "使用" takes a module into the window on its network
// port, which then opens and reads it.
#include "../net/peers.h"
#include "../support/buswindow.h"
#include "../support/controls.h"
#include "../support/modal.h"
#include "../tools/sim_process.h"
#include "net/address.h"
#include "protocol/settings.h"
#include "serial/pcomm/pcomm.h"
#include "serial/portstatus.h"
#include "ui/frmFind.h"
#include "ui/frmMain.h"
#include "ui/networkport.h"

#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>

namespace {

// Far above what each scan takes on a loaded machine, and never waited out by a passing test.
constexpr int kScanWaitMs = 30000;
constexpr int kReplyWaitMs = 5000;
constexpr int kPortColumn = 0;
constexpr int kSpeedColumn = 2;
constexpr int kStationColumn = 5;
constexpr int kOutcomeColumn = 8;

// A module or a bus of them at a network port: qtm830-sim serving RTU over TCP
// or Modbus TCP itself (its modules hear every byte, whatever their line), or
// on its pseudo-terminal behind ser2net, raw or RFC 2217, which opens that at
// 9600-N-1, so that only a line set there reaches another. kind: the scheme,
// or ser2net's accepter and the scheme named to it ("raw as rfc2217").
struct Served {
    Served(const QString& kind, QStringList arguments) {
        const bool own = kind == "tcp" || kind == "modbus-tcp";
        if (own)
            arguments << "--" + kind << "127.0.0.1:0";
        sim = std::make_unique<SimProcess>(arguments);
        if (sim->device.isEmpty())
            return;
        if (own) {
            name = kind == "tcp" ? sim->device : "modbus-tcp://" + sim->device;
            return;
        }
        const bool telnet = kind == "rfc2217";
        ser2net = std::make_unique<peers::Ser2net>(
            telnet ? QStringLiteral("telnet(rfc2217),tcp") : QStringLiteral("tcp"), sim->device);
        if (ser2net->Port() > 0)
            name = QStringLiteral("%1://127.0.0.1:%2")
                       .arg(kind.section(u' ', -1) == "rfc2217" ? "rfc2217" : "tcp")
                       .arg(ser2net->Port());
    }
    std::unique_ptr<SimProcess> sim;
    std::unique_ptr<peers::Ser2net> ser2net;
    QString name; // empty when the peer did not come up
};

QString Cell(const QTableWidget* table, int row, int column) {
    const QTableWidgetItem* item = table->item(row, column);
    return item ? item->text() : QString();
}

// The rows of the finder's table that hold a module (or a collision): by their station.
QStringList Stations(const QTableWidget* table) {
    QStringList stations;
    for (int row = 0; row < table->rowCount(); ++row) {
        if (const QString station = Cell(table, row, kStationColumn); !station.isEmpty())
            stations << station;
    }
    return stations;
}

} // namespace

class TestFindNetwork : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        // No COM port: the finder's scan is the network ports' alone.
        qputenv("QTM830_PORTS", "");
        sio_ResetPortTable();
    }
    void cleanup() { UserSettings().remove(QStringLiteral("Config")); }

    void findsAndUses_data();
    void findsAndUses();
    void busSweepBehindGateway();
    void refusedConnectionIsTold();

private:
    // A window whose port list holds port, chosen, at 9600-N-1 with nothing read yet.
    std::unique_ptr<frmMain> Window(const QString& port) {
        networkport::Write({*net::ParseAddress(port)});
        auto w = std::make_unique<frmMain>();
        auto* speeds = Control<QComboBox>(w, "Combt");
        speeds->setCurrentIndex(speeds->findText("9600"));
        Control<QComboBox>(w, "Parity")->setCurrentIndex(0);
        Control<QComboBox>(w, "StopBit")->setCurrentIndex(0);
        Control<QLineEdit>(w, "Slaveaddr")->setText("1");
        Control<QComboBox>(w, "ComboPort")->setCurrentText(port);
        return w;
    }
    // 使用 on the finder's row, then 打开 and a read of the ID: what it read.
    QString UseOpenAndReadId(frmMain& w, frmFind& dialog, int row) {
        Control<QTableWidget>(dialog, "tableFound")->selectRow(row);
        QTest::mouseClick(Control<QPushButton>(dialog, "cmdUse"), Qt::LeftButton);
        QTest::mouseClick(Control<QPushButton>(w, "cmdOpenPort"), Qt::LeftButton);
        QSignalSpy finished(&w, &frmMain::requestFinished);
        QTest::mouseClick(Control<QPushButton>(w, "Command58"), Qt::LeftButton);
        if (!finished.wait(kReplyWaitMs))
            return QStringLiteral("(no end)");
        return Control<QLineEdit>(w, "random_ID")->text();
    }

    ModalAnswerer boxes;
};

void TestFindNetwork::findsAndUses_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QStringList>("module"); // qtm830-sim's options
    QTest::addColumn<QString>("station");    // found; empty when none is
    QTest::addColumn<QString>("speed");      // the line it is found at
    QTest::addColumn<QString>("note");       // what the finder says it varies there
    QTest::addColumn<int>("candidates");     // the line settings it has to try there

    const int every = int(detect::CandidateOrder(detect::Options{}).size());

    const QString stationsOnly = QStringLiteral("只改变站号: 线路设置属于设备服务器");
    QTest::newRow("RTU over TCP: station 7 at the window's line")
        << "tcp" << QStringList{"--model", "N", "--address", "7", "--id", "4660"} << "7"
        << "9600" << stationsOnly << 1;
    // The device server's line is not the finder's to sweep: one setting, the window's.
    QTest::newRow("RTU over TCP, ser2net raw: a module at another line is not found")
        << "raw" << QStringList{"--model", "N", "--baud", "19200"} << ""
        << "" << stationsOnly << 1;
    // ser2net's line moves only as the finder sets it; a pseudo-terminal shows
    // no even parity, so the module answers there at 38400-N-1 first.
    QTest::newRow("RFC 2217: 38400-E-1 found by setting the far end")
        << "rfc2217"
        << QStringList{"--model", "N", "--baud", "38400", "--parity", "even", "--id", "4660"} << "1"
        << "38400"
        << "线路设置在远端设定" << every;
    // A device server in raw mode named as RFC 2217: its silence to the option
    // is told on the row, and the module at the server's own line found.
    QTest::newRow("RFC 2217 to a raw device server: told, found at its line")
        << "raw as rfc2217" << QStringList{"--model", "N", "--id", "4660"} << "1"
        << "9600"
        << "未应答 Telnet 选项" << every;
}

// The finder tries the window's network port as its kind allows and says so
// on the port's row; "使用" fills the window with the port and the module's
// station and line, and the window opened so reads the module.
void TestFindNetwork::findsAndUses() {
    QFETCH(QString, kind);
    QFETCH(QStringList, module);
    QFETCH(QString, station);
    QFETCH(QString, speed);
    QFETCH(QString, note);
    QFETCH(int, candidates);
    const Served served(kind, module);
    QVERIFY2(!served.name.isEmpty(), "the peer came up");
    auto w = Window(served.name);
    frmFind* dialog = ScanFromWindow(*w, kScanWaitMs, "cmdStart");
    QVERIFY(dialog);
    auto* table = Control<QTableWidget>(dialog, "tableFound");
    QCOMPARE(table->rowCount(), 1);
    QCOMPARE(Cell(table, 0, kPortColumn), served.name);
    const QString outcome = Cell(table, 0, kOutcomeColumn);
    QVERIFY2(outcome.contains(note), qPrintable(outcome));
    // Said only where it holds.
    QCOMPARE(outcome.contains("线路设置在远端设定"), kind == "rfc2217");
    QCOMPARE(Cell(table, 0, kStationColumn), station);
    auto* finder = dialog->findChild<detect::Finder*>();
    QVERIFY(finder);
    QCOMPARE(finder->Results().front().total, candidates);
    if (station.isEmpty()) {
        // 19200 is the second speed a sweep tries: not tried here.
        QVERIFY2(outcome.startsWith("未找到模块"), qPrintable(outcome));
        return;
    }
    QCOMPARE(Cell(table, 0, kSpeedColumn), speed);
    QCOMPARE(UseOpenAndReadId(*w, *dialog, 0), QString("4660"));
    QCOMPARE(Control<QComboBox>(w, "ComboPort")->currentText(), served.name);
    QCOMPARE(Control<QLineEdit>(w, "Slaveaddr")->text(), station);
    QCOMPARE(Control<QComboBox>(w, "Combt")->currentText(), speed);
}

// 扫描总线 behind a Modbus TCP gateway: each module of its bus by its station,
// and none of the stations where the gateway answers for nobody; "使用" on
// one offers the other in the station field, and the window reads it.
void TestFindNetwork::busSweepBehindGateway() {
    const Served gateway("modbus-tcp", {"--module", "N:1", "--module", "K:7"});
    QVERIFY2(!gateway.name.isEmpty(), "the gateway came up");
    auto w = Window(gateway.name);
    frmFind* dialog = ScanBusFromWindow(*w, kScanWaitMs);
    QVERIFY(dialog);
    auto* table = Control<QTableWidget>(dialog, "tableFound");
    QCOMPARE(Stations(table), (QStringList{"1", "7"}));
    for (int row = 0; row < table->rowCount(); ++row) {
        QCOMPARE(Cell(table, row, kPortColumn), gateway.name);
        QVERIFY2(Cell(table, row, kOutcomeColumn).contains("只改变站号: 线路设置属于网关"),
                 qPrintable(Cell(table, row, kOutcomeColumn)));
    }
    QVERIFY2(Control<QLabel>(dialog, "lblProgress")->text().startsWith("找到 2 个模块"),
             qPrintable(Control<QLabel>(dialog, "lblProgress")->text()));
    QCOMPARE(UseOpenAndReadId(*w, *dialog, 1), QString("14973"));
    QCOMPARE(Control<QLineEdit>(w, "Slaveaddr")->text(), QString("7"));
    auto* offered = w->findChild<QAction*>("FoundStations");
    QVERIFY(offered && offered->isVisible());
}

// Nothing listens at the port: its row says the connection was refused, as
// the window's status line would, and the finder ends.
void TestFindNetwork::refusedConnectionIsTold() {
    const QString name = QStringLiteral("tcp://127.0.0.1:%1").arg(peers::FreePort());
    auto w = Window(name);
    frmFind* dialog = ScanFromWindow(*w, kScanWaitMs, "cmdStart");
    QVERIFY(dialog);
    auto* table = Control<QTableWidget>(dialog, "tableFound");
    QCOMPARE(table->rowCount(), 1);
    QCOMPARE(Cell(table, 0, kPortColumn), name);
    QVERIFY2(Cell(table, 0, kOutcomeColumn)
                 .startsWith(serial::PortStatusText(serial::PortStatus::ConnectionRefused)),
             qPrintable(Cell(table, 0, kOutcomeColumn)));
    QCOMPARE(Control<QLabel>(dialog, "lblProgress")->text(), QString("未找到模块"));
    QVERIFY(!Control<QPushButton>(dialog, "cmdUse")->isEnabled());
}

QTEST_MAIN(TestFindNetwork)
#include "tst_frmFind_network.moc"
