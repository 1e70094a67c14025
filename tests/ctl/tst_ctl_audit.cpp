// SPDX-License-Identifier: GPL-3.0-or-later
// qtm830ctl's audit trail against qtm830-sim: a record of every write of
// write, apply and restart, with the value before as the module held it; a
// log that cannot be written refuses the command before anything is sent,
// unless --no-audit; a module that falls silent mid-apply leaves records of
// what was written and what not; two runs at once append whole lines.
#include "../audit/places.h"
#include "../support/files.h"
#include "../tools/sim_process.h"
#include "audit/log.h"
#include "ctl_process.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

namespace {

// Registers of the QTM830N the tests look at with the second master.
constexpr int kOffset1Register = 0x01F4;

// "parameter before>written outcome" for each record, in the order of the log.
QStringList Summaries(const std::vector<audit::Record>& records) {
    QStringList lines;
    for (const audit::Record& r : records)
        lines << QStringLiteral("%1 %2>%3 %4")
                     .arg(r.parameter, r.before.value_or(QStringLiteral("?")), r.written,
                          audit::OutcomeKey(r.outcome));
    return lines;
}

// A line of the log: one object, its time with an offset.
const QRegularExpression
    kWholeLine(QStringLiteral("^\\{.*\"time\":\"[^\"]+[+-]\\d\\d:\\d\\d\".*\\}$"));

QProcessEnvironment DataHome(const QString& folder) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_DATA_HOME"), folder);
    return environment;
}

} // namespace

class TestCtlAudit : public QObject {
    Q_OBJECT

private slots:
    void records_data();
    void records();
    void unwritableLogRefuses_data();
    void unwritableLogRefuses();
    void silentMidApply();
    void twoRunsAppendAtOnce();
};

void TestCtlAudit::records_data() {
    QTest::addColumn<QStringList>("arguments"); // after the command's port
    QTest::addColumn<QByteArray>("profile");    // apply's
    QTest::addColumn<QStringList>("records");
    QTest::addColumn<QString>("operatorName"); // empty: the OS user
    QTest::newRow("write") << QStringList{"write", "offset1=0.25", "b1=3900", "-m", "N"}
                           << QByteArray()
                           << QStringList{"offset1 0>0.25 verified", "b1 3950>3900 verified"}
                           << QString();
    QTest::newRow("write, refused by the module")
        << QStringList{"write", "b1=3900", "-m", "N"} << QByteArray()
        << QStringList{"b1 3950>3900 failed"} << QString();
    QTest::newRow("apply with its restart, an operator named")
        << QStringList{"apply", "PROFILE", "--operator", "张工"}
        << QByteArray("[module]\nmodel = N\noffset1 = -0.5\nstation = 4\n")
        << QStringList{"offset1 0>-0.5 verified", "station 1>4 verified", "restart ?>55AA verified"}
        << QStringLiteral("张工");
    QTest::newRow("restart") << QStringList{"restart"} << QByteArray()
                             << QStringList{"restart ?>55AA verified"} << QString();
}

void TestCtlAudit::records() {
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, profile);
    QFETCH(QStringList, records);
    QFETCH(QString, operatorName);
    QStringList simArguments{"--model", "N"};
    if (QString(QTest::currentDataTag()).contains("refused"))
        simArguments << "--refuse-write"
                     << "0x0258"; // b1
    SimProcess sim(simArguments);
    QVERIFY(!sim.device.isEmpty());
    QTemporaryDir dir;
    if (!profile.isEmpty())
        arguments.replace(arguments.indexOf("PROFILE"), WriteProfile(dir, profile));
    arguments << "--port" << sim.device << "--lang"
              << "en";
    // The default log, in the data folder of the tool.
    const Outcome run = Ctl(arguments, DataHome(dir.path()));
    const bool refused = QString(QTest::currentDataTag()).contains("refused");
    QVERIFY2(run.exit == (refused ? 1 : 0), qPrintable(run.out + run.err));
    const QString log = dir.filePath("qtm830-config/audit.jsonl");
    const audit::ReadBack back = audit::Read(log);
    QVERIFY(back.failure.Ok());
    QCOMPARE(back.skipped, 0);
    QCOMPARE(Summaries(back.records), records);
    for (const audit::Record& r : back.records) {
        QCOMPARE(r.hardwareId, std::optional<std::uint16_t>(14972));
        QCOMPARE(r.station, 1);
        QCOMPARE(r.model, arguments.contains("restart") ? QString() : QStringLiteral("QTM830N"));
        QCOMPARE(r.port, sim.device);
        QVERIFY(r.program.startsWith("qtm830ctl "));
        QVERIFY(!r.operatorName.isEmpty());
        if (!operatorName.isEmpty())
            QCOMPARE(r.operatorName, operatorName);
        QVERIFY(qAbs(r.time.secsTo(QDateTime::currentDateTime())) < 60);
        QCOMPARE(r.why.isEmpty(),
                 r.outcome == audit::Outcome::Verified && r.parameter != QLatin1String("restart"));
    }
    if (refused)
        QVERIFY2(back.records.front().why.contains("Exception 04"),
                 qPrintable(back.records.front().why));
    // Each line one object, with an offset in its time.
    QFile file(log);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    QCOMPARE(lines.size(), records.size() + 1);
    for (qsizetype i = 0; i + 1 < lines.size(); ++i)
        QVERIFY2(kWholeLine.match(QString::fromUtf8(lines[i])).hasMatch(), lines[i].constData());
}

void TestCtlAudit::unwritableLogRefuses_data() {
    QTest::addColumn<QString>("place");
    QTest::newRow("read-only folder") << "read-only";
    QTest::newRow("folder is a file") << "file";
    QTest::newRow("/dev/full") << "/dev/full";
    QTest::newRow("FIFO") << "fifo";
}

void TestCtlAudit::unwritableLogRefuses() {
    QFETCH(QString, place);
    QTemporaryDir dir;
    if (place == "read-only" && ::geteuid() == 0)
        QSKIP("root writes into a read-only folder");
    const QString log = UnwritableLog(dir, place);
    QVERIFY(!log.isEmpty());
    SimProcess sim({"--model", "N", "--verbose"});
    QVERIFY(!sim.device.isEmpty());
    const QStringList write{"write", "offset1=0.25", "--port", sim.device, "-m",
                            "N",     "--lang",       "en",     "--audit",  log};
    const Outcome refused = Ctl(write);
    QCOMPARE(refused.exit, 2);
    QVERIFY2(refused.err.contains("the audit log " + log + " cannot be written") &&
                 refused.err.contains("nothing was written") && refused.err.contains("--no-audit"),
             qPrintable(refused.err));
    QVERIFY(refused.out.isEmpty());
    // Not a frame went out: the module heard nothing, and holds what it held.
    QVERIFY(!sim.process.readAllStandardError().contains("heard:"));
    Master master(sim.device);
    QVERIFY(master.ctx);
    QCOMPARE(master.read(1, kOffset1Register).values, std::vector<std::uint16_t>{0});
    // Told to write without a record, it writes.
    QStringList unrecorded = write.mid(0, write.size() - 2);
    unrecorded << "--no-audit";
    const Outcome written = Ctl(unrecorded);
    QVERIFY2(written.exit == 0, qPrintable(written.err));
    QCOMPARE(master.read(1, kOffset1Register).values, std::vector<std::uint16_t>{25});
}

void TestCtlAudit::silentMidApply() {
    // ID, then each setting's read before, write and read back: the module
    // answers b1's read before and falls silent at its write.
    SimProcess sim({"--model", "N", "--silent-after", "8"});
    QVERIFY(!sim.device.isEmpty());
    QTemporaryDir dir;
    const QString profile =
        WriteProfile(dir, "[module]\nmodel = N\noffset1 = 0.25\noffset2 = -0.5\nb1 = 3900\n"
                          "b2 = 3800\nspeed = 19200\n");
    const QString log = dir.filePath("audit.jsonl");
    const Outcome run = Ctl({"apply", profile, "--port", sim.device, "--timeout", "100",
                             "--retries", "0", "--lang", "en", "--audit", log});
    QCOMPARE(run.exit, 1);
    const std::vector<audit::Record> records = audit::Read(log).records;
    QCOMPARE(Summaries(records), (QStringList{"offset1 0>0.25 verified", "offset2 0>-0.5 verified",
                                              "b1 3950>3900 failed", "b2 ?>3800 not-written",
                                              "speed ?>19200 not-written"}));
    QVERIFY2(records[2].why.contains("No reply") &&
                 records[2].why.contains("may have been written"),
             qPrintable(records[2].why));
    QVERIFY2(records[3].why.startsWith("not written: No reply"), qPrintable(records[3].why));
    // The module was not restarted: no record of a restart.
    QVERIFY(std::none_of(records.begin(), records.end(),
                         [](const audit::Record& r) { return r.parameter == "restart"; }));
}

void TestCtlAudit::twoRunsAppendAtOnce() {
    // Two modules on two ports, each written by its own qtm830ctl, one log.
    SimProcess first({"--model", "N"}), second({"--model", "N", "--id", "7"});
    QVERIFY(!first.device.isEmpty() && !second.device.isEmpty());
    QTemporaryDir dir;
    const QString log = dir.filePath("audit.jsonl");
    // Each program writes its module three times over, both at once.
    QProcess runs[2];
    const QString devices[2] = {first.device, second.device};
    for (int round = 0; round < 3; ++round) {
        for (int k = 0; k < 2; ++k) {
            runs[k].start(QStringLiteral(QTM830CTL_PATH),
                          QStringList{"write", QStringLiteral("b1=%1").arg(3800 + round),
                                      QStringLiteral("b2=%1").arg(3700 + round), "--port",
                                      devices[k], "-m", "N", "--audit", log});
            QVERIFY(runs[k].waitForStarted());
        }
        for (QProcess& run : runs) {
            QVERIFY(run.waitForFinished(30000));
            QCOMPARE(run.exitCode(), 0);
        }
    }
    const audit::ReadBack back = audit::Read(log);
    QCOMPARE(back.skipped, 0);
    QCOMPARE(back.records.size(), std::size_t(12));
    QCOMPARE(audit::Read(log, 14972).records.size(), std::size_t(6));
    QCOMPARE(audit::Read(log, 7).records.size(), std::size_t(6));
}

QTEST_GUILESS_MAIN(TestCtlAudit)
#include "tst_ctl_audit.moc"
