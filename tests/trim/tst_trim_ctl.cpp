// SPDX-License-Identifier: GPL-3.0-or-later
// qtm830ctl trim against the simulated module, whose readings follow the
// offsets it holds: the record in JSON and CSV, the exit status, and what the
// module holds afterwards, read by libmodbus as a second master.
#include "../ctl/ctl_process.h"
#include "../tools/sim_process.h"
#include "protocol/fields.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Short: the simulator's readings are steady unless told, and each run here
// takes its readings twice.
const QStringList kQuick = {"--samples", "3", "--interval", "100", "--lang", "en"};

std::int16_t Offset(SimProcess& sim, protocol::Field field, int model = protocol::ModelN) {
    Master master(sim.device);
    const Reply reply = master.read(1, *protocol::FieldRegister(field, model));
    return reply.error == 0 ? static_cast<std::int16_t>(reply.values.at(0)) : -32768;
}

} // namespace

class TestTrimCtl : public QObject {
    Q_OBJECT

private slots:
    void runs_data();
    void runs();
    void badInput_data();
    void badInput();
};

void TestTrimCtl::runs_data() {
    QTest::addColumn<QStringList>("sim");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exit");
    QTest::addColumn<QString>("result");
    QTest::addColumn<QString>("written"); // CH1's and CH2's, as the CSV has them
    QTest::addColumn<int>("offset1");     // the register after, hundredths of a degree
    QTest::addColumn<int>("offset2");

    const QStringList module = {"--model", "N", "--temp1", "24.8", "--temp2", "25.3"};
    QTest::newRow("both trimmed") << module << QStringList{"--ch1", "25.00", "--ch2", "25.00"} << 0
                                  << "done"
                                  << "verified verified" << 20 << -30;
    QTest::newRow("CH2 alone") << module << QStringList{"--ch2", "25.40"} << 0 << "done"
                               << "verified" << 0 << 10;
    // --drift wanders by some 0.05 °C a second: far beyond 0.05 °C across 2 s.
    QTest::newRow("drifting") << (QStringList{"--model", "N", "--drift"})
                              << QStringList{"--ch1", "25", "--samples", "5", "--interval", "500"}
                              << 1 << "unstable"
                              << "not-written" << 0 << 0;
    QTest::newRow("offset out of range")
        << module << QStringList{"--ch1", "40.00"} << 1 << "out-of-range"
        << "not-written" << 0 << 0;
    // The ID, 2 offsets and 3 readings read, CH1 written and read back: CH2's write goes
    // unanswered.
    QTest::newRow("stops answering at CH2's write")
        << (module + QStringList{"--silent-after", "8"})
        << QStringList{"--ch1", "25", "--ch2", "25", "--timeout", "200", "--retries", "0"} << 1
        << "failed"
        << "verified failed" << 20 << -30;
}

void TestTrimCtl::runs() {
    QFETCH(QStringList, sim);
    QFETCH(QStringList, arguments);
    QFETCH(int, exit);
    QFETCH(QString, result);
    QFETCH(QString, written);
    QFETCH(int, offset1);
    QFETCH(int, offset2);

    SimProcess module(sim);
    QVERIFY(!module.device.isEmpty());
    QTemporaryDir folder;
    const QString log = folder.filePath("audit.jsonl");
    const QStringList common =
        QStringList{"trim", module.device, "-m", "N", "--audit", log} + kQuick + arguments;
    const Outcome csv = Ctl(common + QStringList{"--csv"});
    QCOMPARE(csv.exit, exit);
    QStringList rows = csv.out.split(u'\n', Qt::SkipEmptyParts);
    QVERIFY2(rows.size() >= 2, qPrintable(csv.out + csv.err));
    const QStringList head = rows.takeFirst().split(u',');
    QStringList states;
    for (const QString& row : rows) {
        const QStringList fields = row.split(u',');
        QCOMPARE(fields.at(head.indexOf("result")), result);
        states << fields.at(head.indexOf("written"));
    }
    QCOMPARE(states.join(u' '), written);
    // The audit log has a record of each offset written or meant to be, with what
    // came of it; none when the trim stopped before writing.
    QFile file(log);
    QStringList logged;
    if (file.open(QIODevice::ReadOnly))
        for (const QByteArray& line : file.readAll().split('\n'))
            if (!line.isEmpty())
                logged << QJsonDocument::fromJson(line).object().value("result").toString();
    const bool wrote = result == QStringLiteral("done") || result == QStringLiteral("failed");
    QCOMPARE(logged.join(u' '), wrote ? written : QString());
    // Told exactly when the module was written and the trim did not end.
    QCOMPARE(csv.err.contains("written before the trim stopped"),
             result == QStringLiteral("failed"));
    if (result == QStringLiteral("failed"))
        return; // the module no longer answers anyone
    QCOMPARE(Offset(module, protocol::Field::Offset1), offset1);
    QCOMPARE(Offset(module, protocol::Field::Offset2), offset2);
}

void TestTrimCtl::badInput_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("says");

    QTest::newRow("no reference") << QStringList{"-m", "N"} << "no reference";
    QTest::newRow("a reference that is no number")
        << QStringList{"-m", "N", "--ch1", "abc"} << "--ch1 expects";
    QTest::newRow("one sample") << QStringList{"-m", "N", "--ch1", "25", "--samples", "1"}
                                << "--samples expects";
    QTest::newRow("no model") << QStringList{"--ch1", "25"} << "needs the model";
    QTest::newRow("a model of none") << QStringList{"-m", "X", "--ch1", "25"} << "--model";
}

// Refused with exit 2 before anything is sent: the module's offsets stay.
void TestTrimCtl::badInput() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, says);

    SimProcess module({"--model", "N", "--temp1", "24.8"});
    QVERIFY(!module.device.isEmpty());
    const Outcome run = Ctl(QStringList{"trim", module.device, "--lang", "en"} + arguments);
    QCOMPARE(run.exit, 2);
    QVERIFY2(run.err.contains(says), qPrintable(run.err));
    QVERIFY(run.err.contains("Nothing was sent"));
    QVERIFY(run.out.isEmpty());
}

QTEST_GUILESS_MAIN(TestTrimCtl)
#include "tst_trim_ctl.moc"
