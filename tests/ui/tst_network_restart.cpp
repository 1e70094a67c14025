// SPDX-License-Identifier: GPL-3.0-or-later
// The module's restart onto a new station and line, through the window on a
// network port against real peers on loopback. Through ser2net's RFC 2217 the
// status line offers the one reopen, which sets the new line at the far end,
// and the next read is answered there. Through RTU over TCP and Modbus TCP the
// line is the device server's or gateway's: the window offers only the
// station and says where the line must now be set, whether the buttons or
// 写入全部参数 wrote it.
#include "../net/peers.h"
#include "../support/controls.h"
#include "../support/modal.h"
#include "../support/pty.h"
#include "../tools/sim_process.h"
#include "net/address.h"
#include "protocol/commands.h"
#include "protocol/replytext.h"
#include "protocol/settings.h"
#include "ui/bindings.h"
#include "ui/frmMain.h"
#include "ui/networkport.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

constexpr int kReplyWaitMs = 5000;

// The simulated module at station 1, 9600-N-1, served by itself (tcp,
// modbus-tcp) or on its pseudo-terminal behind ser2net's RFC 2217.
struct Peer {
    explicit Peer(const QString& kind) {
        QStringList arguments{"--model", "N"};
        if (kind != "rfc2217")
            arguments << "--" + kind << "127.0.0.1:0";
        sim = std::make_unique<SimProcess>(arguments);
        if (sim->device.isEmpty())
            return;
        if (kind == "rfc2217") {
            ser2net = std::make_unique<peers::Ser2net>(QStringLiteral("telnet(rfc2217),tcp"),
                                                       sim->device);
            port = ser2net->Port();
        } else {
            // "tcp://127.0.0.1:PORT", or "127.0.0.1:PORT" for Modbus TCP.
            port = sim->device.section(u':', -1).toInt();
        }
        name = QStringLiteral("%1://127.0.0.1:%2").arg(kind).arg(port);
    }
    std::unique_ptr<SimProcess> sim;
    std::unique_ptr<peers::Ser2net> ser2net;
    int port = 0;
    QString name;
};

} // namespace

class TestNetworkRestart : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void restartOntoNewLine_data();
    void restartOntoNewLine();

private:
    // Presses button and waits for its request to be over; the status line then.
    QString Ask(frmMain& w, const char* button) {
        QSignalSpy finished(&w, &frmMain::requestFinished);
        QTest::mouseClick(Control<QPushButton>(w, button), Qt::LeftButton);
        if (!finished.wait(kReplyWaitMs))
            return QStringLiteral("(no end)");
        return w.StatusText();
    }
    // 写入全部参数 of profile; the status line once its summary is there.
    QString WriteAll(frmMain& w, const QByteArray& profile) {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("restart.ini"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(profile) != profile.size())
            return QStringLiteral("not written");
        file.close();
        if (!w.LoadProfileFile(path))
            return QStringLiteral("not loaded: ") + w.StatusText();
        w.findChild<QAction*>(QStringLiteral("actionWriteProfile"))->trigger();
        QElapsedTimer waited;
        waited.start();
        while (!w.StatusText().startsWith(QStringLiteral("写入全部参数: ")) &&
               !waited.hasExpired(4 * kReplyWaitMs))
            QTest::qWait(20);
        return w.StatusText();
    }

    Pty com;
    ModalAnswerer boxes;
};

void TestNetworkRestart::initTestCase() {
    // A COM port of the test's own before the network port, so that no "no
    // port" box interrupts.
    QVERIFY(com.Ok());
    qputenv("QTM830_PORTS", com.Path().toLocal8Bit());
}

void TestNetworkRestart::cleanup() {
    UserSettings().remove(QStringLiteral("Config"));
}

void TestNetworkRestart::restartOntoNewLine_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("station");  // 5 written beside 19200
    QTest::addColumn<bool>("profile");  // by 写入全部参数 rather than the buttons
    QTest::addColumn<QString>("offer"); // what the status line says after the restart
    QTest::addColumn<QString>("link");  // the offer's link; empty for none
    QTest::addColumn<QString>("speed"); // the window's line list once the offer is taken
    // Whether the next read is answered: qtm830-sim --tcp relays its own
    // pseudo-terminal, held at 9600 as a device server's line, so the module
    // at 19200 stays silent until that line is set; Modbus TCP keeps no line.
    QTest::addColumn<bool>("answers");

    const QString reopen = QStringLiteral("改用站 5, 以 19200-N-1 重新打开");
    const QString server = QStringLiteral(
        "模块已改用 19200-N-1: 线路由设备服务器设定, 本软件无法跟随, 请把设备服务器设为该线路");
    const QString gateway =
        QStringLiteral("模块已改用 19200-N-1: 线路由网关设定, 本软件无法跟随, 请把网关设为该线路");
    QTest::newRow("rfc2217, buttons") << "rfc2217" << true << false << reopen << "station-reopen"
                                      << "19200" << true;
    QTest::newRow("rfc2217, 写入全部参数")
        << "rfc2217" << true << true << reopen << "station-reopen"
        << "19200" << true;
    QTest::newRow("tcp, buttons") << "tcp" << true << false << "改用站 5; " + server << "station"
                                  << "9600" << false;
    QTest::newRow("tcp, 写入全部参数")
        << "tcp" << true << true << "改用站 5; " + server << "station"
        << "9600" << false;
    QTest::newRow("tcp, speed alone") << "tcp" << false << false << server << ""
                                      << "9600" << false;
    QTest::newRow("modbus-tcp, buttons")
        << "modbus-tcp" << true << false << "改用站 5; " + gateway << "station"
        << "9600" << true;
    QTest::newRow("modbus-tcp, 写入全部参数")
        << "modbus-tcp" << true << true << "改用站 5; " + gateway << "station"
        << "9600" << true;
    QTest::newRow("modbus-tcp, speed alone") << "modbus-tcp" << false << false << gateway << ""
                                             << "9600" << true;
}

void TestNetworkRestart::restartOntoNewLine() {
    QFETCH(QString, kind);
    QFETCH(bool, station);
    QFETCH(bool, profile);
    QFETCH(QString, offer);
    QFETCH(QString, link);
    QFETCH(QString, speed);
    QFETCH(bool, answers);

    const Peer peer(kind);
    QVERIFY2(peer.port, "the peer came up");
    networkport::Write({*net::ParseAddress(peer.name)});
    frmMain w;
    Control<QComboBox>(w, "MODEL_X")->setCurrentIndex(protocol::ModelN);
    Control<QLineEdit>(w, "Slaveaddr")->setText("1");
    auto* speeds = Control<QComboBox>(w, "Combt");
    speeds->setCurrentIndex(speeds->findText("9600"));
    Control<QComboBox>(w, "ComboPort")->setCurrentIndex(1);
    QTest::mouseClick(Control<QPushButton>(w, "cmdOpenPort"), Qt::LeftButton);
    QVERIFY2(w.StatusText().startsWith(peer.name + " 已打开: 9600 bit/s"),
             qPrintable(w.StatusText()));

    if (profile) {
        const QString summary = WriteAll(w, "[module]\nmodel = N\nstation = 5\nspeed = 19200\n");
        QVERIFY2(summary.contains(QStringLiteral("2 个一致, 0 个不同")), qPrintable(summary));
    } else {
        if (station) {
            Control<QLineEdit>(w, "fhGPRSaddr")->setText("5");
            QVERIFY(Ask(w, bindings::ButtonOf(protocol::Op::WriteStation)).contains("写入成功"));
        }
        auto* moduleSpeed = Control<QComboBox>(w, "bt");
        moduleSpeed->setCurrentIndex(moduleSpeed->findText(QStringLiteral("19200")));
        QVERIFY(Ask(w, bindings::ButtonOf(protocol::Op::WriteSpeed)).contains("写入成功"));
    }
    const QString restarted = Ask(w, bindings::ButtonOf(protocol::Op::Restart));
    QVERIFY2(restarted.endsWith(offer), qPrintable(restarted));
    const QString html = Control<QLabel>(w, "statusLine")->text();
    if (link.isEmpty()) {
        // Nothing to click: the window cannot follow the line, and offers no reopen.
        QVERIFY2(!html.contains("<a "), qPrintable(html));
    } else {
        QVERIFY2(html.contains(QStringLiteral("<a href=\"%1\">").arg(link)), qPrintable(html));
        QVERIFY2(link == "station-reopen" || !html.contains("重新打开"), qPrintable(html));
        emit Control<QLabel>(w, "statusLine")->linkActivated(link);
    }
    QCOMPARE(Control<QLineEdit>(w, "Slaveaddr")->text(), QString(station ? "5" : "1"));
    QCOMPARE(speeds->currentText(), speed);
    QVERIFY(Control<QPushButton>(w, "cmdClosePort")->isEnabled());
    if (link == "station-reopen") {
        QVERIFY2(
            w.StatusText().startsWith("地址已改为 5; " + peer.name +
                                      " 已打开: 19200 bit/s, 停止位 1, 校验 None (已在远端设定)"),
            qPrintable(w.StatusText()));
    }

    // The next read goes to the station the module now has. The simulator on
    // a pseudo-terminal answers only at its own line, so an answer behind
    // ser2net shows that the far end was set.
    const QString read = Ask(w, bindings::ButtonOf(protocol::Op::ReadId));
    QVERIFY2(read.contains(QStringLiteral("(站 %1): ").arg(station ? 5 : 1)), qPrintable(read));
    QVERIFY2(read.contains(answers ? QStringLiteral("读取成功") : protocol::NoReplyText()),
             qPrintable(read));
    QVERIFY(boxes.texts().filter(protocol::NoReplyText()).isEmpty());
}

QTEST_MAIN(TestNetworkRestart)
#include "tst_network_restart.moc"
