// SPDX-License-Identifier: GPL-3.0-or-later
// qtm830-sim's command line: the values its options set, the faults it
// injects on the line, bad options, and its clean exit.
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <poll.h>
#include <unistd.h>

#include "sim_process.h"
#include "tools/sim/options.h"

namespace {

// Everything that arrives within `ms` milliseconds, with the arrival time of each read.
struct Arrival {
    // Milliseconds since collect() began, noted once the read has returned.
    qint64 atMs;
    QByteArray bytes;
};
// Reads the descriptor directly, past libmodbus, so partial replies and garbage come through as
// they are. It takes the full `ms` even when bytes arrive early, and makes one entry per read,
// which keeps bytes apart that came with a pause between them.
QList<Arrival> collect(int fd, int ms) {
    QList<Arrival> arrivals;
    QElapsedTimer t;
    t.start();
    // The rest is worked out anew each round, so the waits together stay within `ms`: with 700 ms
    // and bytes at 40 ms, the next poll waits at most 660.
    for (qint64 left = ms; left > 0; left = ms - t.elapsed()) {
        pollfd p{fd, POLLIN, 0};
        // A timeout and an interrupted poll both go back to the loop condition, which alone
        // decides when to stop.
        if (::poll(&p, 1, static_cast<int>(left)) <= 0)
            continue;
        char buf[256];
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0)
            arrivals.append({t.elapsed(), QByteArray(buf, n)});
    }
    return arrivals;
}

// Read CH1 and CH2 (0.1 °C) of station 1.
const std::uint8_t readTemperatures[] = {0x01, 0x03, 0x00, 0x28, 0x00, 0x02};

} // namespace

// Each test function, and each data row, starts its own simulator, so the counting options begin
// from zero every time. Tests that expect the program to end by itself use a plain QProcess,
// because SimProcess waits for a device line.
class TestSimFaults : public QObject {
    Q_OBJECT

private slots:
    // The same temperature is read in tenths at 0x0028 and 0x0029 and in hundredths at 0x02A8 and
    // 0x02A9, for channels 1 and 2: 30.5 gives 305, -5.25 gives -525.
    void optionValues_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("address");
        QTest::addColumn<int>("value");
        QTest::newRow("temp1") << QStringList{"--temp1", "30.5"} << 0x0028 << 305;
        QTest::newRow("temp2, fine") << QStringList{"--temp2=-5.25"} << 0x02A9 << -525;
        // The error value is -2048 in the coarse and the fine register alike; it is not scaled as
        // a temperature would be.
        QTest::newRow("sensor error 2") << QStringList{"--sensor-error", "2"} << 0x0029 << -2048;
        QTest::newRow("sensor error, fine")
            << QStringList{"--sensor-error", "1"} << 0x02A8 << -2048;
        QTest::newRow("other channel unharmed")
            << QStringList{"--sensor-error", "1"} << 0x0029 << 250;
        QTest::newRow("open NTC") << QStringList{"--sensor-error", "2"} << 0x0669 << 65535;
        QTest::newRow("NTC follows temperature") << QStringList{"--temp1", "0"} << 0x0668 << 33621;
        QTest::newRow("hardware ID") << QStringList{"--id", "0x1234"} << 0x0021 << 0x1234;
        // The master stays at no parity in this row too, so the option must show in the register
        // without keeping the module from answering.
        QTest::newRow("parity stored") << QStringList{"--parity", "even"} << 0x0023 << 2;
        QTest::newRow("drifting, near 25") << QStringList{"--drift"} << 0x0028 << 250;
    }
    void optionValues() {
        QFETCH(QStringList, arguments);
        QFETCH(int, address);
        QFETCH(int, value);
        SimProcess sim(QStringList{"--model", "N"} + arguments);
        QVERIFY(!sim.device.isEmpty());
        Master master(sim.device);
        const Reply r = master.read(1, address);
        // Must come before the value is used: a failed reply has an empty list, and values[0]
        // would be out of range.
        QCOMPARE(r.error, 0);
        // Drift may have moved the last digit.
        const int difference = static_cast<std::int16_t>(r.values[0] - std::uint16_t(value));
        // Taking the difference in 16 bits lets signed and unsigned registers share this check. An
        // expected -525 is 65011 on the line, so a reading of 65010 differs by -1 and passes.
        QVERIFY2(std::abs(difference) <= 1, QByteArray::number(r.values[0]));
    }

    // The 2000 ms timeout leaves ample room for the 300 ms delay. The check allows 10 ms of timer
    // slack below it and sets no upper bound, since a busy machine may answer later.
    void delay() {
        SimProcess sim({"--model", "N", "--delay", "300"});
        Master master(sim.device, 9600, 1, 'N', 2000);
        QElapsedTimer t;
        t.start();
        QCOMPARE(master.read(1, 0x0028).error, 0);
        QVERIFY2(t.elapsed() >= 290, QByteArray::number(t.elapsed()));
    }

    // Requests left unanswered: every third, or all after the second, as a
    // module whose supply fails halfway through a run.
    void unanswered_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QList<int>>("errors"); // of reads one after the other
        // Reads 3 and 6 are lost; the good reads 4 and 5 show that one dropped request does not
        // silence the module.
        QTest::newRow("drop every third")
            << QStringList{"--drop", "3"} << QList<int>{0, 0, ETIMEDOUT, 0, 0, ETIMEDOUT};
        QTest::newRow("silent after two")
            << QStringList{"--silent-after", "2"} << QList<int>{0, 0, ETIMEDOUT, ETIMEDOUT};
    }
    void unanswered() {
        QFETCH(QStringList, arguments);
        QFETCH(QList<int>, errors);
        SimProcess sim(QStringList{"--model", "N"} + arguments);
        // Each lost read costs the whole timeout, so 500 ms keeps the rows short while still
        // leaving time for a normal reply.
        Master master(sim.device, 9600, 1, 'N', 500);
        QList<int> got;
        while (got.size() < errors.size())
            got << master.read(1, 0x0028).error;
        QCOMPARE(got, errors);
    }

    // The error must be EMBBADCRC and not ETIMEDOUT: the reply does arrive, only its check fails.
    // Read 3 succeeding shows that a spoiled reply does not disturb the next request.
    void badCrcEverySecond() {
        SimProcess sim({"--model", "N", "--bad-crc", "2"});
        Master master(sim.device);
        QList<int> errors;
        for (int i = 0; i < 4; ++i)
            errors << master.read(1, 0x0028).error;
        QCOMPARE(errors, (QList<int>{0, EMBBADCRC, 0, EMBBADCRC}));
    }

    // A write that touches a refused register draws its exception and changes
    // nothing, while writes beside it go through: a module refusing one field of
    // an apply halfway.
    void refusedWrite_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("error");
        QTest::newRow("default code 04")
            << QStringList{"--refuse-write", "0x0258"} << 0x0258 << 1 << int(EMBXSFAIL);
        // 600 is 0x0258, the register of the row above, so this row differs only in notation and
        // in the code after the colon.
        QTest::newRow("code 03, decimal")
            << QStringList{"--refuse-write", "600:03"} << 0x0258 << 1 << int(EMBXILVAL);
        // Only 0x0259 is refused, but the write covers 0x0258 as well, and both must keep their
        // old value.
        QTest::newRow("several registers, refused whole")
            << QStringList{"--refuse-write", "0x0259:2"} << 0x0258 << 2 << int(EMBXILADD);
        QTest::newRow("the register beside it")
            << QStringList{"--refuse-write", "0x0259"} << 0x0258 << 1 << 0;
        // The option may be repeated. If only its first use counted, this write would go through
        // instead of drawing code 6.
        QTest::newRow("two refused, the second one")
            << QStringList{"--refuse-write", "0x01F4", "--refuse-write", "0x0259:6"} << 0x0259 << 1
            << int(EMBXSBUSY);
    }
    void refusedWrite() {
        QFETCH(QStringList, arguments);
        QFETCH(int, start);
        QFETCH(int, count);
        QFETCH(int, error);
        SimProcess sim(QStringList{"--model", "N"} + arguments);
        Master master(sim.device);
        // Must differ from the factory value, or a refused write could not be told from an
        // accepted one.
        constexpr std::uint16_t written = 3800;
        constexpr std::uint16_t factory = 3950; // B values the module starts with
        const std::vector<std::uint16_t> values(count, written);
        // One register goes out as a single-register write, more as a multiple-register write, so
        // the rows cover both Modbus functions.
        const int got =
            count == 1 ? master.write(1, start, written) : master.write(1, start, values);
        QVERIFY2(got == error, errorText(got));
        // Reads back the whole range, so a write refused as a whole but carried out in part would
        // show.
        const Reply after = master.read(1, start, count);
        QCOMPARE(after.error, 0);
        QCOMPARE(after.values, std::vector<std::uint16_t>(count, error ? factory : written));
    }

    // Each reply comes in two parts, the second one after the pause; together
    // they are the whole, valid reply.
    void split() {
        SimProcess sim({"--model", "N", "--split", "250"});
        Master master(sim.device, 9600, 1, 'N', 2000);
        // libmodbus gives up on a reply when the gap between bytes outlasts its byte timeout; one
        // second covers the 250 ms pause.
        modbus_set_byte_timeout(master.ctx, 1, 0);
        QCOMPARE(master.read(1, 0x0028, 2).values, (std::vector<std::uint16_t>{250, 250}));

        modbus_set_slave(master.ctx, 1);
        // libmodbus's own read would join the two parts, so the request goes out raw, with the CRC
        // added by the library, and collect() picks up the reply.
        QVERIFY(modbus_send_raw_request(master.ctx, readTemperatures, 6) > 0);
        const QList<Arrival> parts = collect(master.fd(), 700);
        // Also guards the indexing below, as a failed comparison leaves the function.
        QCOMPARE(parts.size(), 2);
        // Arrival times are noted after each read, so a late first read shortens the measured gap;
        // 200 leaves 50 ms for that.
        QVERIFY2(parts[1].atMs - parts[0].atMs >= 200,
                 QByteArray::number(parts[1].atMs - parts[0].atMs));
        // Station 1, function 3, four data bytes, twice 00 fa (250, that is 25.0 °C), then the
        // CRC.
        QCOMPARE((parts[0].bytes + parts[1].bytes).toHex(' '),
                 QByteArray("01 03 04 00 fa 00 fa 5a 41"));
    }

    // Garbage turns up on an idle line after the master has talked to the
    // module, and requests are still answered.
    void noise() {
        SimProcess sim({"--model", "N", "--noise"});
        Master master(sim.device);
        QCOMPARE(master.read(1, 0x0028).error, 0);
        const QList<Arrival> garbage = collect(master.fd(), 2500);
        QVERIFY(!garbage.isEmpty());
        // Master::read flushes the input first, so garbage already waiting is not taken for the
        // start of the reply.
        QCOMPARE(master.read(1, 0x0028).values, std::vector<std::uint16_t>{250});
    }

    // `mentions` is text that the error message must contain, so the user learns which option or
    // which part of a module's description was wrong.
    void badOptions_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("mentions");
        QTest::newRow("no model") << QStringList{} << "--model";
        QTest::newRow("unknown model") << QStringList{"--model", "X"} << "--model";
        QTest::newRow("address 0") << QStringList{"--model", "N", "--address", "0"} << "--address";
        // Modbus stations run from 1 to 247; this row and the one before lie just outside.
        QTest::newRow("address 248")
            << QStringList{"--model", "N", "--address", "248"} << "--address";
        QTest::newRow("odd speed") << QStringList{"--model", "N", "--baud", "9601"} << "--baud";
        QTest::newRow("300, not supported")
            << QStringList{"--model", "N", "--baud", "300"} << "--baud";
        QTest::newRow("parity") << QStringList{"--model", "N", "--parity", "mark"} << "--parity";
        QTest::newRow("stop 1.5") << QStringList{"--model", "N", "--stop", "1.5"} << "--stop";
        QTest::newRow("sensor 3") << QStringList{"--model", "N", "--sensor-error", "3"}
                                  << "--sensor-error";
        QTest::newRow("negative delay")
            << QStringList{"--model", "N", "--delay", "-5"} << "--delay";
        QTest::newRow("drop 0") << QStringList{"--model", "N", "--drop", "0"} << "--drop";
        QTest::newRow("silent-after 0")
            << QStringList{"--model", "N", "--silent-after", "0"} << "--silent-after";
        QTest::newRow("bad-crc text")
            << QStringList{"--model", "N", "--bad-crc", "x"} << "--bad-crc";
        QTest::newRow("split missing value") << QStringList{"--model", "N", "--split"} << "split";
        QTest::newRow("refuse-write, no address")
            << QStringList{"--model", "N", "--refuse-write", ":4"} << "--refuse-write";
        // 0x10000 is 65536, one more than a 16-bit register address can hold.
        QTest::newRow("refuse-write, address too big")
            << QStringList{"--model", "N", "--refuse-write", "0x10000"} << "--refuse-write";
        QTest::newRow("refuse-write, code 0")
            << QStringList{"--model", "N", "--refuse-write", "600:0"} << "--refuse-write";
        QTest::newRow("refuse-write, code 12")
            << QStringList{"--model", "N", "--refuse-write", "600:12"} << "--refuse-write";
        // Qt's number parsing accepts "nan", so checking for a failed conversion alone would let
        // it through.
        QTest::newRow("temperature") << QStringList{"--model", "N", "--temp1", "nan"} << "--temp1";
        QTest::newRow("unknown option") << QStringList{"--model", "N", "--fast"} << "fast";
        QTest::newRow("stray argument") << QStringList{"--model", "N", "COM1"} << "COM1";
        QTest::newRow("bus: no station") << QStringList{"--module", "N"} << "MODEL:STATION";
        QTest::newRow("bus: station 248")
            << QStringList{"--module", "N:1", "--module", "K:248"} << "K:248";
        QTest::newRow("bus: unknown model") << QStringList{"--module", "X:1"} << "X:1";
        QTest::newRow("bus: unknown setting")
            << QStringList{"--module", "N:1,speed=9600"} << "speed=9600";
        QTest::newRow("bus: bad speed")
            << QStringList{"--module", "N:1,baud=9601"} << "baud expects";
        // Model and station belong inside each --module value; giving them beside it as options of
        // their own is refused.
        QTest::newRow("bus: --model beside")
            << QStringList{"--module", "N:1", "--model", "K"} << "--model";
        QTest::newRow("bus: --address beside")
            << QStringList{"--module", "N:1", "--address", "3"} << "--address";
    }
    void badOptions() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, mentions);
        QProcess p;
        p.start(QStringLiteral(QTM830_SIM_PATH), arguments);
        // A simulator that wrongly accepted the options would keep running and fail here after
        // five seconds.
        QVERIFY(p.waitForFinished(5000));
        // Checked before the exit code, which means nothing after a crash.
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 2);
        // The first line on standard output is read as the device name, so errors must go to
        // standard error only.
        QVERIFY(p.readAllStandardOutput().isEmpty());
        const QString err = QString::fromLocal8Bit(p.readAllStandardError());
        QVERIFY2(err.contains(mentions) && err.contains("--help"), qPrintable(err));
    }

    void helpNamesEveryOption() {
        QProcess p;
        p.start(QStringLiteral(QTM830_SIM_PATH), {"--help"});
        QVERIFY(p.waitForFinished(5000));
        QCOMPARE(p.exitCode(), 0);
        const QString help = QString::fromLocal8Bit(p.readAllStandardOutput());
        // The names come from the simulator's own option code, so an option added there without a
        // line in the help fails this test.
        const QStringList names = sim::optionNames();
        // Keeps the loop below from passing on an empty or shortened list.
        QVERIFY(names.size() >= 18);
        for (const QString& name : names)
            QVERIFY2(help.contains("--" + name), qPrintable(name));
    }

    // The link points at the device while the simulator runs and is gone after
    // Ctrl-C or SIGTERM, which end it normally.
    void linkAndCleanExit_data() {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGINT") << SIGINT;
        QTest::newRow("SIGTERM") << SIGTERM;
    }
    void linkAndCleanExit() {
        QFETCH(int, signal);
        QTemporaryDir dir;
        const QString link = dir.filePath("qtm830");
        // The link dangles on purpose: a stale link must be replaced, while linkOverAFileIsRefused
        // expects a real file to stay.
        QVERIFY(QFile::link("/nonexistent", link)); // left by an earlier run
        SimProcess sim({"--model", "K", "--link", link});
        QVERIFY(!sim.device.isEmpty());
        QCOMPARE(QFileInfo(link).symLinkTarget(), sim.device);
        {
            // Opens the port through the link, and the inner scope closes it again before the
            // signal is sent.
            Master master(link);
            QCOMPARE(master.read(1, 0x00DC).values, std::vector<std::uint16_t>{16});
        }
        ::kill(static_cast<pid_t>(sim.process.processId()), signal);
        QVERIFY(sim.process.waitForFinished(3000));
        QCOMPARE(sim.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(sim.process.exitCode(), 0);
        // exists() follows the link and is false for a dangling one as well, so isSymLink() is
        // needed to notice a link left behind.
        QVERIFY(!QFileInfo::exists(link) && !QFileInfo(link).isSymLink());
    }

    void linkOverAFileIsRefused() {
        QTemporaryDir dir;
        const QString path = dir.filePath("taken");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        QProcess p;
        p.start(QStringLiteral(QTM830_SIM_PATH), {"--model", "N", "--link", path});
        QVERIFY(p.waitForFinished(5000));
        // 1 and not the 2 of badOptions: the command line is well formed, and it is the link that
        // cannot be made.
        QCOMPARE(p.exitCode(), 1);
        // A link to the device in its place would not count as a file.
        QVERIFY(QFileInfo(path).isFile());
    }
};

// Runs without a GUI, so no display is needed; the application object it creates serves the
// QProcess calls.
QTEST_GUILESS_MAIN(TestSimFaults)
#include "tst_sim_faults.moc"
