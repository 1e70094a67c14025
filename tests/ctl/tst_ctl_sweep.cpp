// SPDX-License-Identifier: GPL-3.0-or-later
// scan --bus against a simulated bus: modules at several line speeds all
// found, a station written and not yet taken reported as plain scan reports
// it, and a device that goes away in the middle of the sweep a failure in
// every format.
#include "../tools/sim_process.h"
#include "ctl_process.h"
#include "i18n/language.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

namespace {

constexpr int kStationRegister = 0x001E;

// "7 57600 14973 QTM830K" for each module of the first port of scan --json,
// with " -> 5" for a station pending.
QStringList Modules(const QString& json) {
    QStringList found;
    const QJsonObject port =
        QJsonDocument::fromJson(json.toUtf8())["ports"].toArray().at(0).toObject();
    for (const QJsonValue& value : port["modules"].toArray()) {
        const QJsonObject module = value.toObject();
        QString text = QStringLiteral("%1 %2 %3 %4")
                           .arg(module["station"].toInt())
                           .arg(module["line"].toObject()["baud"].toInt())
                           .arg(module["id"].toInt())
                           .arg(module["model"].toString());
        if (module.contains("pendingStation"))
            text += QStringLiteral(" -> %1").arg(module["pendingStation"].toInt());
        found << text;
    }
    return found;
}

} // namespace

class TestCtlSweep : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { i18n::RememberLanguage(i18n::Language::English); }

    // K alone at 57600 beside N and P at 115200: the sweep goes on past the
    // setting where the first modules answered, with no --baud to point it there.
    void everySetting() {
        SimProcess sim({"--baud", "115200", "--module", "N:1", "--module", "K:7,baud=57600",
                        "--module", "P:200"});
        QVERIFY(!sim.device.isEmpty());
        const Outcome outcome = Ctl({"scan", "--bus", sim.device, "--json"});
        QCOMPARE(outcome.exit, 0);
        QCOMPARE(Modules(outcome.out),
                 (QStringList{"1 115200 14972 QTM830N", "200 115200 14974 QTM830P",
                              "7 57600 14973 QTM830K"}));
    }

    // Station 5 written to the module at 7 and not taken: said as plain scan says it.
    void pendingStation_data() {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("says");
        QTest::newRow("text") << QString()
                              << ": station 7, 115200-N-1, id 14973, QTM830K; answers at 7; "
                                 "station 5 after a restart\n";
        QTest::newRow("json") << "--json"
                              << "1 115200 14972 QTM830N|7 115200 14973 QTM830K -> 5";
    }
    void pendingStation() {
        QFETCH(QString, format);
        QFETCH(QString, says);
        SimProcess sim({"--baud", "115200", "--module", "N:1", "--module", "K:7"});
        QVERIFY(!sim.device.isEmpty());
        {
            Master master(sim.device, 115200);
            QCOMPARE(master.write(7, kStationRegister, 5), 0);
        }
        QStringList arguments{"scan", "--bus", sim.device, "--baud", "115200"};
        if (!format.isEmpty())
            arguments << format;
        const Outcome outcome = Ctl(arguments);
        QCOMPARE(outcome.exit, 0);
        if (format.isEmpty())
            QVERIFY2(outcome.out.contains(says), qPrintable(outcome.out));
        else
            QCOMPARE(Modules(outcome.out).join(u'|'), says);
    }

    // The simulator killed once the sweep has found its first module: the
    // report says the device went away, and the exit is 1.
    void deviceGone_data() {
        QTest::addColumn<QString>("format");
        QTest::newRow("text") << QString();
        QTest::newRow("json") << "--json";
        QTest::newRow("csv") << "--csv";
    }
    void deviceGone() {
        QFETCH(QString, format);
        SimProcess sim({"--baud", "115200", "--module", "N:1", "--module", "K:7"});
        QVERIFY(!sim.device.isEmpty());
        QProcess ctl;
        QStringList arguments{"scan", "--bus", sim.device, "--baud", "115200", "-v"};
        if (!format.isEmpty())
            arguments << format;
        ctl.start(QStringLiteral(QTM830CTL_PATH), arguments);
        ctl.setReadChannel(QProcess::StandardError);
        QByteArray err;
        // Beyond station 7, with stations still to go.
        const QByteArray beyond = "station 30 / 247";
        while (!err.contains(beyond) && ctl.waitForReadyRead(10000))
            err += ctl.readAllStandardError();
        QVERIFY2(err.contains(beyond), err.constData());
        sim.process.kill();
        QVERIFY(ctl.waitForFinished(10000));
        const QString out = QString::fromUtf8(ctl.readAllStandardOutput());
        QCOMPARE(ctl.exitCode(), 1);
        QVERIFY2(out.contains("the device went away during the search"), qPrintable(out));
        // What was found before stays reported.
        QVERIFY2(out.contains("14972"), qPrintable(out));
    }
};

QTEST_MAIN(TestCtlSweep)
#include "tst_ctl_sweep.moc"
