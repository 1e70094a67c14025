// SPDX-License-Identifier: GPL-3.0-or-later
// qtm830ctl watch and raw as programs against qtm830-sim on pseudo-terminals:
// watch's records and gaps, each gap's reason, its reopening of a port that
// went away and came back, its stop on SIGINT; raw's reads, writes and
// exceptions, and libmodbus as a second master to look at what a write did.
#include "../support/pty.h"
#include "../tools/sim_process.h"
#include "ctl_process.h"
#include "i18n/language.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

namespace {

// watch --json's records, one object a line; a line that is not one fails.
QList<QJsonObject> Records(const QString& out) {
    // A line that will not parse empties the whole list, so a caller has to compare the size
    // before it takes a record by index; the size check is then where the test stops.
    QList<QJsonObject> records;
    for (const QString& line : out.split('\n', Qt::SkipEmptyParts)) {
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(line.toUtf8(), &error);
        // An array is valid JSON and parses without an error, so the parse result alone would let
        // one through; hence the second test for an object.
        if (error.error != QJsonParseError::NoError || !document.isObject()) {
            qWarning() << "not a JSON line:" << line;
            return {};
        }
        records << document.object();
    }
    return records;
}

// A gap holds no value, never a zero; a record without a gap holds every value.
void CheckRecord(const QJsonObject& record, const QStringList& channels) {
    // A record without the "gap" key reads as undefined, which is not null, and so counts as a gap
    // here. The writer has to print an explicit null for a whole reading.
    const bool gap = !record["gap"].isNull();
    int missing = 0;
    for (const QString& channel : channels) {
        // QVERIFY2 and QCOMPARE return from this function alone: the test is marked failed, but
        // the caller's loop goes on to its next record.
        QVERIFY2(record.contains(channel), qPrintable(channel));
        if (record[channel].isNull())
            ++missing;
        else
            QCOMPARE(record[channel].toDouble(), channel == "module" ? 28.5 : 25.0);
    }
    // Checked both ways: ch1 and ch2 at 25 with module null makes missing 1, so a reason must be
    // given; three values make it 0, and a reason would then be wrong.
    QCOMPARE(gap, missing > 0);
    const QDateTime time = QDateTime::fromString(record["time"].toString(), Qt::ISODateWithMs);
    QVERIFY2(time.isValid(), qPrintable(record["time"].toString()));
}

// A watch running beside the test, its output read as it comes.
class Watch {
public:
    // start() returns at once, so the test can feed the line, swap the simulator or send a signal
    // while the program runs.
    explicit Watch(const QStringList& arguments) {
        process.setProgram(QStringLiteral(QTM830CTL_PATH));
        process.setArguments(arguments);
        process.start();
    }
    ~Watch() {
        // A failed check returns from the test early, with the program perhaps still running; it
        // is killed here so that it does not outlive its test.
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(3000);
        }
    }
    // Waits until at least n records have come.
    bool WaitFor(int n, int ms = 20000) {
        // Counts line ends, so a record still half written does not count, and the head of a CSV
        // counts as one. The wait is cut into steps of 100 ms so that the deadline is looked at
        // even when nothing comes.
        QElapsedTimer clock;
        clock.start();
        while (out.count('\n') < n && clock.elapsed() < ms) {
            process.waitForReadyRead(100);
            out += QString::fromUtf8(process.readAllStandardOutput());
        }
        return out.count('\n') >= n;
    }
    Outcome Finish(int ms = 30000) {
        // What WaitFor() has already taken from the pipe is gone from it, so the output is put
        // together from out and the rest.
        process.waitForFinished(ms);
        Outcome outcome;
        // A program ended by a signal has no exit code of its own; -1 keeps it apart from every
        // code the tests expect, 128 + SIGINT among them.
        outcome.exit = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        outcome.out = out + QString::fromUtf8(process.readAllStandardOutput());
        outcome.err = QString::fromUtf8(process.readAllStandardError());
        return outcome;
    }

    // Open to the tests, which ask for its state and its process id.
    QProcess process;
    // Standard output taken so far by WaitFor(); Finish() puts it ahead of what is left.
    QString out;
};

} // namespace

// Qt Test runs each slot as a test of its own, once for each row where a slot of the same name
// ending in _data supplies rows. Every test sets up its own simulators or pseudo-terminal, so none
// depends on what another wrote or on their order.
class TestCtlWatch : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void raw_reads_and_writes_data();
    void raw_reads_and_writes();
    void raw_refusals_send_nothing_data();
    void raw_refusals_send_nothing();
    void watch_counts_readings_in_three_forms();
    void watch_gaps_where_the_module_drops();
    void watch_gaps_say_why_data();
    void watch_gaps_say_why();
    void watch_tells_a_chattering_line();
    void watch_reopens_a_port_that_comes_back();
    void watch_stops_on_sigint_with_a_summary();
    void watch_ports_side_by_side();
    void watch_refusals();
};

void TestCtlWatch::initTestCase() {
    // The messages compared below are the English ones, so this has to come before the first run
    // of the program.
    i18n::RememberLanguage(i18n::Language::English);
}

void TestCtlWatch::raw_reads_and_writes_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exit");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");
    QTest::addColumn<std::vector<std::uint16_t>>("offsets"); // 0x01F4, 0x01F5 afterwards

    // Both registers are 0 in a fresh simulator; a read or a refused write must leave them so.
    const std::vector<std::uint16_t> untouched{0, 0};
    // Each register line ends in the same value three times: unsigned, hexadecimal and signed.
    // 0x28 is 40, and 250 is 0x00FA; the signed column differs from 65535 down to 32768.
    QTest::newRow("read two, hex address")
        << QStringList{"raw", "read", "0x28", "2"} << 0
        << "  0x0028 (40)       250 0x00FA     250\n  0x0029 (41)       250 0x00FA     250\n"
        << "" << untouched;
    QTest::newRow("read one, decimal")
        << QStringList{"raw", "read", "33"} << 0 << "  0x0021 (33)     14972 0x3A7C   14972\n"
        << "" << untouched;
    // The module's own refusal exits with 1 and is told on both outputs; arguments refused before
    // anything is sent exit with 2.
    QTest::newRow("read of no register: exception 02")
        << QStringList{"raw", "read", "0x999"} << 1 << ": Exception 02 illegal data address\n"
        << "Exception 02 illegal data address" << untouched;
    // -10 goes out as 65536 - 10 = 65526, 0xFFF6, and the signed column turns it back. 0x1F5 is
    // the second of the two registers read afterwards, so the first stays 0.
    QTest::newRow("write one (06), negative")
        << QStringList{"raw", "write", "0x1F5", "-10", "--yes"} << 0
        << "  0x01F5 (501)    65526 0xFFF6     -10\n"
        << "" << std::vector<std::uint16_t>{0, 0xFFF6};
    // Values go to consecutive registers from the address given: 25 to 500 (0x01F4), 0xFFF6 to 501
    // (0x01F5).
    QTest::newRow("write two (10)")
        << QStringList{"raw", "write", "500", "25", "0xFFF6", "--yes"} << 0
        << "  0x01F4 (500)       25 0x0019      25\n  0x01F5 (501)    65526 0xFFF6     -10\n"
        << "" << std::vector<std::uint16_t>{25, 0xFFF6};
    // 2000 fits a register, so the program sends it; the refusal comes from the module, and
    // nothing may have been stored.
    QTest::newRow("write the module refuses: exception 03")
        << QStringList{"raw", "write", "0x1F4", "2000", "--yes"} << 1
        << ": Exception 03 illegal data value\n"
        << "Exception 03 illegal data value" << untouched;
}

void TestCtlWatch::raw_reads_and_writes() {
    QFETCH(QStringList, arguments);
    QFETCH(int, exit);
    QFETCH(QString, out);
    QFETCH(QString, err);
    QFETCH(std::vector<std::uint16_t>, offsets);

    // A new simulator for each row, so that one row's write is not found by the next.
    SimProcess sim({"--model", "N"});
    QVERIFY(!sim.device.isEmpty());
    const Outcome outcome = Ctl(arguments + QStringList{"--port", sim.device});
    QCOMPARE(outcome.exit, exit);
    // Compares the end alone: the register lines have to come last, and what is printed ahead of
    // them is left open.
    QVERIFY2(outcome.out.endsWith(out), qPrintable(outcome.out));
    QVERIFY2(outcome.err.contains(err), qPrintable(outcome.err));
    // Read back by another master, so a write that was printed but did not reach the module is
    // caught.
    Master master(sim.device);
    QCOMPARE(master.read(1, 0x01F4, 2).values, offsets);

    // The same in JSON: decimal, hexadecimal and signed of each register.
    if (exit == 0 && arguments[1] == "read") {
        // Runs the command a second time, which is why it is kept to reads: a write would be sent
        // twice.
        const Outcome json = Ctl(arguments + QStringList{"--port", sim.device, "--json"});
        const QJsonObject module =
            QJsonDocument::fromJson(json.out.toUtf8())["modules"][0].toObject();
        QVERIFY(module["ok"].toBool());
        QCOMPARE(module["function"].toInt(), 3);
        const QJsonObject first = module["registers"][0].toObject();
        // A missing field would read as 0, so this also tells that the value is there.
        QVERIFY(first["value"].toInt() > 0);
        // toUpper() lifts the x of the prefix as well, so it is put back: 250 gives 0x00fa, then
        // 0X00FA, then 0x00FA.
        QCOMPARE(first["hex"].toString(), QStringLiteral("0x%1")
                                              .arg(first["value"].toInt(), 4, 16, QChar('0'))
                                              .toUpper()
                                              .replace("0X", "0x"));
    }
}

void TestCtlWatch::raw_refusals_send_nothing_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");
    QTest::newRow("write without --yes") << QStringList{"raw", "write", "0x1F4", "1"} << "--yes";
    // One past the last address: 0x10000 is 65536, and 0xFFFF is 65535.
    QTest::newRow("address too big") << QStringList{"raw", "read", "0x10000"} << "0xFFFF";
    QTest::newRow("address not a number") << QStringList{"raw", "read", "ch1"} << "\"ch1\"";
    // One more than the 125 registers a single Modbus read can ask for; the next row takes the
    // other end of the range.
    QTest::newRow("too many registers") << QStringList{"raw", "read", "0", "126"} << "1 to 125";
    QTest::newRow("no registers") << QStringList{"raw", "read", "0", "0"} << "1 to 125";
    // The address is good and so is the count, but the second register would be 0x10000.
    QTest::newRow("past the last register")
        << QStringList{"raw", "read", "0xFFFF", "2"} << "run past the last register";
    // A value may be written unsigned or signed, so the range runs from -32768 to 65535; this row
    // and the next are each one outside it.
    QTest::newRow("value too big")
        << QStringList{"raw", "write", "1", "65536", "--yes"} << "\"65536\"";
    QTest::newRow("value too small")
        << QStringList{"raw", "write", "1", "-32769", "--yes"} << "\"-32769\"";
    QTest::newRow("no verb") << QStringList{"raw", "peek", "1"} << "raw takes read";
    // Here the verb is right and the value is missing; the answer is the same usage message as for
    // an unknown verb.
    QTest::newRow("write without a value")
        << QStringList{"raw", "write", "1", "--yes"} << "raw takes read";
    QTest::newRow("--yes elsewhere") << QStringList{"read", "ch1", "--yes"} << "--yes";
}

void TestCtlWatch::raw_refusals_send_nothing() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    // A bare pseudo-terminal in place of the simulator: the test holds the other end, so any byte
    // the program sent could be read here.
    Pty line;
    QVERIFY(line.Ok());
    const Outcome outcome = Ctl(arguments + QStringList{"--port", line.Path()});
    QCOMPARE(outcome.exit, 2);
    QVERIFY2(outcome.err.contains(message), qPrintable(outcome.err));
    QVERIFY(outcome.out.isEmpty());
    QVERIFY(line.ReadNow().empty());
}

void TestCtlWatch::watch_counts_readings_in_three_forms() {
    SimProcess sim({"--model", "N", "--baud", "115200"});
    QVERIFY(!sim.device.isEmpty());
    // The speed is given to both sides and has to agree, or no request would be answered.
    const QStringList common{"watch", "--port", sim.device,   "-m", "N",
                             "-b",    "115200", "--interval", "250"};

    const Outcome json = Ctl(common + QStringList{"--count", "5", "--json"});
    QCOMPARE(json.exit, 0);
    const QList<QJsonObject> records = Records(json.out);
    QCOMPARE(records.size(), 5);
    for (const QJsonObject& record : records) {
        CheckRecord(record, {"ch1", "ch2", "module"});
        QVERIFY(record["gap"].isNull());
        QCOMPARE(record["port"].toString(), sim.device);
    }
    // A quarter of a second apart, on the timeline.
    const qint64 span =
        QDateTime::fromString(records.first()["time"].toString(), Qt::ISODateWithMs)
            .msecsTo(QDateTime::fromString(records.last()["time"].toString(), Qt::ISODateWithMs));
    // Five readings span four intervals, 1000 ms; the bounds leave room for a slow machine, yet
    // would catch readings taken one straight after another.
    QVERIFY2(span >= 900 && span < 2500, qPrintable(QString::number(span)));
    // The summary goes to standard error, which leaves standard output holding nothing but
    // records.
    QCOMPARE(SummaryNumber(json.err, "readings"), 5);
    QCOMPARE(SummaryNumber(json.err, "gaps"), 0);
    QVERIFY2(json.err.contains("ch1: min 25.00, max 25.00, mean 25.00 (5 values)"),
             qPrintable(json.err));
    QVERIFY2(json.err.contains("module: min 28.50, max 28.50, mean 28.50"), qPrintable(json.err));

    // A duration of 1 s holds the slots at 0, 250, 500 and 750 ms; the one at 1000 ms is already
    // outside.
    const Outcome csv = Ctl(common + QStringList{"--duration", "1s", "--csv"});
    QCOMPARE(csv.exit, 0);
    const QStringList rows = csv.out.split('\n', Qt::SkipEmptyParts);
    QCOMPARE(rows.size(), 5); // the head and a reading every 250 ms of the second
    QCOMPARE(rows[0], QStringLiteral("time,port,ch1,ch2,module,gap"));
    // The closing comma is the empty gap column of a whole reading.
    QVERIFY2(rows[1].endsWith("," + sim.device + ",25,25,28.5,"), qPrintable(rows[1]));

    // Model D has no module temperature: none is asked for or printed.
    const Outcome text =
        Ctl({"watch", "--port", sim.device, "-m", "D", "-b", "115200", "--count", "2"});
    QCOMPARE(text.exit, 0);
    const QStringList lines = text.out.split('\n', Qt::SkipEmptyParts);
    // The text form has no head, so two readings are two lines.
    QCOMPARE(lines.size(), 2);
    // The simulator still plays model N, which has a module temperature: it is -m D that keeps it
    // from being asked for.
    QVERIFY2(lines[0].endsWith(" " + sim.device + " ch1=25 ch2=25"), qPrintable(lines[0]));
}

void TestCtlWatch::watch_gaps_where_the_module_drops() {
    // Every fourth request unanswered: with two requests a reading (CH1 and
    // CH2, the module temperature), every second reading lacks its module
    // temperature; every other reading is whole.
    SimProcess sim({"--model", "N", "--drop", "4"});
    const Outcome json = Ctl(
        {"watch", "--port", sim.device, "-m", "N", "--interval", "500", "--count", "8", "--json"});
    QCOMPARE(json.exit, 0);
    const QList<QJsonObject> records = Records(json.out);
    QCOMPARE(records.size(), 8);
    int gaps = 0;
    for (int i = 0; i < records.size(); ++i) {
        CheckRecord(records[i], {"ch1", "ch2", "module"});
        if (!records[i]["gap"].isNull()) {
            ++gaps;
            // Reading 0 sends requests 1 and 2, reading 1 sends 3 and 4, and the fourth is
            // dropped, so gaps fall on odd indexes. This rests on exactly two requests a reading:
            // sending a lost one again would shift the count.
            QCOMPARE(i % 2, 1);
            QVERIFY(records[i]["module"].isNull());
            QCOMPARE(records[i]["gap"].toString(), QStringLiteral("no-reply"));
        }
    }
    QCOMPARE(gaps, 4);
    QCOMPARE(SummaryNumber(json.err, "gaps"), 4);
    // Eight readings, four of them without this value: minimum, maximum and mean are taken over
    // the four that came.
    QVERIFY2(json.err.contains("module: min 28.50, max 28.50, mean 28.50 (4 values)"),
             qPrintable(json.err));
}

void TestCtlWatch::watch_gaps_say_why_data() {
    QTest::addColumn<QStringList>("simArguments");
    QTest::addColumn<QStringList>("timing");
    QTest::addColumn<QString>("row");  // each CSV row's end, after the port
    QTest::addColumn<QString>("text"); // the gap as the text form tells it
    const QStringList quick{"--interval", "300"};
    // Every second reply broken: a reading's second, the module temperature's.
    QTest::newRow("bad CRC") << QStringList{"--model", "N", "--bad-crc", "2"} << quick
                             << ",25,25,,crc"
                             << "gap: Module temperature: CRC error";
    // A module without a module temperature refuses its register.
    QTest::newRow("exception") << QStringList{"--model", "D"} << quick << ",25,25,,exception-02"
                               << "gap: Module temperature: Exception 02 illegal data address";
    // Each request unanswered waits its timeout, and the next one waits as
    // long again for a late reply: a reading in well under its interval, or
    // the next slot would be overdue.
    QTest::newRow("no reply") << QStringList{"--model", "N", "--drop", "1"}
                              << QStringList{"--interval", "500", "--timeout", "50"}
                              << ",,,,no-reply"
                              << "gap: No reply";
    // The module answers here, and it is the value that is bad: the channel's column says Error
    // where a lost reply leaves it empty, and the others keep their values.
    QTest::newRow("sensor error") << QStringList{"--model", "N", "--sensor-error", "1"} << quick
                                  << ",Error,25,28.5,sensor-error"
                                  << "gap: CH1: Error";
}

void TestCtlWatch::watch_gaps_say_why() {
    QFETCH(QStringList, simArguments);
    QFETCH(QStringList, timing);
    QFETCH(QString, row);
    QFETCH(QString, text);
    SimProcess sim(simArguments);
    QVERIFY(!sim.device.isEmpty());
    const QStringList common = QStringList{"watch", "--port", sim.device, "-m", "N"} + timing;
    const Outcome csv = Ctl(common + QStringList{"--count", "2", "--csv"});
    // Gaps do not make watch fail: it exits with 0 even though both readings have one.
    QCOMPARE(csv.exit, 0);
    const QStringList rows = csv.out.split('\n', Qt::SkipEmptyParts);
    QCOMPARE(rows.size(), 3);
    for (const QString& line : rows.mid(1))
        QVERIFY2(line.endsWith("," + sim.device + row), qPrintable(line));
    QCOMPARE(SummaryNumber(csv.err, "gaps"), 2);
    // The same simulator counts on from the CSV run. Two readings made four requests, so this run
    // sends the fifth and sixth, and with every second reply broken it is again the module
    // temperature that is lost.
    const Outcome lines = Ctl(common + QStringList{"--count", "1"});
    QVERIFY2(lines.out.endsWith("  " + text + "\n"), qPrintable(lines.out));
}

void TestCtlWatch::watch_tells_a_chattering_line() {
    Pty line;
    QVERIFY(line.Ok());
    // Started beside the test and not through Ctl(), since the line has to be fed while the
    // program listens.
    Watch watch({"watch", "--port", line.Path(), "-m", "N", "--count", "1", "--json"});
    // Bytes that never make a frame, faster than the line can fall quiet.
    std::uint32_t seed = 1;
    QElapsedTimer clock;
    clock.start();
    // Ends with the program, or after 30 s if it does not give up on the line.
    while (watch.process.state() != QProcess::NotRunning && !clock.hasExpired(30000)) {
        ByteArray chatter(16);
        for (std::uint8_t& b : chatter) {
            // A linear congruential generator from a fixed seed, so each run sends the same bytes.
            // Bits from 16 up are used because the lowest ones repeat after a short period: seed 1
            // gives 0x41C67EA6, and from it the byte 0xC6. With 0x40 set, neither 0x03 nor its
            // exception form 0x83 can appear.
            seed = seed * 1103515245u + 12345u;
            b = static_cast<std::uint8_t>((seed >> 16) | 0x40); // never a read's function code
        }
        line.WriteSome(chatter);
        // Takes the program's own requests off the line and drops them, so that they do not pile
        // up unread.
        line.ReadNow();
        // Paces the chatter, and lets QProcess notice the exit: no event loop runs here, so
        // without a wait state() would not change.
        watch.process.waitForFinished(2);
    }
    const Outcome outcome = watch.Finish();
    QCOMPARE(outcome.exit, 0);
    const QList<QJsonObject> records = Records(outcome.out);
    QCOMPARE(records.size(), 1);
    // Told apart from no-reply: the line was not silent, it gave no room to ask.
    QCOMPARE(records[0]["gap"].toString(), QStringLiteral("line-busy"));
    QVERIFY(records[0]["ch1"].isNull() && records[0]["module"].isNull());
}

void TestCtlWatch::watch_reopens_a_port_that_comes_back() {
    QTemporaryDir dir;
    // A second simulator may be given another device path; the link is the one name that stays the
    // same for watch to open again.
    const QString link = dir.filePath("module");
    // Held by pointer so that it can be ended in the middle of the test.
    auto first = std::make_unique<SimProcess>(
        QStringList{"--model", "N", "--baud", "115200", "--link", link});
    QVERIFY(!first->device.isEmpty());
    Watch watch({"watch", "--port", link, "-m", "N", "-b", "115200", "--interval", "100",
                 "--duration", "12s", "--json"});
    // Five whole readings before the loss, which is what lets the first gap be expected at index 5
    // or later.
    QVERIFY(watch.WaitFor(5));
    first.reset(); // the pseudo-terminal goes away, and its link with it
    // Some ten slots of 100 ms pass with no port at all, so port-closed has to turn up among the
    // gaps.
    QTest::qWait(1000);
    // Made after the first has gone, since both use the same link.
    SimProcess second({"--model", "N", "--baud", "115200", "--link", link});
    QVERIFY(!second.device.isEmpty());

    const Outcome outcome = watch.Finish();
    QCOMPARE(outcome.exit, 0);
    const QList<QJsonObject> records = Records(outcome.out);
    // One timeline: a reading every 100 ms of the 12 s, through the gap.
    QCOMPARE(records.size(), 120);
    int firstGap = -1, lastGap = -1, closed = 0;
    for (int i = 0; i < records.size(); ++i) {
        CheckRecord(records[i], {"ch1", "ch2", "module"});
        if (!records[i]["gap"].isNull()) {
            // The port gone, whether a request was out or none could be asked.
            // A slot that fell due while a reading was still out around the
            // loss or the reopening waited for it: overdue, on a slow machine.
            const QString why = records[i]["gap"].toString();
            QVERIFY2(why == "port-closed" || why == "overdue", qPrintable(why));
            closed += why == "port-closed";
            lastGap = i;
            if (firstGap < 0)
                firstGap = i;
        }
    }
    // Fails as well when no gap was seen, as firstGap is then still -1.
    QVERIFY(firstGap >= 5);
    QVERIFY(closed > 0);
    // Read again before the end, however slowly a loaded machine reopened it.
    QVERIFY2(lastGap < 115, qPrintable(QString::number(lastGap)));
    for (int i = lastGap + 1; i < records.size(); ++i)
        QVERIFY(records[i]["gap"].isNull());
    QVERIFY2(outcome.err.contains("port opened again"), qPrintable(outcome.err));
    // Slots without a port count as readings too, so the summary agrees with the number of
    // records.
    QCOMPARE(SummaryNumber(outcome.err, "readings"), 120);
}

void TestCtlWatch::watch_stops_on_sigint_with_a_summary() {
    SimProcess sim({"--model", "K"});
    // Neither --count nor --duration: it runs until the signal.
    Watch watch({"watch", "--port", sim.device, "-m", "K", "--interval", "200", "--csv"});
    QVERIFY(watch.WaitFor(4)); // the head and three readings
    ::kill(static_cast<pid_t>(watch.process.processId()), SIGINT);
    const Outcome outcome = watch.Finish(10000);
    // 130, returned by the program itself: it has to catch SIGINT and exit, for a death by the
    // signal would show as -1.
    QCOMPARE(outcome.exit, 128 + SIGINT);
    const QStringList rows = outcome.out.split('\n', Qt::SkipEmptyParts);
    QVERIFY(outcome.out.endsWith('\n'));
    // How many readings were made before the signal is not known beforehand, so the summary is
    // held against the rows, less the head.
    QCOMPARE(SummaryNumber(outcome.err, "readings"), rows.size() - 1);
    QCOMPARE(SummaryNumber(outcome.err, "gaps"), 0);
    for (const QString& row : rows.mid(1))
        QVERIFY2(row.endsWith(",25,25,28.5,"), qPrintable(row));
}

void TestCtlWatch::watch_ports_side_by_side() {
    SimProcess first({"--model", "N"}),
        second({"--model", "N", "--address", "2", "--delay", "150"});
    QVERIFY(!first.device.isEmpty() && !second.device.isEmpty());
    // Station 0 reaches both; the slow one holds up only its own timeline.
    const Outcome both = Ctl({"watch", "-a", "0", "-m", "N", "--interval", "500", "--count", "3",
                              "--json", "--port", first.device + "," + second.device});
    QCOMPARE(both.exit, 0);
    const QList<QJsonObject> records = Records(both.out);
    // --count holds for each port: three readings from each of two.
    QCOMPARE(records.size(), 6);
    // Records of both ports share one output, in an order that depends on timing, so they are
    // counted by port and not compared by position.
    int fromFirst = 0;
    for (const QJsonObject& record : records) {
        CheckRecord(record, {"ch1", "ch2", "module"});
        QVERIFY(record["gap"].isNull());
        fromFirst += record["port"].toString() == first.device ? 1 : 0;
    }
    QCOMPARE(fromFirst, 3);
    // One summary for each port, not one for both together.
    QCOMPARE(both.err.count("3 readings, 0 gaps"), 2);

    // A port that cannot be opened at the start: said, the others watched, exit 1.
    const Outcome missing =
        Ctl({"watch", "-m", "N", "--count", "2", "--port", first.device + ",/dev/no-such-port"});
    QCOMPARE(missing.exit, 1);
    // Both lines come from the port that did open.
    QCOMPARE(missing.out.count('\n'), 2);
    QVERIFY2(missing.err.contains("/dev/no-such-port"), qPrintable(missing.err));
}

void TestCtlWatch::watch_refusals() {
    Pty line;
    // A failed check returns from the lambda alone, so the cases after it still run. They share
    // one line, which has to be silent after each.
    const auto refused = [&line](const QStringList& arguments, const QString& message) {
        const Outcome outcome = Ctl(QStringList{"watch", "--port", line.Path()} + arguments);
        QCOMPARE(outcome.exit, 2);
        QVERIFY2(outcome.err.contains(message), qPrintable(outcome.err));
        QVERIFY(line.ReadNow().empty());
    };
    // The shortest interval follows the line speed: 48 ms at 9600, 10 ms at 115200 in the next
    // case.
    refused({"-m", "N", "--interval", "20"},
            "--interval 20 is shorter than 9600-N-1 can carry: the shortest is 48 ms");
    refused({"-m", "N", "-b", "115200", "--interval", "5"}, "the shortest is 10 ms");
    refused({}, "--model");
    refused({"-m", "N", "--count", "3", "--duration", "1m"}, "one of --count and --duration");
    refused({"-m", "N", "--duration", "soon"}, "\"soon\"");
    refused({"-m", "N", "--count", "0"}, "\"0\"");
    refused({"-m", "N", "extra"}, "no arguments");
    // --count belongs to watch; another command given it refuses and does not pass over it.
    const Outcome elsewhere = Ctl({"read", "ch1", "--count", "3", "--port", line.Path()});
    QCOMPARE(elsewhere.exit, 2);
}

// No window is needed, so the tests run without a display; QProcess and the waits still get their
// application object.
QTEST_GUILESS_MAIN(TestCtlWatch)
#include "tst_ctl_watch.moc"
