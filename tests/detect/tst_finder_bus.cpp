// SPDX-License-Identifier: GPL-3.0-or-later
// The module finder on a simulated RS-485 bus: the three outcomes of a probe
// (silence, one module, several at once), the sweep of stations that follows
// several, the sweep on demand, and stopping a sweep; the allowance of a
// station from the line's measured turnaround, slow modules, late replies, and
// stations where several modules answer told from one damaged reply.
#include "../support/ptypeer.h"
#include "../tools/sim_process.h"
#include "finder_scan.h"

#include <QTest>

#include <map>
#include <memory>

Q_DECLARE_METATYPE(PtyPeer::Script)

namespace {

// The sweep's default allowance is tight for a machine busy with other tests.
constexpr double kTestAllowanceMs = 30;

// Two modules at 115200 (N at 1, P at 200), K at 19200 alone; station 20, which
// the tests also ask for, is nobody's.
const QStringList kBus = {"--baud",   "115200",   "--module",
                          "N:1",      "--module", "K:7,baud=19200,id=0x2222",
                          "--module", "P:200"};
const LineSetting kFast{115200, Parity::None, 1};

// Station -> "model, ID, line" of every module found.
std::map<int, QString> Found(const PortResult& r) {
    std::map<int, QString> found;
    for (const detect::Module& m : r.modules) {
        found[m.station] = QStringLiteral("%1 %2 %3")
                               .arg(detect::ModelText(m))
                               .arg(m.hardwareId)
                               .arg(master::SettingText(m.line));
    }
    return found;
}

// What modules sharing station 2 send at once: its station, function and byte
// count, then their IDs and CRCs overlapping (0 bits win).
const ByteArray kOverlapped = {0x02, 0x03, 0x02, 0x3A, 0x7C, 0x2A, 0x05};
// Several modules answering station 00 at once.
const ByteArray kProbeOverlapped = {0x00, 0x03, 0x02, 0x00, 0x00, 0x04, 0x00};

// A scripted bus at 9600-N-1: station 00 draws overlapping replies, station 6
// answers at once, and station 2 as what says; 3 to 5 are silent, so that a
// late reply of station 2 lands in their turns.
PtyPeer::Script Bus(std::function<std::vector<Chunk>(int ask)> station2) {
    return
        [station2, asks = std::make_shared<int>(0)](const ByteArray& request, const termios& line) {
            if (cfgetospeed(&line) != B9600)
                return std::vector<Chunk>{};
            switch (request[0]) {
            case 0:
                return std::vector<Chunk>{{0, kProbeOverlapped}};
            case 2:
                return station2(++*asks);
            case 6:
                return std::vector<Chunk>{{0, PtyPeer::ReadReply(6, 0x6666)}};
            default:
                return std::vector<Chunk>{};
            }
        };
}

// Station: proof of every collision.
QStringList Collisions(const PortResult& r) {
    QStringList collisions;
    for (const detect::Collision& c : r.stationCollisions)
        collisions << QStringLiteral("%1: %2").arg(c.station).arg(c.proof);
    return collisions;
}

QStringList Stations(const PortResult& r) {
    QStringList stations;
    for (const auto& [station, what] : Found(r))
        stations << QString::number(station);
    return stations;
}

} // namespace

class TestFinderBus : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { qunsetenv("QTM830_PORTS"); }

    void findsEveryModule_data() {
        QTest::addColumn<std::vector<std::int32_t>>("speeds");
        QTest::addColumn<bool>("sweepAll");
        QTest::addColumn<bool>("sweepBus");
        QTest::addColumn<int>("sweepLast");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<int>("collisions");
        QTest::addColumn<int>("swept");
        const QString n = QStringLiteral("1: QTM830N 14972 115200-N-1");
        const QString k = QStringLiteral("7: QTM830K 8738 19200-N-1");
        const QString p = QStringLiteral("200: QTM830P 14974 115200-N-1");
        // Station 00 draws garbage at 115200: the sweep finds both there.
        QTest::newRow("several answer: swept") << std::vector<std::int32_t>{115200} << false
                                               << false << 247 << QStringList{n, p} << 1 << 1;
        // Every setting: K answers the probe alone and is taken as it stands; the
        // sweep at 115200 stops short of 200.
        QTest::newRow("every setting") << std::vector<std::int32_t>{115200, 19200} << true << false
                                       << 24 << QStringList{n, k} << 1 << 1;
        // On demand where one module answers: the sweep finds it by its station.
        QTest::newRow("sweep on demand, one answers")
            << std::vector<std::int32_t>{19200} << false << true << 24 << QStringList{k} << 0 << 1;
        // Nothing at this speed: no sweep, on demand or not.
        QTest::newRow("silent speed")
            << std::vector<std::int32_t>{9600} << true << true << 247 << QStringList{} << 0 << 0;
    }
    void findsEveryModule() {
        QFETCH(std::vector<std::int32_t>, speeds);
        QFETCH(bool, sweepAll);
        QFETCH(bool, sweepBus);
        QFETCH(int, sweepLast);
        QFETCH(QStringList, expected);
        QFETCH(int, collisions);
        QFETCH(int, swept);
        SimProcess sim(kBus);
        QVERIFY(!sim.device.isEmpty());
        SetPorts({sim.device});
        Finder finder;
        Options options;
        options.ports = {1};
        options.speeds = speeds;
        options.sweepAll = sweepAll;
        options.sweepBus = sweepBus;
        options.sweepLast = sweepLast;
        options.sweepAllowanceMs = kTestAllowanceMs;
        const auto results = Scan(finder, options);
        QCOMPARE(results.size(), std::size_t{1});
        const PortResult& r = results[0];
        QCOMPARE(r.status,
                 expected.isEmpty() ? PortResult::Status::NothingFound : PortResult::Status::Found);
        QStringList found;
        for (const auto& [station, what] : Found(r))
            found << QStringLiteral("%1: %2").arg(station).arg(what);
        QCOMPARE(found, expected);
        QCOMPARE(int(r.collisions.size()), collisions);
        if (collisions > 0)
            QCOMPARE(r.collisions.front(), kFast);
        QCOMPARE(int(r.swept.size()), swept);
    }

    // A prompt bus keeps the fixed allowance, which holds a sweep of every
    // station at 9600 bit/s within 12 s; a slow module's line gets its
    // turnaround and half again.
    void stationAllowance_data() {
        QTest::addColumn<int>("baud");
        QTest::addColumn<double>("turnaroundMs");
        QTest::addColumn<double>("allowanceMs");
        const LineSetting at9600{9600, Parity::None, 1};
        const double least = detect::SweepAllowanceMs(at9600);
        QTest::newRow("prompt") << 9600 << 0.0 << least;
        QTest::newRow("within the fixed allowance") << 9600 << least / 2 << least;
        QTest::newRow("slow") << 9600 << 40.0 << 60.0;
        QTest::newRow("slow at 115200") << 115200 << 13.0 << 19.5;
    }
    void stationAllowance() {
        QFETCH(int, baud);
        QFETCH(double, turnaroundMs);
        QFETCH(double, allowanceMs);
        const LineSetting line{baud, Parity::None, 1};
        QCOMPARE(detect::StationAllowanceMs(line, turnaroundMs), allowanceMs);
        const LineSetting at9600{9600, Parity::None, 1};
        QVERIFY(detect::kMaxStation * detect::SweepStationMs(at9600) <= 12000);
    }

    // Modules slower than the fixed allowance: the probe's reply tells how
    // much slower, and every station is given that.
    void slowModules_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<std::int32_t>("baud");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("one, 10 ms late at 115200")
            << QStringList{"--model", "N", "--baud", "115200", "--delay", "10"} << 115200
            << QStringList{"1"};
        QTest::newRow("three, 45 ms late at 9600")
            << QStringList{"--module", "N:1", "--module", "K:3", "--module", "P:9", "--delay", "45"}
            << 9600 << QStringList{"1", "3", "9"};
    }
    void slowModules() {
        QFETCH(QStringList, args);
        QFETCH(std::int32_t, baud);
        QFETCH(QStringList, expected);
        SimProcess sim(args);
        QVERIFY(!sim.device.isEmpty());
        SetPorts({sim.device});
        Finder finder;
        Options options = OnePort({baud});
        options.sweepBus = true;
        options.sweepLast = 12;
        options.readModel = false;
        const auto results = Scan(finder, options);
        QCOMPARE(results.size(), std::size_t{1});
        QCOMPARE(Stations(results[0]), expected);
    }

    // Damaged replies at station 2 on a scripted bus: a collision only on proof.
    void collisions_data() {
        QTest::addColumn<PtyPeer::Script>("script");
        QTest::addColumn<QStringList>("stations");
        QTest::addColumn<QStringList>("collisions");
        QTest::addColumn<QString>("heard");
        const auto always = [](int) { return std::vector<Chunk>{{0, kOverlapped}}; };
        const auto once = [](int ask) {
            return std::vector<Chunk>{{0, ask == 1 ? kOverlapped : PtyPeer::ReadReply(2, 0x2222)}};
        };
        const auto longThenSilent = [](int ask) {
            ByteArray longer = kOverlapped;
            longer.insert(longer.end(), {0x3A, 0x7D, 0xEB, 0xC5});
            return ask == 1 ? std::vector<Chunk>{{0, longer}} : std::vector<Chunk>{};
        };
        const auto onceThenSilent = [](int ask) {
            return ask == 1 ? std::vector<Chunk>{{0, kOverlapped}} : std::vector<Chunk>{};
        };
        // Far later than the probe's turnaround: heard in a later station's turn,
        // and station 2 asked again as patiently as a candidate of the scan.
        const auto late = [](int) {
            return std::vector<Chunk>{{70, PtyPeer::ReadReply(2, 0x2222)}};
        };
        QTest::newRow("damaged each time")
            << Bus(always) << QStringList{"6"} << QStringList{"2: 2 次应答都校验失败"} << QString();
        QTest::newRow("damaged once: one module")
            << Bus(once) << QStringList{"2", "6"} << QStringList{} << QString();
        QTest::newRow("beyond one frame, then silence")
            << Bus(longThenSilent) << QStringList{"6"}
            << QStringList{"2: 应答有 11 字节, 一帧只有 7 字节"} << QString();
        QTest::newRow("damaged once, then silence: not proof")
            << Bus(onceThenSilent) << QStringList{"6"} << QStringList{}
            << QStringLiteral("站 2: 校验错误");
        QTest::newRow("late reply")
            << Bus(late) << QStringList{"2", "6"} << QStringList{} << QStringLiteral("迟到");
    }
    void collisions() {
        QFETCH(PtyPeer::Script, script);
        QFETCH(QStringList, stations);
        QFETCH(QStringList, collisions);
        QFETCH(QString, heard);
        PtyPeer peer(script);
        QVERIFY(peer.Ok());
        SetPorts({peer.Path()});
        Finder finder;
        Options options = OnePort({9600});
        options.sweepLast = 8;
        options.readModel = false;
        options.retries = 0; // asked again once all the same
        const auto results = Scan(finder, options);
        QCOMPARE(results.size(), std::size_t{1});
        const PortResult& r = results[0];
        QCOMPARE(Stations(r), stations);
        QCOMPARE(Collisions(r), collisions);
        if (!heard.isEmpty())
            QVERIFY2(Heard(r, heard),
                     qPrintable(r.heard.empty() ? "nothing" : r.heard.back().what));
    }

    // A sweep stops at once, its port free, with what it found so far.
    void cancelSweep() {
        SimProcess sim(kBus);
        SetPorts({sim.device});
        Finder finder;
        QSignalSpy finished(&finder, &Finder::finished);
        Options options;
        options.ports = {1};
        options.speeds = {115200};
        options.sweepAllowanceMs = kTestAllowanceMs;
        int lastStation = 0;
        connect(&finder, &Finder::progress,
                [&](const detect::Progress& p) { lastStation = p.station; });
        QVERIFY(finder.Start(options));
        QTRY_VERIFY_WITH_TIMEOUT(lastStation >= 30, 20000);
        QElapsedTimer t;
        t.start();
        finder.Cancel();
        QVERIFY(t.elapsed() < 100);
        QCOMPARE(finished.count(), 1);
        const PortResult& r = finder.Results()[0];
        QCOMPARE(r.status, PortResult::Status::Cancelled);
        QCOMPARE(Found(r).size(), std::size_t{1}); // station 1 only
        QCOMPARE(Found(r).begin()->first, 1);
        QCOMPARE(sio_open(1), int(Sio::Ok));
        sio_close(1);
    }
};

QTEST_GUILESS_MAIN(TestFinderBus)
#include "tst_finder_bus.moc"
