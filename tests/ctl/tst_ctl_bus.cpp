// SPDX-License-Identifier: GPL-3.0-or-later
// qtm830ctl on a simulated RS-485 bus: lists and ranges of stations, the
// stations a bus scan finds, one failure among several modules of a port,
// the report naming each station, station writes that would collide, a
// module slower than a prompt bus's allowance, and modules sharing a station.
#include "../tools/sim_process.h"
#include "ctl_process.h"
#include "i18n/language.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

namespace {

// N and P at 115200, K alone at 19200; station 20 is nobody's.
const QStringList kBus = {"--baud",   "115200",   "--module",
                          "N:1",      "--module", "K:7,baud=19200,id=0x2222",
                          "--module", "P:200"};
// Each station of a sweep is given this long: generous on a busy machine.
const QStringList kFast = {"--baud", "115200", "--timeout", "30"};
// A station named in a list, asked once: the first station asked after the
// simulator started once went unanswered within 30 ms beside the sanitizer
// build. A silent station costs this once.
const QStringList kPatient = {"--baud", "115200", "--timeout", "300"};

// N and K share station 1; P alone at 5.
const QStringList kShared = {"--baud",   "115200", "--module", "N:1",
                             "--module", "K:1",    "--module", "P:5"};

// Station -> "ok" or "failed", with the hardware ID read, from --json.
QStringList Stations(const Outcome& outcome) {
    QStringList stations;
    const QJsonDocument document = QJsonDocument::fromJson(outcome.out.toUtf8());
    for (const QJsonValue& value : document["modules"].toArray()) {
        const QJsonObject module = value.toObject();
        stations << QStringLiteral("%1 %2 %3")
                        .arg(module["station"].toInt())
                        .arg(module["ok"].toBool() ? "ok" : "failed")
                        .arg(module["values"].toObject()["id"].toObject()["text"].toString());
    }
    return stations;
}

} // namespace

class TestCtlBus : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { i18n::RememberLanguage(i18n::Language::English); }

    // Each station in turn; the silent one fails alone and makes the exit 1.
    void stationsInTurn_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<int>("exit");
        QTest::newRow("list with a silent station")
            << (QStringList{"--address", "200,20,1"} + kPatient)
            << QStringList{"200 ok 14974", "20 failed ", "1 ok 14972"} << 1;
        QTest::newRow("range") << (QStringList{"--address", "1-2"} + kPatient)
                               << QStringList{"1 ok 14972", "2 failed "} << 1;
        QTest::newRow("found at 115200") << (QStringList{"--address", "found"} + kFast)
                                         << QStringList{"1 ok 14972", "200 ok 14974"} << 0;
        QTest::newRow("found at 19200")
            << QStringList{"--address", "found", "--baud", "19200", "--timeout", "30"}
            << QStringList{"7 ok 8738"} << 0;
    }
    void stationsInTurn() {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, expected);
        QFETCH(int, exit);
        SimProcess sim(kBus);
        QVERIFY(!sim.device.isEmpty());
        const Outcome outcome =
            Ctl(QStringList{"read", "id", "--retries", "0", "--json", "--port", sim.device} +
                arguments);
        QCOMPARE(outcome.exit, exit);
        QCOMPARE(Stations(outcome), expected);
    }

    // The text report names each module's station.
    void reportNamesStations() {
        SimProcess sim(kBus);
        const Outcome outcome = Ctl(QStringList{"read", "id", "--port", sim.device, "--address",
                                                "1,200", "--retries", "0"} +
                                    kPatient);
        QCOMPARE(outcome.exit, 0);
        QVERIFY2(outcome.out.contains(QStringLiteral(" station 1: ok: id=14972")) &&
                     outcome.out.contains(QStringLiteral(" station 200: ok: id=14974")),
                 qPrintable(outcome.out));
    }

    // A write to each module; one on another port's bus runs beside.
    void writeAndRestartEach() {
        SimProcess sim(kBus);
        SimProcess other({"--model", "H", "--baud", "115200", "--address", "5"});
        const Outcome written =
            Ctl(QStringList{"write", "parity=EVEN", "--port", sim.device + "," + other.device,
                            "--address", "1,200,5"} +
                kFast);
        // Station 5 is only on the second port, 1 and 200 only on the first.
        QCOMPARE(written.exit, 1);
        Master master(sim.device, 115200);
        QCOMPARE(master.read(1, 0x0023).values, std::vector<std::uint16_t>{2});
        QCOMPARE(master.read(200, 0x0023).values, std::vector<std::uint16_t>{2});
        Master second(other.device, 115200);
        QCOMPARE(second.read(5, 0x0023).values, std::vector<std::uint16_t>{2});
        QVERIFY2(written.err.contains("6 modules: 3 ok, 3 failed"), qPrintable(written.err));
    }

    // Station writes that would leave two modules on one station are refused
    // before anything is sent; one that collides with nobody goes through.
    void stationCollisions_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exit");
        QTest::addColumn<QString>("says");
        QTest::newRow("one station for two modules")
            << QStringList{"write", "station=9", "--address", "1,200"} << 2
            << "would go to 2 modules";
        QTest::newRow("onto a module on the bus")
            << QStringList{"write", "station=200", "--address", "1"} << 2
            << "already answers at station 200";
        QTest::newRow("a free station") << QStringList{"write", "station=9", "--address", "1"} << 0
                                        << "take effect when the module restarts";
    }
    void stationCollisions() {
        QFETCH(QStringList, arguments);
        QFETCH(int, exit);
        QFETCH(QString, says);
        SimProcess sim(kBus);
        const Outcome outcome = Ctl(arguments + QStringList{"--port", sim.device} + kFast);
        QCOMPARE(outcome.exit, exit);
        QVERIFY2(outcome.err.contains(says), qPrintable(outcome.err));
        Master master(sim.device, 115200);
        QCOMPARE(master.read(1, 0x001E).values,
                 std::vector<std::uint16_t>{std::uint16_t(exit == 0 ? 9 : 1)});
    }

    void scanBus() {
        SimProcess sim(kBus);
        const Outcome outcome = Ctl(QStringList{"scan", "--bus", sim.device, "--json"} + kFast);
        QCOMPARE(outcome.exit, 0);
        const QJsonObject port =
            QJsonDocument::fromJson(outcome.out.toUtf8())["ports"].toArray().at(0).toObject();
        QStringList found;
        for (const QJsonValue& value : port["modules"].toArray())
            found << QStringLiteral("%1 %2 %3")
                         .arg(value.toObject()["station"].toInt())
                         .arg(value.toObject()["id"].toInt())
                         .arg(value.toObject()["model"].toString());
        QCOMPARE(found, (QStringList{"1 14972 QTM830N", "200 14974 QTM830P"}));
    }

    // A module 10 ms slower than a prompt bus allows, on one port, and modules
    // sharing a station on another: neither dropped from --address found, which
    // fails for the latter.
    void foundOnFaultyBuses() {
        SimProcess slow({"--model", "N", "--baud", "115200", "--delay", "10"});
        SimProcess shared(kShared);
        QVERIFY(!slow.device.isEmpty() && !shared.device.isEmpty());
        const Outcome outcome = Ctl({"read", "id", "--port", slow.device + "," + shared.device,
                                     "--address", "found", "--baud", "115200", "--json"});
        QCOMPARE(outcome.exit, 1);
        QCOMPARE(Stations(outcome), (QStringList{"1 ok 14972", "1 failed ", "5 ok 14974"}));
        QVERIFY2(outcome.out.contains("several modules answer at once"), qPrintable(outcome.out));
    }

    // scan --bus lists a station where several modules answer, in text and JSON, and fails.
    void scanBusCollision() {
        SimProcess sim(kShared);
        QVERIFY(!sim.device.isEmpty());
        const Outcome outcome = Ctl({"scan", "--bus", sim.device, "--json", "--baud", "115200"});
        QCOMPARE(outcome.exit, 1);
        const QJsonObject port =
            QJsonDocument::fromJson(outcome.out.toUtf8())["ports"].toArray().at(0).toObject();
        const QJsonArray collisions = port["collisions"].toArray();
        QCOMPARE(collisions.size(), 1);
        QCOMPARE(collisions.at(0).toObject()["station"].toInt(), 1);
        QVERIFY(!collisions.at(0).toObject()["proof"].toString().isEmpty());
        QCOMPARE(port["modules"].toArray().size(), 1);
        QCOMPARE(port["modules"].toArray().at(0).toObject()["station"].toInt(), 5);
        QVERIFY2(outcome.err.contains("station 1 at 115200-N-1: several modules answer at once"),
                 qPrintable(outcome.err));
    }

    void badAddresses_data() {
        QTest::addColumn<QString>("address");
        QTest::newRow("0 in a list") << "0,1";
        QTest::newRow("twice") << "1,1-3";
        QTest::newRow("backwards") << "9-3";
        QTest::newRow("248") << "240-248";
        QTest::newRow("open range") << "3-";
        QTest::newRow("word") << "all";
    }
    void badAddresses() {
        QFETCH(QString, address);
        const Outcome outcome = Ctl({"read", "id", "--port", "/dev/null", "--address", address});
        QCOMPARE(outcome.exit, 2);
        QVERIFY2(outcome.err.contains("--address"), qPrintable(outcome.err));
    }
};

QTEST_GUILESS_MAIN(TestCtlBus)
#include "tst_ctl_bus.moc"
