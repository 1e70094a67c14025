// SPDX-License-Identifier: GPL-3.0-or-later
// The master on a port Windows names COMn, against a QTM830K behind it that
// answers at 19200 bit/s, no parity, 2 stop bits, as station 17 with hardware
// id 0x4D2. QTM830_TEST_MASTER_PORT names the port; scripts/windows --test runs
// qtm830-sim that way behind a Wine COM port. Without it there is nothing to
// talk to and the test skips.
#include "codec/codec.h"
#include "master/master.h"
#include "protocol/registers.h"
#include "serial/pcomm/pcomm.h"

#include <QSerialPort>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>

#ifdef Q_OS_WIN
#include <qt_windows.h>
#endif

namespace {

using master::Exchange;
using master::LineSetting;
using master::Parity;
using master::PortStatus;

constexpr LineSetting kModuleLine{19200, Parity::None, 2};
constexpr std::uint8_t kStation = 17;
constexpr std::uint16_t kHardwareId = 0x4D2;
constexpr std::uint16_t kSensorK = 16; // the K model's first entry, plus 16
constexpr std::uint8_t kWriteOne = 0x06;
// A port number no Windows machine here has.
constexpr int kMissingPort = 250;

ByteArray WriteRequest(std::uint8_t station, std::uint16_t address, std::uint16_t value) {
    ByteArray frame{station,
                    kWriteOne,
                    static_cast<std::uint8_t>(address >> 8),
                    static_cast<std::uint8_t>(address & 0xFF),
                    static_cast<std::uint8_t>(value >> 8),
                    static_cast<std::uint8_t>(value & 0xFF)};
    const CrcBytes crc = GetCRC(frame, frame.size());
    frame.push_back(crc.crcL);
    frame.push_back(crc.crcH);
    return frame;
}

bool UnderWine() {
#ifdef Q_OS_WIN
    const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    return ntdll && ::GetProcAddress(ntdll, "wine_get_version");
#else
    return false;
#endif
}

Exchange Ask(master::Master& m, const ByteArray& request) {
    QSignalSpy spy(&m, &master::Master::finished);
    if (!m.Send(request) || (spy.isEmpty() && !spy.wait(5000))) {
        return {};
    }
    return spy.takeFirst().at(0).value<Exchange>();
}

} // namespace

class TestMasterCom : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void portNames_data();
    void portNames();
    void readsAndWrites();
    void refusals();

private:
    QString name_;
    int port_ = 0;
};

void TestMasterCom::initTestCase() {
    qRegisterMetaType<Exchange>();
    name_ = qEnvironmentVariable("QTM830_TEST_MASTER_PORT");
    if (name_.isEmpty()) {
        QSKIP("QTM830_TEST_MASTER_PORT names no port with a module behind it");
    }
    port_ = sio_PortOf(name_);
    QVERIFY2(port_ > 0, qPrintable(name_));
}

void TestMasterCom::portNames_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("port");
    QTest::newRow("COM7") << "COM7" << 7;
    QTest::newRow("lower case") << "com7" << 7;
    QTest::newRow("device path") << "\\\\.\\COM12" << 12;
    QTest::newRow("two digits") << "COM250" << 250;
    QTest::newRow("no number") << "COM" << 0;
    QTest::newRow("trailing letter") << "COM7x" << 0;
    QTest::newRow("zero") << "COM0" << 0;
    QTest::newRow("other device") << "LPT1" << 0;
    QTest::newRow("empty") << "" << 0;
}

void TestMasterCom::portNames() {
    QFETCH(QString, name);
    QFETCH(int, port);
    QCOMPARE(sio_PortOf(name), port);
    if (port > 0) {
        QCOMPARE(sio_PortPath(port), QStringLiteral("COM%1").arg(port));
    }
}

void TestMasterCom::readsAndWrites() {
    // Listed as Windows lists its ports, so the window and the finder offer it.
    const std::vector<int> listed = sio_PortNumbers();
    QVERIFY2(std::find(listed.begin(), listed.end(), port_) != listed.end(), qPrintable(name_));

    master::Master m;
    QCOMPARE(m.Open(port_, kModuleLine), PortStatus::Ok);
    m.SetResponseTimeoutMs(1000);
    for (const auto& [station, address, value] :
         {std::tuple{0, protocol::reg::Station, int(kStation)},
          std::tuple{int(kStation), protocol::reg::HardwareId, int(kHardwareId)},
          std::tuple{int(kStation), protocol::reg::SensorType, int(kSensorK)}}) {
        const Exchange e = Ask(m, master::ReadRequest(std::uint8_t(station), address));
        QVERIFY2(e.Answered(), qPrintable(QString::number(address, 16)));
        QCOMPARE(e.Register(0), std::optional<std::uint16_t>(value));
    }

    // A write is echoed, read back, and set back.
    const ByteArray write = WriteRequest(kStation, protocol::reg::OffsetPK1, 25);
    Exchange e = Ask(m, write);
    QVERIFY(e.Answered());
    QCOMPARE(e.received, write);
    e = Ask(m, master::ReadRequest(kStation, protocol::reg::OffsetPK1));
    QCOMPARE(e.Register(0), std::optional<std::uint16_t>(25));
    QVERIFY(Ask(m, WriteRequest(kStation, protocol::reg::OffsetPK1, 0)).Answered());

    // Another station stays silent; at another stop bit setting the module
    // hears nothing it understands; back at its own it answers again.
    m.SetResponseTimeoutMs(300);
    QCOMPARE(Ask(m, master::ReadRequest(kStation + 1, protocol::reg::Station)).outcome,
             Exchange::Outcome::NoReply);
    QCOMPARE(m.SetLine({19200, Parity::None, 1}), PortStatus::Ok);
    QCOMPARE(Ask(m, master::ReadRequest(0, protocol::reg::Station)).outcome,
             Exchange::Outcome::NoReply);
    QCOMPARE(m.SetLine(kModuleLine), PortStatus::Ok);
    m.SetResponseTimeoutMs(1000);
    QCOMPARE(Ask(m, master::ReadRequest(0, protocol::reg::Station)).Register(0),
             std::optional<std::uint16_t>(kStation));
    m.Close();
    QVERIFY(!m.IsOpen());
}

void TestMasterCom::refusals() {
    master::Master m;
    QCOMPARE(m.Open(kMissingPort, kModuleLine), PortStatus::NoDevice);
    QCOMPARE(m.Open(port_, {43000, Parity::None, 1}), PortStatus::SpeedNotInTable);
    QVERIFY(!m.IsOpen());

    // A port another program holds is left alone. Windows opens a COM port for
    // one handle at a time; Wine opens it for as many as ask.
    if (UnderWine()) {
        QSKIP("Wine opens a COM port for a second handle; Windows refuses it");
    }
    QSerialPort holder;
    holder.setPortName(name_);
    QVERIFY2(holder.open(QIODevice::ReadWrite), qPrintable(holder.errorString()));
    QCOMPARE(m.Open(port_, kModuleLine), PortStatus::Busy);
    holder.close();
    QCOMPARE(m.Open(port_, kModuleLine), PortStatus::Ok);
}

QTEST_GUILESS_MAIN(TestMasterCom)
#include "tst_master_com.moc"
