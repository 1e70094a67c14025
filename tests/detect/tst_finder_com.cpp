// SPDX-License-Identifier: GPL-3.0-or-later
// The module finder on ports Windows names COMn, against a QTM830H behind one
// of them that answers at 19200 bit/s, no parity, 1 stop bit, as station 3.
// QTM830_TEST_FINDER_PORT names that port; scripts/windows --test runs
// qtm830-sim that way behind a Wine COM port. Without it the test skips.
#include "finder_scan.h"

#include <QTest>

#include <algorithm>

namespace {

constexpr LineSetting kModuleLine{19200, Parity::None, 1};
constexpr int kStation = 3;
constexpr int kMissingPort = 251;

} // namespace

class TestFinderCom : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void findsModule();
    void missingPort();

private:
    QString name_;
    int port_ = 0;
};

void TestFinderCom::initTestCase() {
    name_ = qEnvironmentVariable("QTM830_TEST_FINDER_PORT");
    if (name_.isEmpty()) {
        QSKIP("QTM830_TEST_FINDER_PORT names no port with a module behind it");
    }
    port_ = sio_PortOf(name_);
    QVERIFY2(port_ > 0, qPrintable(name_));
}

void TestFinderCom::findsModule() {
    // Offered among the ports with a device behind them, as the window lists them.
    const std::vector<int> withDevice = detect::PortsWithDevice();
    QVERIFY2(std::find(withDevice.begin(), withDevice.end(), port_) != withDevice.end(),
             qPrintable(name_));

    Finder finder;
    Options options;
    options.ports = {port_};
    options.speeds = {9600, 19200};
    const auto results = Scan(finder, options);
    QCOMPARE(results.size(), std::size_t{1});
    const PortResult& r = results[0];
    QCOMPARE(r.status, PortResult::Status::Found);
    QCOMPARE(r.port, port_);
    QCOMPARE(r.modules.size(), std::size_t{1});
    const detect::Module& m = r.modules[0];
    QCOMPARE(m.line.baud, kModuleLine.baud);
    QCOMPARE(m.line.stopBits, kModuleLine.stopBits);
    QCOMPARE(m.station, kStation);
    // The model as the module tells it: N, or D or H, which no read tells apart.
    QVERIFY2(m.model == protocol::ModelN ||
                 m.possibleModels == (std::vector<int>{protocol::ModelD, protocol::ModelH}),
             qPrintable(detect::ModelText(m)));
    // Every candidate at 9600 bit/s went unanswered before it.
    QVERIFY2(r.tried > 1, qPrintable(QString::number(r.tried)));

    // The port is free again.
    QCOMPARE(sio_open(port_), int(Sio::Ok));
    sio_close(port_);
}

void TestFinderCom::missingPort() {
    Finder finder;
    Options options;
    options.ports = {kMissingPort};
    const auto results = Scan(finder, options);
    QCOMPARE(results.size(), std::size_t{1});
    QCOMPARE(results[0].status, PortResult::Status::PortFailed);
    QCOMPARE(results[0].portStatus, serial::PortStatus::NoDevice);
    QCOMPARE(results[0].device, QStringLiteral("COM%1").arg(kMissingPort));
}

QTEST_GUILESS_MAIN(TestFinderCom)
#include "tst_finder_com.moc"
