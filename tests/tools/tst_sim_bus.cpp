// SPDX-License-Identifier: GPL-3.0-or-later
// qtm830-sim playing a bus of several modules on one pseudo-terminal: each
// station answered by its module alone, at that module's line settings, and
// requests several modules answer arriving as overlapping garbage.
#include <QTest>
#include <poll.h>
#include <unistd.h>

#include "sim_process.h"

namespace {

// Three models, one of them at another speed; station 20 is nobody's.
const QStringList threeModules = {"--module", "N:1",  "--module", "K:7,baud=19200,id=0x2222",
                                  "--module", "P:200"};
constexpr int HardwareId = 0x0021;
constexpr int StationRegister = 0x001E;
constexpr int SensorType = 0x00DC;

std::uint16_t crc16(const QByteArray& bytes) {
    std::uint16_t crc = 0xFFFF;
    for (char c : bytes) {
        crc ^= static_cast<std::uint8_t>(c);
        for (int i = 0; i < 8; ++i)
            crc = (crc & 1) ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001) : crc >> 1;
    }
    return crc;
}

bool checkPasses(const QByteArray& frame) {
    if (frame.size() < 4)
        return false;
    const std::uint16_t crc = crc16(frame.left(frame.size() - 2));
    return static_cast<std::uint8_t>(frame.at(frame.size() - 2)) == (crc & 0xFF) &&
           static_cast<std::uint8_t>(frame.at(frame.size() - 1)) == crc >> 8;
}

// Sends a read of one register to `station` and returns everything that comes back
// within `ms`.
QByteArray exchange(Master& master, int station, int address, int ms = 300) {
    const std::uint8_t request[] = {std::uint8_t(station), 0x03, std::uint8_t(address >> 8),
                                    std::uint8_t(address), 0x00, 0x01};
    modbus_flush(master.ctx);
    if (modbus_send_raw_request(master.ctx, request, sizeof request) <= 0)
        return {};
    QByteArray got;
    QElapsedTimer t;
    t.start();
    for (qint64 left = ms; left > 0; left = ms - t.elapsed()) {
        pollfd p{master.fd(), POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left)) <= 0)
            continue;
        char buf[256];
        const ssize_t n = ::read(master.fd(), buf, sizeof buf);
        if (n > 0)
            got.append(buf, n);
    }
    return got;
}

} // namespace

class TestSimBus : public QObject {
    Q_OBJECT

private slots:
    // Each station answers with its own registers; a module at another speed and a
    // station nobody has stay silent.
    void eachStationAlone() {
        SimProcess sim(threeModules);
        QVERIFY(!sim.device.isEmpty());
        {
            Master master(sim.device, 9600);
            QVERIFY(master.ctx);
            QCOMPARE(master.read(1, HardwareId).values, std::vector<std::uint16_t>{14972});
            QCOMPARE(master.read(200, HardwareId).values, std::vector<std::uint16_t>{14974});
            QCOMPARE(master.read(200, SensorType).values, std::vector<std::uint16_t>{0});
            QCOMPARE(master.read(1, SensorType).error, EMBXILADD); // N has none
            QVERIFY(master.unanswered(7, HardwareId));             // at 19200
            QVERIFY(master.unanswered(20, HardwareId));
            QCOMPARE(master.read(200, StationRegister).values, std::vector<std::uint16_t>{200});
        }
        Master master(sim.device, 19200);
        QCOMPARE(master.read(7, HardwareId).values, std::vector<std::uint16_t>{0x2222});
        QCOMPARE(master.read(7, SensorType).values, std::vector<std::uint16_t>{16});
        QVERIFY(master.unanswered(1, HardwareId));
    }

    // A request several modules answer: their bytes overlap, and what arrives is
    // as long as a reply but fails its check. Where one module alone listens,
    // station 0 is its own again.
    void collisions_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("station");
        QTest::addColumn<int>("baud");
        QTest::addColumn<bool>("garbled");
        QTest::newRow("station 0, two listen") << threeModules << 0 << 9600 << true;
        QTest::newRow("station 0, one listens") << threeModules << 0 << 19200 << false;
        // Equal replies too: no two modules keep time bit for bit.
        QTest::newRow("one station twice")
            << QStringList{"--module", "N:3", "--module", "N:3"} << 3 << 9600 << true;
    }
    void collisions() {
        QFETCH(QStringList, arguments);
        QFETCH(int, station);
        QFETCH(int, baud);
        QFETCH(bool, garbled);
        SimProcess sim(arguments);
        Master master(sim.device, baud);
        QVERIFY(master.ctx);
        const QByteArray got = exchange(master, station, StationRegister);
        QCOMPARE(got.size(), 7); // station, function, count, value, CRC
        QCOMPARE(checkPasses(got), !garbled);
        if (!garbled) // station 7 itself answers, with station 0 in its reply
            QCOMPARE(got.left(5).toHex(), QByteArray("0003020007"));
    }

    // A restart moves one module to its new station; the others keep theirs.
    void restartMovesOneModule() {
        SimProcess sim(threeModules);
        Master master(sim.device, 9600);
        QVERIFY(master.ctx);
        QCOMPARE(errorText(master.write(1, StationRegister, 20)), errorText(0));
        QCOMPARE(errorText(master.write(1, 0x0025, 0x55AA)), errorText(0));
        QCOMPARE(master.read(20, HardwareId).values, std::vector<std::uint16_t>{14972});
        QVERIFY(master.unanswered(1, HardwareId));
        QCOMPARE(master.read(200, HardwareId).values, std::vector<std::uint16_t>{14974});
    }
};

QTEST_GUILESS_MAIN(TestSimBus)
#include "tst_sim_bus.moc"
