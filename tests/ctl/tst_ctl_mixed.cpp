// SPDX-License-Identifier: GPL-3.0-or-later
// qtm830ctl where the module it means is not the only one: station 0 on a
// bus, which every module takes as its own, and a bus of several models.
#include "../tools/sim_process.h"
#include "ctl_process.h"
#include "i18n/language.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QStringList kTwoN = {"--module", "N:1", "--module", "N:2"};

// offset1 of each station, from --json: "1 0", or "1 failed".
QStringList Offsets(const Outcome& outcome) {
    QStringList offsets;
    const QJsonDocument document = QJsonDocument::fromJson(outcome.out.toUtf8());
    for (const QJsonValue& value : document["modules"].toArray()) {
        const QJsonObject module = value.toObject();
        const QJsonObject offset = module["values"].toObject()["offset1"].toObject();
        offsets << QStringLiteral("%1 %2")
                       .arg(module["station"].toInt())
                       .arg(module["ok"].toBool() ? offset["text"].toString()
                                                  : QStringLiteral("failed"));
    }
    return offsets;
}

} // namespace

class TestCtlMixed : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        i18n::RememberLanguage(i18n::Language::English);
        QVERIFY(dir_.isValid());
        QFile profile(dir_.filePath(QStringLiteral("offset.ini")));
        QVERIFY(profile.open(QIODevice::WriteOnly));
        profile.write("[module]\nmodel = QTM830N\noffset1 = 0.2\n");
    }

    // A write, apply or restart at station 0 is sent only where one module
    // answers it: on a bus every module would take it.
    void stationZero_data() {
        QTest::addColumn<QStringList>("sim");
        QTest::addColumn<QStringList>("command");
        QTest::addColumn<int>("exit");
        QTest::addColumn<QString>("offset"); // offset1 of station 1 afterwards
        const QString profile = dir_.filePath(QStringLiteral("offset.ini"));
        const QStringList single = {"--model", "N"};
        QTest::newRow("write on a bus")
            << kTwoN << QStringList{"write", "offset1=0.1", "-m", "N"} << 2 << "0";
        QTest::newRow("apply on a bus") << kTwoN << QStringList{"apply", profile} << 2 << "0";
        QTest::newRow("restart on a bus") << kTwoN << QStringList{"restart", "-m", "N"} << 2 << "0";
        QTest::newRow("write to one module")
            << single << QStringList{"write", "offset1=0.1", "-m", "N"} << 0 << "0.1";
        QTest::newRow("apply to one module")
            << single << QStringList{"apply", profile} << 0 << "0.2";
        QTest::newRow("restart of one module")
            << single << QStringList{"restart", "-m", "N"} << 0 << "0";
    }
    void stationZero() {
        QFETCH(QStringList, sim);
        QFETCH(QStringList, command);
        QFETCH(int, exit);
        QFETCH(QString, offset);
        SimProcess bus(sim);
        QVERIFY(!bus.device.isEmpty());
        const Outcome outcome = Ctl(command + QStringList{"--port", bus.device, "-a", "0"});
        QCOMPARE(outcome.exit, exit);
        QCOMPARE(outcome.err.contains(QStringLiteral(
                     "several modules answer station 0: address each by its own station")),
                 exit == 2);
        // Station 0 was asked for its ID: what was not sent is the write.
        if (exit == 2) {
            QVERIFY(outcome.out.isEmpty());
            QVERIFY2(outcome.err.contains(QStringLiteral("Nothing was written.")),
                     qPrintable(outcome.err));
        }
        // Nothing reached any module of the bus.
        const bool onBus = sim.size() > 2;
        const Outcome after = Ctl({"read", "offset1", "-m", "N", "--json", "--port", bus.device,
                                   "-a", onBus ? "1,2" : "1"});
        QCOMPARE(after.exit, 0);
        QStringList expected{"1 " + offset};
        if (onBus)
            expected << "2 " + offset;
        QCOMPARE(Offsets(after), expected);
    }

    // Each station as its own model: paired with the --model after its
    // --address, or as the bus sweep found it. None is dropped for another.
    void ownModels_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exit");
        QTest::addColumn<QStringList>("expected"); // station and what told the model apart
        QTest::newRow("paired") << QStringList{"-a", "1", "-m", "N", "-a", "7", "-m", "K"} << 0
                                << QStringList{"1 b1=3950", "7 sensor=K"};
        QTest::newRow("paired, in the order given")
            << QStringList{"-a", "9", "-m", "D", "-a", "1", "-m", "N", "-a", "200", "-m", "P"} << 0
            << QStringList{"9 update-speed=1", "1 b1=3950", "200 sensor=PT100"};
        QTest::newRow("one model for two addresses")
            << QStringList{"-a", "1", "-a", "9", "-m", "N"} << 1
            << QStringList{"1 b1=3950", "9 b1 failed"};
        // A sweep gives each of the 247 stations this long.
        QTest::newRow("found") << QStringList{"-a", "found", "--timeout", "30"} << 0
                               << QStringList{"1 b1=3950", "7 sensor=K", "9 update-speed=1",
                                              "200 sensor=PT100"};
        QTest::newRow("a model short")
            << QStringList{"-a", "1", "-m", "N", "-a", "7", "-m", "K", "-a", "200"} << 2
            << QStringList{};
        QTest::newRow("found among others")
            << QStringList{"-a", "found", "-a", "7"} << 2 << QStringList{};
        QTest::newRow("a station twice")
            << QStringList{"-a", "1", "-m", "N", "-a", "1", "-m", "K"} << 2 << QStringList{};
    }
    void ownModels() {
        QFETCH(QStringList, arguments);
        QFETCH(int, exit);
        QFETCH(QStringList, expected);
        SimProcess bus({"--baud", "115200", "--module", "N:1", "--module", "K:7", "--module", "D:9",
                        "--module", "P:200"});
        QVERIFY(!bus.device.isEmpty());
        const Outcome outcome = Ctl(QStringList{"read", "all", "--json", "--port", bus.device,
                                                "--baud", "115200", "--timeout", "100"} +
                                    arguments);
        QCOMPARE(outcome.exit, exit);
        if (exit == 2) {
            QVERIFY2(outcome.err.contains(QStringLiteral("Nothing was sent")),
                     qPrintable(outcome.err));
            QVERIFY(outcome.out.isEmpty());
            return;
        }
        QStringList got;
        const QJsonDocument document = QJsonDocument::fromJson(outcome.out.toUtf8());
        for (const QJsonValue& value : document["modules"].toArray()) {
            const QJsonObject module = value.toObject();
            const QJsonObject values = module["values"].toObject();
            const int station = module["station"].toInt();
            const char* telling = values.contains("sensor")         ? "sensor"
                                  : values.contains("update-speed") ? "update-speed"
                                                                    : "b1";
            const QJsonObject entry = values[telling].toObject();
            got << (entry["status"].toString() == QLatin1String("read")
                        ? QStringLiteral("%1 %2=%3")
                              .arg(station)
                              .arg(telling, entry["text"].toString())
                        : QStringLiteral("%1 %2 failed").arg(station).arg(telling));
        }
        QCOMPARE(got, expected);
    }

    // After a sweep of the bus each station found is checked against the
    // model it answers like, --model or not, and written in its own steps; a
    // name one of them lacks refuses the run before anything is written.
    void foundOwnModels_data() {
        QTest::addColumn<QStringList>("command");
        QTest::addColumn<int>("exit");
        QTest::addColumn<QString>("said");        // on standard error
        QTest::addColumn<QStringList>("holding"); // "station register value" afterwards
        QTest::newRow("a name the K lacks")
            << QStringList{"write", "b1=3900", "-m", "N"} << 2
            << "station 7: QTM830K has no b1\nNothing was written." << QStringList{"1 600 3950"};
        QTest::newRow("a name the N lacks, read")
            << QStringList{"read", "sensor", "-m", "K"} << 2
            << "station 1: QTM830N has no sensor\nNothing was written." << QStringList{};
        // A value that no model takes is refused before the sweep, as without it.
        QTest::newRow("a value no model takes")
            << QStringList{"write", "offset1=abc", "-m", "N"} << 2
            << "from -10.00 to 10.00.\nNothing was sent." << QStringList{"1 500 0"};
        QTest::newRow("an offset in each model's steps")
            << QStringList{"write", "offset1=1.5", "-m", "N"} << 0 << "2 modules: 2 ok"
            << QStringList{"1 500 150", "7 760 15"};
    }
    void foundOwnModels() {
        QFETCH(QStringList, command);
        QFETCH(int, exit);
        QFETCH(QString, said);
        QFETCH(QStringList, holding);
        SimProcess bus({"--baud", "115200", "--module", "N:1", "--module", "K:7"});
        QVERIFY(!bus.device.isEmpty());
        const Outcome outcome =
            Ctl(command + QStringList{"-a", "found", "--port", bus.device, "--baud", "115200"});
        QVERIFY2(outcome.exit == exit, qPrintable(outcome.err));
        QVERIFY2(outcome.err.contains(said), qPrintable(outcome.err));
        Master master(bus.device, 115200);
        QVERIFY(master.ctx);
        for (const QString& entry : holding) {
            const QStringList parts = entry.split(' ');
            const Reply reply = master.read(parts[0].toInt(), parts[1].toInt());
            QCOMPARE(reply.error, 0);
            QCOMPARE(int(reply.values.at(0)), parts[2].toInt());
        }
    }

    // A model that does not fit the module's answers is named once for the
    // module, beside the exceptions, with the one the module answers like.
    void modelMismatch_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("parameter");
        QTest::addColumn<QString>("message");
        QTest::newRow("K read as N") << QStringList{"read", "all", "-a", "7", "-m", "N"} << "b1"
                                     << "the module answers like a QTM830K, not a QTM830N";
        QTest::newRow("D read as P") << QStringList{"read", "all", "-a", "9", "-m", "P"} << "sensor"
                                     << "the module answers like a QTM830D or H, not a QTM830P";
        QTest::newRow("K written as D")
            << QStringList{"write", "update-speed=1", "-a", "7", "-m", "D"} << "update-speed"
            << "the module answers like a QTM830K, not a QTM830D";
    }
    void modelMismatch() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, parameter);
        QFETCH(QString, message);
        SimProcess bus(
            {"--baud", "115200", "--module", "N:1", "--module", "K:7", "--module", "D:9"});
        QVERIFY(!bus.device.isEmpty());
        const Outcome outcome =
            Ctl(arguments + QStringList{"--json", "--port", bus.device, "--baud", "115200",
                                        "--timeout", "100"});
        QCOMPARE(outcome.exit, 1);
        const QJsonDocument document = QJsonDocument::fromJson(outcome.out.toUtf8());
        QCOMPARE(document["modules"][0]["mismatch"].toString(), message);
        const QJsonObject entry = document["modules"][0]["values"][parameter].toObject();
        QCOMPARE(entry["status"].toString(), QStringLiteral("failed"));
        QCOMPARE(entry["message"].toString(), QStringLiteral("Exception 02 illegal data address"));
        // In text too: once for the module however many registers it lacks.
        const Outcome text = Ctl(
            arguments + QStringList{"--port", bus.device, "--baud", "115200", "--timeout", "100"});
        QCOMPARE(text.exit, 1);
        QVERIFY2(text.out.count(message) == 1, qPrintable(text.out));
        QVERIFY2(text.out.contains(QStringLiteral("(Exception 02 illegal data address)")),
                 qPrintable(text.out));
    }

private:
    QTemporaryDir dir_;
};

QTEST_GUILESS_MAIN(TestCtlMixed)
#include "tst_ctl_mixed.moc"
