// SPDX-License-Identifier: GPL-3.0-or-later
// qtm830ctl ended before its time, as a program against qtm830-sim: a real
// SIGINT or SIGTERM in each phase that can take long (a command's exchanges,
// the sweep of -a found, the check before a station is written, a scan, raw,
// watch), and an output that cannot be written (a full disk, a file over its
// size limit, a closed pipe). Each ends with its report, its status and its
// port closed: no lock file of the program is left behind, as one is when it
// is killed.
#include "../support/files.h"
#include "../tools/sim_process.h"
#include "ctl_process.h"
#include "i18n/language.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/resource.h>

namespace {

// Where QSerialPort 6.4 looks for its lock directory, in its order: the first
// readable one that holds the file or may take it.
const char* const kLockDirectories[] = {"/var/lock",         "/etc/locks", "/var/spool/locks",
                                        "/var/spool/uucp",   "/tmp",       "/var/tmp",
                                        "/var/lock/lockdev", "/run/lock"};

// QSerialPort's lock file of device (/dev/pts/3: LCK..pts_3), where it is;
// empty when there is none.
QString LockFile(const QString& device) {
    QString name = device;
    if (name.startsWith(QLatin1String("/dev/")))
        name = name.mid(5);
    name = QStringLiteral("LCK..") + name.replace(QLatin1Char('/'), QLatin1Char('_'));
    for (const char* directory : kLockDirectories) {
        const QString path = QDir(QString::fromLatin1(directory)).filePath(name);
        if (QFile::exists(path))
            return path;
    }
    return {};
}

// The process that holds device's lock, or 0. A lock left by a process that
// died is stale and taken over by the next open, so only the program's own
// process id shows a lock it left.
qint64 LockHolder(const QString& device) {
    const QString path = LockFile(device);
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return 0;
    return file.readLine().trimmed().toLongLong();
}

// qtm830ctl started beside the test; modifier, if given, runs in the child
// before the program does (a signal's disposition, a size limit).
class Ctl830 {
public:
    explicit Ctl830(const QStringList& arguments, const std::function<void()>& modifier = {}) {
        process.setProgram(QStringLiteral(QTM830CTL_PATH));
        process.setArguments(arguments);
        if (modifier)
            process.setChildProcessModifier(modifier);
    }
    ~Ctl830() {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(3000);
        }
    }
    bool Start() {
        process.start();
        pid_ = process.waitForStarted(10000) ? process.processId() : 0;
        return pid_ != 0;
    }
    // Also once it has ended.
    qint64 Pid() const { return pid_; }
    Outcome Finish(int ms = 15000) {
        Outcome outcome;
        if (!process.waitForFinished(ms))
            return outcome;
        outcome.exit = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        outcome.out = QString::fromUtf8(process.readAllStandardOutput());
        outcome.err = QString::fromUtf8(process.readAllStandardError());
        return outcome;
    }

    QProcess process;

private:
    qint64 pid_ = 0;
};

// Waits until cond holds, for at most ms; whether it does.
bool WaitUntil(const std::function<bool()>& cond, int ms = 20000) {
    QElapsedTimer clock;
    clock.start();
    while (!cond() && clock.elapsed() < ms)
        QTest::qWait(20);
    return cond();
}

} // namespace

class TestCtlSignals : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void every_phase_ends_through_its_report_data();
    void every_phase_ends_through_its_report();
    void output_that_cannot_be_written_data();
    void output_that_cannot_be_written();
    void watch_into_a_file_that_fills();
    void watch_into_a_closed_pipe_data();
    void watch_into_a_closed_pipe();

private:
    QTemporaryDir dir_;
};

void TestCtlSignals::initTestCase() {
    i18n::RememberLanguage(i18n::Language::English);
    QVERIFY(dir_.isValid());
}

void TestCtlSignals::every_phase_ends_through_its_report_data() {
    QTest::addColumn<QStringList>("sim");
    QTest::addColumn<QStringList>("arguments"); // the port follows
    QTest::addColumn<int>("signal");
    QTest::addColumn<int>("exit"); // -1: killed
    QTest::addColumn<QString>("err");

    const QString profile = WriteProfile(dir_, "[module]\nmodel = N\noffset1 = 0.5\n");
    // A module that never answers keeps every exchange waiting its whole
    // timeout and retries, seconds after the first request is heard.
    const QStringList deaf{"--model", "N", "--drop", "1"};
    const QStringList slow{"--timeout", "1000", "--retries", "2"};
    const QString interrupted = QStringLiteral("interrupted by signal %1; every port closed");

    QTest::newRow("read, its exchanges")
        << deaf << QStringList{"read", "all", "-m", "N", "--json"} + slow << SIGINT << 130
        << interrupted.arg(SIGINT);
    QTest::newRow("write") << deaf << QStringList{"write", "offset1=0.5", "-m", "N"} + slow
                           << SIGTERM << 143 << interrupted.arg(SIGTERM);
    QTest::newRow("apply") << deaf << QStringList{"apply", profile, "--csv"} + slow << SIGINT << 130
                           << interrupted.arg(SIGINT);
    QTest::newRow("restart") << deaf << QStringList{"restart"} + slow << SIGTERM << 143
                             << interrupted.arg(SIGTERM);
    QTest::newRow("raw") << deaf << QStringList{"raw", "read", "0x28", "2", "--json"} + slow
                         << SIGINT << 130 << interrupted.arg(SIGINT);
    // The sweep asks station after station of 1 to 247, for seconds.
    QTest::newRow("the sweep of -a found") << QStringList{"--model", "N", "--address", "200"}
                                           << QStringList{"read", "id", "-a", "found", "--json"}
                                           << SIGINT << 130 << interrupted.arg(SIGINT);
    // Before station 5 is written, station 5 is asked whether a module is there.
    QTest::newRow("the check before a station is written")
        << QStringList{"--model", "N"} << QStringList{"write", "station=5", "--timeout", "1500"}
        << SIGTERM << 143 << interrupted.arg(SIGTERM);
    QTest::newRow("scan") << deaf << QStringList{"scan", "--json"} << SIGINT << 130
                          << interrupted.arg(SIGINT);
    QTest::newRow("scan --bus") << deaf << QStringList{"scan", "--bus"} << SIGTERM << 143
                                << interrupted.arg(SIGTERM);
    // A watch is stopped so: with its summary, and the signal's status.
    QTest::newRow("watch") << QStringList{"--model", "N"}
                           << QStringList{"watch", "-m", "N", "--interval", "100"} << SIGTERM << 143
                           << "readings, 0 gaps";
    // What the lock check catches: killed outright, the program leaves its lock.
    QTest::newRow("SIGKILL leaves the lock")
        << deaf << QStringList{"read", "all", "-m", "N"} << SIGKILL << -1 << QString();
}

// The signal comes once the program holds the port and the module has heard
// its first request, so in the middle of the phase.
void TestCtlSignals::every_phase_ends_through_its_report() {
    QFETCH(QStringList, sim);
    QFETCH(QStringList, arguments);
    QFETCH(int, signal);
    QFETCH(int, exit);
    QFETCH(QString, err);

    SimProcess module(sim + QStringList{"--verbose"});
    QVERIFY(!module.device.isEmpty());
    Ctl830 ctl(arguments + QStringList{"--port", module.device});
    QVERIFY(ctl.Start());
    QByteArray heard;
    QVERIFY2(WaitUntil([&] {
                 heard += module.process.readAllStandardError();
                 return LockHolder(module.device) == ctl.Pid() && heard.contains("heard:");
             }),
             heard.constData());
    QCOMPARE(ctl.process.state(), QProcess::Running);
    ::kill(static_cast<pid_t>(ctl.Pid()), signal);
    const Outcome outcome = ctl.Finish();
    QCOMPARE(outcome.exit, exit);
    QVERIFY2(outcome.err.contains(err), qPrintable(outcome.err));
    if (arguments.contains("--json")) {
        QJsonParseError error;
        QJsonDocument::fromJson(outcome.out.toUtf8(), &error);
        QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(outcome.out));
    } else if (exit != -1) {
        QVERIFY2(!outcome.out.isEmpty() && outcome.out.endsWith('\n'), qPrintable(outcome.out));
    }
    // Looked at while the simulator still holds the pseudo-terminal, so that
    // no other test's program can have taken its number meanwhile.
    if (exit == -1) {
        QCOMPARE(LockHolder(module.device), ctl.Pid());
        QFile::remove(LockFile(module.device));
    } else {
        QVERIFY(LockHolder(module.device) != ctl.Pid());
    }
}

void TestCtlSignals::output_that_cannot_be_written_data() {
    QTest::addColumn<QStringList>("arguments"); // the simulated module's port follows
    QTest::addColumn<QString>("full");          // the stream sent to /dev/full
    QTest::addColumn<QString>("out");           // how standard output ends, if it is read
    QTest::addColumn<QString>("err");           // how standard error ends, if it is read

    const QString full =
        QStringLiteral("qtm830ctl: cannot write output: No space left on device\n");
    const QString nothing;
    QTest::newRow("read, its report") << QStringList{"read", "all", "-m", "N", "--json"} << "out"
                                      << nothing << "1 module: 1 ok, 0 failed\n" + full;
    QTest::newRow("raw") << QStringList{"raw", "read", "0x28", "2"} << "out" << nothing << full;
    QTest::newRow("list") << QStringList{"list"} << "out" << nothing << full;
    QTest::newRow("help") << QStringList{"--help"} << "out" << nothing << full;
    QTest::newRow("version") << QStringList{"--version"} << "out" << nothing << full;
    // A watch that wrote nothing never opens its port: no summary.
    QTest::newRow("watch") << QStringList{"watch", "-m", "N", "--count", "200", "--csv"} << "out"
                           << nothing << full;
    // Standard error failing, the report is still whole; nothing can say why.
    QTest::newRow("standard error")
        << QStringList{"read", "id"} << "err" << QStringLiteral(": ok: id=14972\n") << nothing;
}

// Each fails with status 1 at once, its port closed.
void TestCtlSignals::output_that_cannot_be_written() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, full);
    QFETCH(QString, out);
    QFETCH(QString, err);

    SimProcess module({"--model", "N"});
    QVERIFY(!module.device.isEmpty());
    Ctl830 ctl(arguments + QStringList{"--port", module.device});
    if (full == "out")
        ctl.process.setStandardOutputFile(QStringLiteral("/dev/full"));
    else
        ctl.process.setStandardErrorFile(QStringLiteral("/dev/full"));
    QVERIFY(ctl.Start());
    const Outcome outcome = ctl.Finish();
    QCOMPARE(outcome.exit, 1);
    QVERIFY2(out.isEmpty() || outcome.out.endsWith(out), qPrintable(outcome.out));
    QVERIFY2(err.isEmpty() || outcome.err.endsWith(err), qPrintable(outcome.err));
    QVERIFY(LockHolder(module.device) != ctl.Pid());
}

// The file reaches its size limit in the middle of a row: the row is taken
// back, so the file ends on a whole one, and the watch ends there.
void TestCtlSignals::watch_into_a_file_that_fills() {
    constexpr rlim_t kLimit = 1000; // bytes: some twenty rows
    SimProcess module({"--model", "N"});
    QVERIFY(!module.device.isEmpty());
    const QString path = dir_.filePath(QStringLiteral("watch.csv"));
    Ctl830 ctl({"watch", "--port", module.device, "-m", "N", "--interval", "50", "--count", "1000",
                "--csv"},
               [] {
                   const rlimit limit{kLimit, kLimit};
                   ::setrlimit(RLIMIT_FSIZE, &limit);
               });
    ctl.process.setStandardOutputFile(path);
    QVERIFY(ctl.Start());
    const Outcome outcome = ctl.Finish(30000);
    QCOMPARE(outcome.exit, 1);
    QVERIFY2(outcome.err.endsWith("qtm830ctl: cannot write output: File too large\n"),
             qPrintable(outcome.err));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray written = file.readAll();
    QVERIFY(written.size() <= static_cast<qsizetype>(kLimit));
    QVERIFY2(written.endsWith('\n'), written.right(60).constData());
    const QList<QByteArray> rows = written.split('\n').mid(0, written.count('\n'));
    QCOMPARE(rows.front(), QByteArray("time,port,ch1,ch2,module,gap"));
    for (const QByteArray& row : rows.mid(1))
        QVERIFY2(row.endsWith(",25,25,28.5,"), row.constData());
    // The reading whose row did not fit was taken, and is the last.
    QCOMPARE(SummaryNumber(outcome.err, "readings"), rows.size());
    QVERIFY(LockHolder(module.device) != ctl.Pid());
}

void TestCtlSignals::watch_into_a_closed_pipe_data() {
    QTest::addColumn<bool>("ignored"); // SIGPIPE as the program finds it
    QTest::newRow("SIGPIPE at its default") << false;
    QTest::newRow("SIGPIPE ignored") << true;
}

// watch | head -1: the watch ends at its next record, with its summary, and
// is not killed by SIGPIPE.
void TestCtlSignals::watch_into_a_closed_pipe() {
    QFETCH(bool, ignored);
    SimProcess module({"--model", "N"});
    QVERIFY(!module.device.isEmpty());
    // A thousand readings would take fifty seconds.
    Ctl830 ctl({"watch", "--port", module.device, "-m", "N", "--interval", "50", "--count", "1000"},
               [ignored] { std::signal(SIGPIPE, ignored ? SIG_IGN : SIG_DFL); });
    QProcess head;
    ctl.process.setStandardOutputProcess(&head);
    head.start(QStringLiteral("head"), {"-n", "1"});
    QVERIFY(ctl.Start());
    QVERIFY(head.waitForFinished(20000));
    QVERIFY(head.readAllStandardOutput().contains("ch1=25"));
    const Outcome outcome = ctl.Finish(10000);
    QCOMPARE(outcome.exit, 1);
    QVERIFY2(outcome.err.endsWith("qtm830ctl: cannot write output: Broken pipe\n"),
             qPrintable(outcome.err));
    const int readings = SummaryNumber(outcome.err, "readings");
    QVERIFY2(readings >= 2 && readings < 1000, qPrintable(outcome.err));
    QVERIFY(LockHolder(module.device) != ctl.Pid());
}

QTEST_GUILESS_MAIN(TestCtlSignals)
#include "tst_ctl_signals.moc"
