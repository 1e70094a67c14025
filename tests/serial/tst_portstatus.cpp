// SPDX-License-Identifier: GPL-3.0-or-later
// Why a port could not be opened or set: what each serial library result comes
// to, and each kind's one text in both languages and in the log.
#include "i18n/language.h"
#include "serial/pcomm/pcomm.h"
#include "serial/portstatus.h"

#include <QSet>
#include <QTest>

using serial::PortStatus;

// Follows a port failure along its two steps: a serial library result becomes a PortStatus, and
// that status becomes a text for the window or for the log. Data tables pin each step row by row,
// and a last loop over the enum catches kinds with an empty or shared text. The interface language
// is state shared by the whole process, so a test that installs one relies on cleanup to take it
// away again. Declaring the metatype lets the enum travel through QTest's data columns.
Q_DECLARE_METATYPE(PortStatus)

class TestPortStatus : public QObject {
    Q_OBJECT

private slots:
    // Runs after every data row, even one that failed halfway. Without it the English installed at
    // the end of text() would still be active in the next row, whose first check expects Chinese
    // with no language installed.
    void cleanup() { i18n::RemoveLanguage(); }
    void ofSio_data();
    void ofSio();
    void text_data();
    void text();
    void everyKindToldApart();
};

void TestPortStatus::ofSio_data() {
    QTest::addColumn<int>("result");
    QTest::addColumn<PortStatus>("status");
    QTest::newRow("ok") << int(Sio::Ok) << PortStatus::Ok;
    QTest::newRow("no device") << int(Sio::NoDevice) << PortStatus::NoDevice;
    QTest::newRow("busy") << int(Sio::Busy) << PortStatus::Busy;
    // Another port number holds the same device.
    QTest::newRow("already open") << int(Sio::AlreadyOpen) << PortStatus::Busy;
    QTest::newRow("access denied") << int(Sio::AccessDenied) << PortStatus::AccessDenied;
    QTest::newRow("open failed") << int(Sio::OpenFailed) << PortStatus::OpenFailed;
    QTest::newRow("setting refused") << int(Sio::SettingRefused) << PortStatus::SettingRefused;
    // Two library results share this kind: a parameter the library rejects reads the same as a
    // setting the port refuses.
    QTest::newRow("bad parameter") << int(Sio::BadParameter) << PortStatus::SettingRefused;
    QTest::newRow("not open") << int(Sio::NotOpen) << PortStatus::NotOpen;
    // A device that vanished while open is reported like a port that was never opened.
    QTest::newRow("device lost") << int(Sio::DeviceLost) << PortStatus::NotOpen;
    // A refused write has no kind of its own and ends in the general failure, as an unknown code
    // does.
    QTest::newRow("write refused") << int(Sio::WriteRefused) << PortStatus::OpenFailed;
    // A code outside the library's results must still come out as a failure, never as Ok.
    QTest::newRow("unknown code") << -1000 << PortStatus::OpenFailed;
}

void TestPortStatus::ofSio() {
    QFETCH(int, result);
    QFETCH(PortStatus, status);
    QCOMPARE(serial::StatusOfSio(result), status);
}

void TestPortStatus::text_data() {
    QTest::addColumn<PortStatus>("status");
    QTest::addColumn<QString>("chinese");
    QTest::addColumn<QString>("english");
    // The log's words, English whatever the interface's language.
    QTest::addColumn<QString>("log");
    QTest::newRow("ok") << PortStatus::Ok << "已打开"
                        << "open"
                        << "opened";
    QTest::newRow("no device") << PortStatus::NoDevice << "串口不存在"
                               << "no such device"
                               << "no such device";
    QTest::newRow("busy") << PortStatus::Busy << "串口被其他程序占用"
                          << "the port is in use"
                          << "busy, another program or port holds it";
    // The interface texts carry the advice about the dialout group; the log's text leaves it out.
    QTest::newRow("access denied")
        << PortStatus::AccessDenied << "没有权限 (Linux: 请将用户加入 dialout 组后重新登录)"
        << "no permission to open the port (Linux: add the user to the dialout group, then log "
           "in again)"
        << "no permission to open it";
    QTest::newRow("open failed") << PortStatus::OpenFailed << "无法打开串口"
                                 << "the port cannot be opened"
                                 << "the device cannot be opened";
    // This kind has its own text although ofSio_data expects Sio::AlreadyOpen to become Busy, so
    // the row reaches it directly.
    QTest::newRow("already open") << PortStatus::AlreadyOpen << "串口已打开"
                                  << "the port is already open"
                                  << "already open";
    // The 43000 is the speed text() passes in. The log's text has no number, because
    // PortStatusLogText takes the status alone.
    QTest::newRow("speed") << PortStatus::SpeedNotInTable << "串口不支持波特率 43000"
                           << "the port does not support 43000 baud"
                           << "no such speed in the speed table";
    QTest::newRow("setting refused") << PortStatus::SettingRefused << "串口不接受该设置"
                                     << "the port refuses this setting"
                                     << "it refused these settings";
    QTest::newRow("parity not held") << PortStatus::ParityNotHeld << "串口不能带校验位"
                                     << "the port cannot send a parity bit"
                                     << "it cannot carry a parity bit";
    QTest::newRow("not open") << PortStatus::NotOpen << "串口未打开"
                              << "the port is not open"
                              << "not open";
    // From here on the kinds concern a network connection; no row of ofSio_data leads to them.
    QTest::newRow("host not found") << PortStatus::HostNotFound << "找不到主机"
                                    << "host not found"
                                    << "the host's name does not resolve";
    QTest::newRow("connection refused") << PortStatus::ConnectionRefused << "主机拒绝连接"
                                        << "the host refused the connection"
                                        << "the host refused the connection";
    QTest::newRow("host no answer") << PortStatus::HostNoAnswer << "主机在连接超时内无应答"
                                    << "the host did not answer in time to connect"
                                    << "the host did not answer within the connect timeout";
    QTest::newRow("connection lost") << PortStatus::ConnectionLost << "网络连接已断开"
                                     << "the network connection was dropped"
                                     << "the connection was dropped";
    QTest::newRow("network failed") << PortStatus::NetworkFailed << "网络故障"
                                    << "network failure"
                                    << "the network failed";
}

void TestPortStatus::text() {
    QFETCH(PortStatus, status);
    QFETCH(QString, chinese);
    QFETCH(QString, english);
    QFETCH(QString, log);
    QCOMPARE(QLatin1String(serial::PortStatusLogText(status)), log);
    // Handed over for every status, though only the SpeedNotInTable row expects to see it; the
    // exact comparisons show that the other texts ignore it.
    const QString speed = QStringLiteral("43000");
    // With no language installed the text is Chinese, the same as after installing Chinese
    // explicitly.
    QCOMPARE(serial::PortStatusText(status, speed), chinese);
    i18n::InstallLanguage(i18n::Language::Chinese);
    QCOMPARE(serial::PortStatusText(status, speed), chinese);
    // Installed over Chinese without removing that first, so this also checks that one language
    // replaces another.
    i18n::InstallLanguage(i18n::Language::English);
    QCOMPARE(serial::PortStatusText(status, speed), english);
}

// A kind the table forgot would have no text, or share one.
void TestPortStatus::everyKindToldApart() {
    QSet<QString> texts;
    QSet<QString> logTexts;
    // Walks the enum by number, so its values must run without gaps from Ok to NetworkFailed. A
    // kind added after NetworkFailed is covered only once this bound and the counts below move
    // with it.
    for (int k = int(PortStatus::Ok); k <= int(PortStatus::NetworkFailed); ++k) {
        const QString text = serial::PortStatusText(PortStatus(k), QStringLiteral("9600"));
        const QString logText = QLatin1String(serial::PortStatusLogText(PortStatus(k)));
        // Needed beside the counts below: a single empty text would still be a distinct set entry.
        // The message gives the number of the kind at fault.
        QVERIFY2(!text.isEmpty() && !logText.isEmpty(), qPrintable(QString::number(k)));
        texts.insert(text);
        logTexts.insert(logText);
    }
    // A set keeps equal texts once, so two kinds sharing a text leave it one short. The + 1 counts
    // Ok, which has the value 0.
    QCOMPARE(texts.size(), int(PortStatus::NetworkFailed) + 1);
    QCOMPARE(logTexts.size(), int(PortStatus::NetworkFailed) + 1);
}

QTEST_GUILESS_MAIN(TestPortStatus)
#include "tst_portstatus.moc"
