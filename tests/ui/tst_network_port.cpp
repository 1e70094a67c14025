// SPDX-License-Identifier: GPL-3.0-or-later
// Network ports in the window: the dialog "添加网络端口…", the port list that
// keeps them after the COM ports across a restart of the window, a store that
// holds nonsense, and the window reading and writing a module through a
// network port framed by length (qtm830-sim serving RTU over TCP and Modbus
// TCP, ser2net's RFC 2217 in front of it), and a connection refused.
#include "../net/peers.h"
#include "../support/controls.h"
#include "../support/modal.h"
#include "../support/pty.h"
#include "../tools/sim_process.h"
#include "i18n/language.h"
#include "net/address.h"
#include "protocol/settings.h"
#include "serial/ccomm.h"
#include "serial/portstatus.h"
#include "ui/frmMain.h"
#include "ui/networkport.h"
#include "ui/portcombobox.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>
#include <QTimer>

namespace {

constexpr int kReplyWaitMs = 5000;
constexpr int kDialogWaitMs = 5000;

QStringList Entries(const QComboBox* list) {
    QStringList items;
    for (int i = 0; i < list->count(); ++i)
        items << list->itemText(i);
    return items;
}

// Answers the next "添加网络端口…" with kind (its entry), host and port, then OK.
void AnswerDialog(int kind, const QString& host, const QString& port) {
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, poll, [=] {
        auto* dialog = qobject_cast<NetworkPortDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        Control<QComboBox>(dialog, "cmbKind")->setCurrentIndex(kind);
        Control<QLineEdit>(dialog, "txtHost")->setText(host);
        Control<QLineEdit>(dialog, "txtPort")->setText(port);
        Control<QDialogButtonBox>(dialog, "buttons")->button(QDialogButtonBox::Ok)->click();
        poll->deleteLater();
    });
    poll->start(10);
    QTimer::singleShot(kDialogWaitMs, poll, &QObject::deleteLater);
}

// A simulated module at a network port: qtm830-sim serving RTU over TCP or
// Modbus TCP itself, or on its pseudo-terminal behind ser2net's RFC 2217.
struct Served {
    Served(const QString& kind, QStringList arguments) {
        if (kind == "tcp")
            arguments << "--tcp"
                      << "127.0.0.1:0";
        else if (kind == "modbus-tcp")
            arguments << "--modbus-tcp"
                      << "127.0.0.1:0";
        sim = std::make_unique<SimProcess>(arguments);
        if (sim->device.isEmpty())
            return;
        if (kind == "tcp") {
            port = sim->device.section(u':', -1).toInt();
        } else if (kind == "modbus-tcp") {
            port = sim->device.section(u':', 1).toInt();
        } else {
            // ser2net opens the line at 9600-N-1: only the window's setting moves it.
            ser2net = std::make_unique<peers::Ser2net>(QStringLiteral("telnet(rfc2217),tcp"),
                                                       sim->device);
            port = ser2net->Port();
        }
    }
    std::unique_ptr<SimProcess> sim;
    std::unique_ptr<peers::Ser2net> ser2net;
    int port = 0;
};

} // namespace

class TestNetworkPort : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void dialogTakesWhatNetTakes_data();
    void dialogTakesWhatNetTakes();
    void addedAfterComPortsAndKept();
    void hostileStore_data();
    void hostileStore();
    void readsAndWritesThroughNetwork_data();
    void readsAndWritesThroughNetwork();
    void farEndThatSetsNoLineIsTold();
    void droppedConnectionIsTold();
    void refusedConnectionLeavesWindowUsable();

private:
    std::unique_ptr<frmMain> Window() {
        auto w = std::make_unique<frmMain>();
        // The station and model the requests below are composed for.
        Control<QComboBox>(w, "MODEL_X")->setCurrentIndex(0);
        Control<QLineEdit>(w, "Slaveaddr")->setText("1");
        auto* speeds = Control<QComboBox>(w, "Combt");
        speeds->setCurrentIndex(speeds->findText("9600"));
        return w;
    }
    // Presses button and waits for its request to be over; the status line then.
    QString Ask(frmMain& w, const char* button) {
        QSignalSpy finished(&w, &frmMain::requestFinished);
        QTest::mouseClick(Control<QPushButton>(w, button), Qt::LeftButton);
        if (!finished.wait(kReplyWaitMs))
            return QStringLiteral("(no end)");
        return finished.constFirst().constFirst().toString();
    }

    Pty port;
    ModalAnswerer boxes;
};

void TestNetworkPort::initTestCase() {
    // One COM port of this test's own, so that the list has one before the
    // network ports and no "no port" box interrupts.
    QVERIFY(port.Ok());
    qputenv("QTM830_PORTS", port.Path().toLocal8Bit());
}

void TestNetworkPort::cleanup() {
    i18n::RemoveLanguage();
    UserSettings().remove(QStringLiteral("Config"));
}

void TestNetworkPort::dialogTakesWhatNetTakes_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("named"); // what the dialog adds; empty when it refuses

    QTest::newRow("raw") << "zh" << 0 << "10.0.0.5"
                         << "4001"
                         << "tcp://10.0.0.5:4001";
    QTest::newRow("rfc2217, name") << "en" << 1 << "Gateway.Local"
                                   << "2217"
                                   << "rfc2217://gateway.local:2217";
    QTest::newRow("modbus-tcp, IPv6") << "zh" << 2 << "::1"
                                      << "502"
                                      << "modbus-tcp://[::1]:502";
    QTest::newRow("no host") << "zh" << 0 << ""
                             << "4001"
                             << "";
    QTest::newRow("port 0") << "en" << 0 << "10.0.0.5"
                            << "0"
                            << "";
    QTest::newRow("port too big") << "zh" << 2 << "10.0.0.5"
                                  << "65536"
                                  << "";
    QTest::newRow("signed port") << "en" << 1 << "10.0.0.5"
                                 << "+502"
                                 << "";
    QTest::newRow("bad host") << "zh" << 0 << "10.0.0.5/24"
                              << "4001"
                              << "";
    QTest::newRow("host with port") << "en" << 0 << "[::1]:80"
                                    << "4001"
                                    << "";
}

// The dialog adds what net/address takes, named as it names it, and for
// anything else shows net's own reason with OK disabled; nothing of it is cut,
// in either language.
void TestNetworkPort::dialogTakesWhatNetTakes() {
    QFETCH(QString, language);
    QFETCH(int, kind);
    QFETCH(QString, host);
    QFETCH(QString, port);
    QFETCH(QString, named);
    i18n::InstallLanguage(*i18n::LanguageFromCode(language));
    NetworkPortDialog dialog;
    dialog.show();
    Control<QComboBox>(dialog, "cmbKind")->setCurrentIndex(kind);
    Control<QLineEdit>(dialog, "txtHost")->setText(host);
    Control<QLineEdit>(dialog, "txtPort")->setText(port);
    QString why;
    const std::optional<net::Address> address = dialog.Named(&why);
    auto* ok = Control<QDialogButtonBox>(dialog, "buttons")->button(QDialogButtonBox::Ok);
    const QString shown = Control<QLabel>(dialog, "lblResult")->text();
    if (named.isEmpty()) {
        QVERIFY(!address);
        QVERIFY(!ok->isEnabled());
        QVERIFY(!why.isEmpty());
        QCOMPARE(shown, why);
        QVERIFY(!net::ParseAddress(net::SchemeOf(net::Kind(kind)) + "://" + host + ":" + port));
    } else {
        QVERIFY2(address, qPrintable(why));
        QCOMPARE(net::AddressName(*address), named);
        QVERIFY(ok->isEnabled());
        QVERIFY(shown.endsWith(named));
    }
    // Every text fits: the dialog is at least as large as its layout asks.
    QApplication::processEvents();
    for (auto* label : dialog.findChildren<QLabel*>())
        QVERIFY2(label->height() >= label->heightForWidth(label->width()) || !label->wordWrap(),
                 qPrintable(label->objectName()));
    QVERIFY(dialog.width() >= dialog.minimumSizeHint().width());
}

// Chosen, "添加网络端口…" opens the dialog and the list never stays on it; the
// port added is listed after the COM ports and chosen, and a window started
// anew lists it there again, chosen as the port opened last.
void TestNetworkPort::addedAfterComPortsAndKept() {
    const Served served("tcp", {"--model", "N"});
    QVERIFY(served.port);
    const QString name = QStringLiteral("tcp://127.0.0.1:%1").arg(served.port);
    {
        auto w = Window();
        auto* ports = Control<QComboBox>(w, "ComboPort");
        QCOMPARE(Entries(ports), (QStringList{"COM1", "添加网络端口…"}));
        QCOMPARE(ports->currentIndex(), 0);
        AnswerDialog(0, "127.0.0.1", QString::number(served.port));
        ports->setCurrentIndex(ports->count() - 1);
        QCOMPARE(ports->currentIndex(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(Entries(ports), (QStringList{"COM1", name, "添加网络端口…"}),
                                  kDialogWaitMs);
        QCOMPARE(ports->currentText(), name);
        // Wider than the design's list, each entry is whole in the drop-down.
        const QFontMetrics fm = ports->view()->fontMetrics();
        for (int i = 0; i < ports->count(); ++i)
            QVERIFY(fm.horizontalAdvance(ports->itemText(i)) < ports->view()->minimumWidth());
        // The list drops down again as it was.
        ports->showPopup();
        ports->hidePopup();
        QCOMPARE(Entries(ports), (QStringList{"COM1", name, "添加网络端口…"}));
        QCOMPARE(ports->currentText(), name);
        QTest::mouseClick(Control<QPushButton>(w, "cmdOpenPort"), Qt::LeftButton);
        QVERIFY2(w->StatusText().startsWith(name + " 已打开: "), qPrintable(w->StatusText()));
        QVERIFY(w->StatusText().endsWith("(设备服务器的线路设置, 本软件不改变)"));
        // The design's index is a COM port's, and stays the one stored before.
        QSettings settings = UserSettings();
        QVERIFY(!settings.contains("Config/ComPort"));
    }
    auto w = Window();
    auto* ports = Control<QComboBox>(w, "ComboPort");
    QCOMPARE(Entries(ports), (QStringList{"COM1", name, "添加网络端口…"}));
    QCOMPARE(ports->currentText(), name);
    // A COM port opened: the next window starts on it, by the design's index.
    ports->setCurrentIndex(0);
    QTest::mouseClick(Control<QPushButton>(w, "cmdOpenPort"), Qt::LeftButton);
    QVERIFY(w->Comm().PortOpen());
    w.reset();
    w = Window();
    QCOMPARE(Control<QComboBox>(w, "ComboPort")->currentText(), QString("COM1"));
    QCOMPARE(UserSettings().value("Config/ComPort").toString(), QString("0"));
}

void TestNetworkPort::hostileStore_data() {
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QStringList>("listed"); // network entries listed, in order
    QTest::addColumn<QString>("status");     // the start of what the status line says
    QTest::addColumn<int>("refused");

    const QString good = QStringLiteral("tcp://10.0.0.5:4001");
    QStringList many;
    for (int i = 0; i < 5000; ++i)
        many << QStringLiteral("tcp://10.0.%1.%2:4001").arg(i / 250).arg(i % 250 + 1);
    QStringList firstOfMany = many.mid(0, networkport::kMaxPorts);

    QTest::newRow("one") << QVariant(good) << QStringList{good} << "" << 0;
    QTest::newRow("bad forms") << QVariant(QStringList{
                                      "COM3", good, "tcp://10.0.0.5", "telnet://h:23", "tcp://h:0",
                                      "TCP://10.0.0.5:4001", "modbus-tcp://[::1]:502"})
                               << QStringList{good, "modbus-tcp://[::1]:502"}
                               << "已保存的网络端口 \"COM3\" 未采用: \"COM3\" 不是网络端口" << 5;
    QTest::newRow("thousands") << QVariant(many) << firstOfMany
                               << "已保存的网络端口多于 32 项, 其余 4968 项未采用" << 1;
    QTest::newRow("huge") << QVariant(QStringList{"tcp://" + QString(900000, 'a') + ":1", good})
                          << QStringList{good} << "已保存的网络端口 \"tcp://aaaa" << 1;
    QTest::newRow("a number") << QVariant(17) << QStringList{}
                              << "已保存的网络端口列表无法读取, 未采用" << 1;
    QTest::newRow("a map") << QVariant(QVariantMap{{"a", 1}}) << QStringList{}
                           << "已保存的网络端口列表无法读取, 未采用" << 1;
}

// A store whose network list is corrupt or hostile: every entry that names no
// port is refused with why, one line on the status line says so, and the
// window lists the rest after its COM ports.
void TestNetworkPort::hostileStore() {
    QFETCH(QVariant, stored);
    QFETCH(QStringList, listed);
    QFETCH(QString, status);
    QFETCH(int, refused);
    {
        QSettings settings = UserSettings();
        settings.setValue("Config/NetworkPorts", stored);
    }
    const networkport::Stored read = networkport::Read();
    QCOMPARE(int(read.refused.size()), refused);
    for (const QString& why : read.refused)
        QVERIFY2(why.size() < 300, qPrintable(why.left(300)));
    auto w = Window();
    QStringList expected = QStringList{"COM1"} + listed + QStringList{"添加网络端口…"};
    QCOMPARE(Entries(Control<QComboBox>(w, "ComboPort")), expected);
    QTRY_VERIFY_WITH_TIMEOUT(refused == 0 || w->StatusText().startsWith(status), 2000);
    if (refused == 0)
        QVERIFY(!w->StatusText().contains("未采用"));
}

void TestNetworkPort::readsAndWritesThroughNetwork_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QStringList>("line"); // the module's, which the window's lists name
    QTest::addColumn<QString>("note");     // said beside the line once open

    const QStringList at9600 = {"9600", "None"};
    QTest::newRow("RTU over TCP, qtm830-sim --tcp")
        << "tcp" << at9600 << "(设备服务器的线路设置, 本软件不改变)";
    QTest::newRow("Modbus TCP, qtm830-sim --modbus-tcp")
        << "modbus-tcp" << at9600 << "(网关的线路设置, 本软件不改变)";
    QTest::newRow("RFC 2217, ser2net at 38400-E-1")
        << "rfc2217" << QStringList{"38400", "Even"} << "(已在远端设定)";
}

// Through the dialog's port the window reads the ID and CH1 and writes an
// offset, every field, status line and the monitor as on a serial port, the
// link framing by length. Through RFC 2217 the window sets the far end's line.
void TestNetworkPort::readsAndWritesThroughNetwork() {
    QFETCH(QString, kind);
    QFETCH(QStringList, line);
    QFETCH(QString, note);
    const Served served(kind, {"--model", "N", "--id", "4660", "--temp1", "25.3", "--baud", line[0],
                               "--parity", line[1].toLower()});
    QVERIFY2(served.port, "the peer came up");
    auto w = Window();
    Control<QComboBox>(w, "Combt")->setCurrentText(line[0]);
    Control<QComboBox>(w, "Parity")->setCurrentText(line[1]);
    auto* ports = Control<QComboBox>(w, "ComboPort");
    const int kindEntry = kind == "tcp" ? 0 : kind == "rfc2217" ? 1 : 2;
    AnswerDialog(kindEntry, "127.0.0.1", QString::number(served.port));
    ports->setCurrentIndex(ports->count() - 1);
    const QString name = QStringLiteral("%1://127.0.0.1:%2").arg(kind).arg(served.port);
    QTRY_COMPARE_WITH_TIMEOUT(ports->currentText(), name, kDialogWaitMs);
    QTest::mouseClick(Control<QPushButton>(w, "cmdOpenPort"), Qt::LeftButton);
    QCOMPARE(w->StatusText(), QStringLiteral("%1 已打开: %2 bit/s, 停止位 1, 校验 %3 %4")
                                  .arg(name, line[0], line[1], note));
    QVERIFY(!Control<QPushButton>(w, "cmdOpenPort")->isEnabled());

    QVERIFY(Ask(*w, "Command58").contains("读取成功"));
    QCOMPARE(Control<QLineEdit>(w, "random_ID")->text(), QString("4660"));
    QVERIFY(Ask(*w, "Command8").contains("读取成功"));
    QCOMPARE(Control<QLineEdit>(w, "CH1")->text(), QString("25.3"));
    Control<QLineEdit>(w, "just1")->setText("-1.25");
    QVERIFY(Ask(*w, "Command3").contains("写入成功"));
    Control<QLineEdit>(w, "just1")->clear();
    QVERIFY(Ask(*w, "Command2").contains("读取成功"));
    QCOMPARE(Control<QLineEdit>(w, "just1")->text(), QString("-1.25"));

    // The monitor logs each request and its reply, as on a serial port.
    const QString monitor = w->MonitorText();
    QVERIFY2(monitor.contains("发送: \r\n01 03 00 21 00 01 D4 00"), qPrintable(monitor));
    QVERIFY(monitor.contains("接收: \r\n01 03 02 12 34"));
    QVERIFY(monitor.contains("发送: \r\n01 06 01 F4 FF 83 C9 95"));
    QCOMPARE(monitor.count("接收: "), 4);
    QVERIFY(boxes.seen.isEmpty());

    QTest::mouseClick(Control<QPushButton>(w, "cmdClosePort"), Qt::LeftButton);
    QCOMPARE(w->StatusText(), name + " 已关闭");
    QVERIFY(Control<QPushButton>(w, "cmdOpenPort")->isEnabled());
}

// rfc2217:// to a device server in raw mode, which speaks no Telnet: the
// status line says the far end left the option unanswered and the line is the
// server's, and the window reads on at the server's line.
void TestNetworkPort::farEndThatSetsNoLineIsTold() {
    const SimProcess sim({"--model", "N", "--id", "4660"});
    QVERIFY(!sim.device.isEmpty());
    const peers::Ser2net ser2net(QStringLiteral("tcp"), sim.device);
    QVERIFY(ser2net.Port());
    const QString name = QStringLiteral("rfc2217://127.0.0.1:%1").arg(ser2net.Port());
    networkport::Write({*net::ParseAddress(name)});
    auto w = Window();
    auto* ports = Control<QComboBox>(w, "ComboPort");
    ports->setCurrentIndex(1);
    QTest::mouseClick(Control<QPushButton>(w, "cmdOpenPort"), Qt::LeftButton);
    const QString opened =
        name + " 已打开: 9600 bit/s, 停止位 1, 校验 None (设备服务器的线路设置, 本软件不改变)";
    QCOMPARE(w->StatusText(), opened);
    QTRY_VERIFY_WITH_TIMEOUT(w->StatusText().startsWith(opened + "; "), 2000);
    QVERIFY2(w->StatusText().contains("未应答 Telnet 选项"), qPrintable(w->StatusText()));
    QVERIFY(Ask(*w, "Command58").contains("读取成功"));
    QCOMPARE(Control<QLineEdit>(w, "random_ID")->text(), QString("4660"));
}

// The far end goes away while the port is open: the next request ends as a
// connection lost, the port closes, the status line says so in a network's
// words, and 打开 connects again once the far end is back.
void TestNetworkPort::droppedConnectionIsTold() {
    auto served = std::make_unique<Served>("tcp", QStringList{"--model", "N", "--id", "4660"});
    QVERIFY(served->port);
    const int port = served->port;
    // The link's words are English at their source, as qtm830ctl's.
    i18n::InstallLanguage(i18n::Language::Chinese);
    const QString name = QStringLiteral("tcp://127.0.0.1:%1").arg(port);
    networkport::Write({*net::ParseAddress(name)});
    auto w = Window();
    Control<QComboBox>(w, "ComboPort")->setCurrentIndex(1);
    QTest::mouseClick(Control<QPushButton>(w, "cmdOpenPort"), Qt::LeftButton);
    QVERIFY(Ask(*w, "Command58").contains("读取成功"));
    served.reset();
    QCOMPARE(Ask(*w, "Command58"), QString("ID 读取 (站 1): 网络连接已断开"));
    QTRY_VERIFY_WITH_TIMEOUT(Control<QPushButton>(w, "cmdOpenPort")->isEnabled(), kReplyWaitMs);
    QCOMPARE(w->StatusText(), name + " 已断开: 网络连接已断开, 请按“打开”重新连接");
    QVERIFY(Control<QComboBox>(w, "ComboPort")->isEnabled());
    // Back: the same entry connects again.
    const SimProcess back(
        {"--model", "N", "--id", "4661", "--tcp", QStringLiteral("127.0.0.1:%1").arg(port)});
    QVERIFY(!back.device.isEmpty());
    QTest::mouseClick(Control<QPushButton>(w, "cmdOpenPort"), Qt::LeftButton);
    QVERIFY2(w->StatusText().startsWith(name + " 已打开: "), qPrintable(w->StatusText()));
    QVERIFY(Ask(*w, "Command58").contains("读取成功"));
    QCOMPARE(Control<QLineEdit>(w, "random_ID")->text(), QString("4661"));
}

// Nothing listens: the status line says the host refused, and the window goes
// on: the COM port opens and the network port is tried again.
void TestNetworkPort::refusedConnectionLeavesWindowUsable() {
    int free = 0;
    {
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        free = probe.serverPort();
    }
    const QString name = QStringLiteral("tcp://127.0.0.1:%1").arg(free);
    networkport::Write({*net::ParseAddress(name)});
    auto w = Window();
    auto* ports = Control<QComboBox>(w, "ComboPort");
    ports->setCurrentIndex(1);
    QCOMPARE(ports->currentText(), name);
    QTest::mouseClick(Control<QPushButton>(w, "cmdOpenPort"), Qt::LeftButton);
    QCOMPARE(w->StatusText(),
             name + " 打开失败: " + serial::PortStatusText(serial::PortStatus::ConnectionRefused));
    QVERIFY(Control<QPushButton>(w, "cmdOpenPort")->isEnabled());
    QVERIFY(ports->isEnabled());
    QTest::mouseClick(Control<QPushButton>(w, "Command58"), Qt::LeftButton);
    QVERIFY(boxes.texts().size() == 1);
    ports->setCurrentIndex(0);
    QTest::mouseClick(Control<QPushButton>(w, "cmdOpenPort"), Qt::LeftButton);
    QVERIFY(w->Comm().PortOpen());
    QVERIFY(w->StatusText().startsWith("COM1 已打开: "));
    QVERIFY(!w->StatusText().contains("("));
}

QTEST_MAIN(TestNetworkPort)
#include "tst_network_port.moc"
