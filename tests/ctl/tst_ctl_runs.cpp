// SPDX-License-Identifier: GPL-3.0-or-later
// qtm830ctl run after run on one port, as a script runs it, against a slow
// qtm830-sim: a reply that came too late for one run is never the next run's.
#include "../tools/sim_process.h"
#include "ctl_process.h"
#include "i18n/language.h"

#include <QTest>

class TestCtlRuns : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void late_reply_answers_no_later_run_data();
    void late_reply_answers_no_later_run();
};

void TestCtlRuns::initTestCase() {
    i18n::RememberLanguage(i18n::Language::English);
}

void TestCtlRuns::late_reply_answers_no_later_run_data() {
    QTest::addColumn<QString>("delay");     // the module's reply to each request, ms after it
    QTest::addColumn<QStringList>("first"); // given up: its reply comes after the timeout
    QTest::addColumn<QStringList>("next");  // another register, waited for long enough
    QTest::addColumn<QString>("own");       // what the next run prints of its own register

    // B1 of a QTM830N holds 3950, its station 1: the two replies are alike but
    // for it. The first run gives up at 508 ms (its request's 8 ms and 500 ms).
    const QStringList read{"read", "station", "-m", "N", "--timeout", "1000"};
    const QString station = "ok: station=1\n";
    // 12 ms late: it comes about when the next run could open the port.
    QTest::newRow("read, 12 ms late")
        << "520" << QStringList{"read", "b1", "-m", "N", "--retries", "0"} << read << station;
    // 72 ms late: after the next run would have opened the port and written
    // its request, but within the 104 ms a late reply is waited for.
    QTest::newRow("read, 72 ms late")
        << "580" << QStringList{"read", "b1", "-m", "N", "--retries", "0"} << read << station;
    QTest::newRow("raw read, 72 ms late")
        << "580" << QStringList{"raw", "read", "0x258", "--retries", "0"}
        << QStringList{"raw", "read", "0x1E", "--timeout", "1000"}
        << "  0x001E (30)         1 0x0001       1\n";
}

// A run that gave a request up holds the port until its reply can no longer
// come, and a run drains the line as it opens: the next run's own reply comes
// a delay after its request, well within its second.
void TestCtlRuns::late_reply_answers_no_later_run() {
    QFETCH(QString, delay);
    QFETCH(QStringList, first);
    QFETCH(QStringList, next);
    QFETCH(QString, own);
    SimProcess sim({"--model", "N", "--delay", delay});
    QVERIFY(!sim.device.isEmpty());

    const Outcome given = Ctl(first << "--port" << sim.device);
    QCOMPARE(given.exit, 1);
    QVERIFY2(given.err.contains("no reply within 500 ms"), qPrintable(given.err));

    const Outcome after = Ctl(next << "--port" << sim.device);
    QVERIFY2(after.exit == 0, qPrintable(after.err));
    QVERIFY2(after.out.contains(own), qPrintable(after.out));
    QVERIFY2(!after.out.contains("3950"), qPrintable(after.out));
}

QTEST_GUILESS_MAIN(TestCtlRuns)
#include "tst_ctl_runs.moc"
