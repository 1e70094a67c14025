// SPDX-License-Identifier: GPL-3.0-or-later
// The module finder on a simulated RS-485 bus: the three outcomes of a probe
// (silence, one module, several at once), the sweep of stations that follows
// several, the sweep on demand, and stopping a sweep.
#include "../tools/sim_process.h"
#include "finder_scan.h"

#include <QTest>

#include <map>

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
        const QString n = QStringLiteral("1: QTM830N/D/H? 14972 115200-N-1");
        const QString k = QStringLiteral("7: QTM830K 8738 19200-N-1");
        const QString p = QStringLiteral("200: QTM830P/K? 14974 115200-N-1");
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
