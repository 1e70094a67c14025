// SPDX-License-Identifier: GPL-3.0-or-later
// qtm830ctl as a program against qtm830-sim on pseudo-terminals, with
// libmodbus as an independent master to look at the module afterwards: the
// outputs parse, writes and profiles land in the registers, a restart moves the
// module to its new station and speed, refusals send nothing, and the exit
// status says what happened.
#include "../support/files.h"
#include "../support/pty.h"
#include "../tools/sim_process.h"
#include "ctl_process.h"
#include "i18n/language.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSerialPort>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Reads what the program printed to standard output. If it is not JSON, the text is logged and an
// empty object returned: lookups in it give undefined values instead of crashing, and the log
// shows why the comparisons after it fail.
QJsonObject Json(const Outcome& outcome) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(outcome.out.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError)
        qWarning() << "not JSON:" << error.errorString() << outcome.out;
    return document.object();
}

} // namespace

// Each slot starts the simulator or opens the pseudo-terminal it needs, so slots do not depend on
// one another. What they do share is the language remembered in initTestCase.
class TestCtlProgram : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void read_all_in_three_forms();
    void write_lands_in_the_registers();
    void refusals_send_nothing_and_exit_2();
    void apply_across_a_restart_to_new_station_and_speed();
    void interrupted_data();
    void interrupted();
    void scan_interrupted();
    void lost_restart_data();
    void lost_restart();
    void exception_and_no_reply_exit_1();
    void verbose_marks_invalid_bytes();
    void dead_module_among_live_ones();
    void scan_finds_the_module();
    void faults_never_give_a_wrong_value_data();
    void faults_never_give_a_wrong_value();
    void scan_through_faults_data();
    void scan_through_faults();
    void scan_finds_a_station_not_yet_taken();
    void list_help_and_version();
    void language_chosen_and_kept();
    void language_not_kept_is_said();
    void port_paths_long_and_many();
    void ports_as_plain_arguments_data();
    void ports_as_plain_arguments();
    void scan_numbers_paths_in_the_order_given();
    void apply_without_restart_says_when_the_line_moves();
};

// The cases below read the program's English; its own default, Chinese, is
// language_chosen_and_kept's.
void TestCtlProgram::initTestCase() {
    // This runs in the test's process, yet the choice must reach qtm830ctl in its own. It does so
    // through the stored setting, which each later run reads at its start.
    i18n::RememberLanguage(i18n::Language::English);
}

// Reads one simulated module three times, as JSON, CSV and plain text, so the three forms can be
// held against the same values. The simulator is told to report a sensor fault on channel 2.
void TestCtlProgram::read_all_in_three_forms() {
    SimProcess sim({"--model", "N", "--sensor-error", "2"});
    // An empty device means the simulator gave no terminal to talk to. Stopping here keeps that
    // from showing up as a wrong reading.
    QVERIFY(!sim.device.isEmpty());

    const Outcome json = Ctl({"read", "all", "--port", sim.device, "--model", "N", "--json"});
    QCOMPARE(json.exit, 0);
    const QJsonObject module = Json(json)["modules"].toArray().at(0).toObject();
    QVERIFY(module["ok"].toBool());
    QCOMPARE(module["device"].toString(), sim.device);
    const QJsonObject values = module["values"].toObject();
    // An N has 14 parameters, and reading all must bring each of them once.
    QCOMPARE(values.keys().size(), 14);
    QCOMPARE(values["ch1"].toObject()["text"].toString(), QStringLiteral("25"));
    // The register counts tenths of a degree: 250 is 25 in the text, without a trailing zero.
    QCOMPARE(values["ch1"].toObject()["raw"].toInt(), 250);
    QCOMPARE(values["ch2"].toObject()["text"].toString(), QStringLiteral("Error"));
    // The raw register is passed on even for a fault, as an unsigned number, while the text says
    // Error and the value below is null.
    QCOMPARE(values["ch2"].toObject()["raw"].toInt(), 0xF800);
    QCOMPARE(values["id"].toObject()["text"].toString(), QStringLiteral("14972"));
    QCOMPARE(values["speed"].toObject()["text"].toString(), QStringLiteral("9600"));
    QCOMPARE(values["parity"].toObject()["text"].toString(), QStringLiteral("NONE"));
    // Numbers as numbers beside their text; a list's word as it is, a sensor's fault null.
    QCOMPARE(values["ch1"].toObject()["value"], QJsonValue(25));
    QCOMPARE(values["ch2"].toObject()["value"], QJsonValue(QJsonValue::Null));
    QCOMPARE(values["module-temp"].toObject()["value"], QJsonValue(28.5));
    QCOMPARE(values["id"].toObject()["value"], QJsonValue(14972));
    QCOMPARE(values["speed"].toObject()["value"], QJsonValue(9600));
    QCOMPARE(values["parity"].toObject()["value"], QJsonValue(QStringLiteral("NONE")));
    QCOMPARE(Json(json)["summary"].toObject()["ok"].toInt(), 1);

    const Outcome csv = Ctl({"read", "ch1", "b2", "--port", sim.device, "-m", "N", "--csv"});
    QCOMPARE(csv.exit, 0);
    const QStringList rows = csv.out.split('\n', Qt::SkipEmptyParts);
    // The header and one row for each of the two parameters.
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows[0],
             QStringLiteral("port,device,station,line,parameter,value,raw,wanted,status,message"));
    // The device stands twice because the port was named by its path. The two commas before read
    // hold the empty wanted column, which a plain read does not fill, and the last comma ends in
    // an empty message.
    QCOMPARE(rows[2], sim.device + QStringLiteral(",") + sim.device +
                          QStringLiteral(",1,9600-N-1,b2,3950,3950,,read,"));

    const Outcome text = Ctl({"read", "module-temp", "id", "--port", sim.device, "-m", "N"});
    QCOMPARE(text.exit, 0);
    // Standard output holds the results alone and the count of modules goes to standard error, so
    // a script can parse the first without skipping lines.
    QCOMPARE(text.out, sim.device + QStringLiteral(": ok: module-temp=28.5 id=14972\n"));
    QVERIFY2(text.err.contains("1 ok, 0 failed"), qPrintable(text.err));
}

// Writes through the program, then looks at the registers with libmodbus, so that a mistake shared
// by the program's own writing and reading would not go unseen.
void TestCtlProgram::write_lands_in_the_registers() {
    SimProcess sim({"--model", "P", "--address", "4"});
    const Outcome written =
        Ctl({"write", "offset1=-0.5", "sensor=pt1000", "-a", "4", "--port", sim.device, "-m", "P"});
    QCOMPARE(written.exit, 0);
    // The answer shows the list entry in its proper form, PT1000, although it was typed in lower
    // case.
    QCOMPARE(written.out, sim.device + QStringLiteral(": ok: offset1=-0.5 sensor=PT1000\n"));
    {
        // In a block of its own, so that this master is gone before the next run of the program
        // opens the same device.
        Master master(sim.device);
        // A P keeps offsets in tenths: -0.5 is -5, which is FFFB in 16-bit two's complement.
        // PT1000 is entry 1 of the sensor list.
        QCOMPARE(master.read(4, 0x02F8).values, std::vector<std::uint16_t>{0xFFFB});
        QCOMPARE(master.read(4, 0x00DC).values, std::vector<std::uint16_t>{1});
    }

    // Line settings are the same on every model: no --model needed.
    const Outcome line = Ctl({"write", "parity=odd", "stop=2", "-a", "4", "--port", sim.device});
    QCOMPARE(line.exit, 0);
    // The order is stop then parity, although they were typed the other way round.
    QCOMPARE(line.out, sim.device + QStringLiteral(": ok: stop=2.0 parity=ODD\n"));
    // The new line settings are stored but not yet in use, which the user is told on standard
    // error.
    QVERIFY2(line.err.contains("restart"), qPrintable(line.err));

    // A pseudo-terminal carries no parity: the module is not restarted onto it,
    // where nothing on this port could follow.
    const Outcome restart = Ctl({"restart", "-a", "4", sim.device});
    // The line comes from the registers just written, odd parity and two stop bits, with the speed
    // still 9600. The check is made before the restart is sent, so the module stays reachable.
    QCOMPARE(restart.exit, 1);
    QVERIFY2(restart.out.contains("not restarted: the port cannot be set to 9600-O-2"),
             qPrintable(restart.out));
    Master master(sim.device);
    // The module still answers on its old line, with odd parity stored in the register and
    // waiting.
    QCOMPARE(master.read(4, 0x0023).values, std::vector<std::uint16_t>{1});
}

// Takes many faulty commands over one pseudo-terminal with nobody behind it. Whatever the program
// sent by mistake would be waiting there to be read.
void TestCtlProgram::refusals_send_nothing_and_exit_2() {
    Pty line;
    QTemporaryDir dir;
    QVERIFY(line.Ok());
    // Checks the four marks of a refusal: exit 2, the message on standard error, nothing on
    // standard output and no byte on the line. The program has ended by the time ReadNow looks, so
    // nothing can still be on its way.
    const auto refused = [&line](const QStringList& arguments, const QString& message) {
        const Outcome outcome = Ctl(arguments + QStringList{"--port", line.Path()});
        QCOMPARE(outcome.exit, 2);
        QVERIFY2(outcome.err.contains(message), qPrintable(outcome.err));
        QVERIFY(outcome.out.isEmpty());
        QVERIFY(line.ReadNow().empty());
    };
    // b1 is good and offset1 is not. The good one must not be sent either.
    refused({"write", "offset1=400", "b1=3950", "-m", "N"}, "offset1: ");
    refused({"write", "stop=1.2"}, "stop cannot be \"1.2\"");
    refused({"read", "all"}, "--model");
    refused({"read", "ch1", "--baud", "1234"}, "--baud");
    refused({"apply",
             WriteProfile(dir, "[module]\nmodel = N\nstation = 3\nspeed = 9600\nb1 = 3950.5x\n")},
            "profile.ini:5: b1: ");
    refused({"apply", WriteProfile(dir, "[module]\nmodel = D\n\nsensor = PT100\n")},
            "profile.ini:4: QTM830D has no sensor");
    refused({"apply", dir.filePath("missing.ini")}, "cannot read");
    // Values the module would hold other than as given: never rounded, never half sent.
    refused({"write", "station=0"}, "1 to 247");
    refused({"write", "station=248"}, "1 to 247");
    // 247.5 is both out of range and no whole number, and the range is what gets reported. 5.9
    // below is within the range, so there the step is.
    refused({"write", "station=247.5"}, "1 to 247");
    refused({"write", "station=5.9"}, "not a whole multiple of 1");
    refused({"write", "b1=3950.5", "-m", "N"}, "not a whole multiple of 1");
    refused({"write", "offset1=0.251", "-m", "N"}, "not a whole multiple of 0.01");
    // The step depends on the model: 0.05 would be five steps of 0.01 on an N but is half a step
    // of 0.1 on a P.
    refused({"write", "offset1=0.05", "-m", "P"}, "not a whole multiple of 0.1");
    refused({"apply", WriteProfile(dir, "[module]\nmodel = N\noffset1 = 0.25\nstation = 0\n")},
            "profile.ini:4: station: ");
    // A line the port cannot carry (a pseudo-terminal has no parity): the module
    // is not moved where apply could not follow it.
    refused({"apply", WriteProfile(dir, "[module]\noffset2 = 1\nmodel = N\nparity = EVEN\n")},
            "cannot be set to 9600-E-1");
    // Stop bits of 1.5 are shown as 2 in the line, and the parity may be given by its first
    // letter. The 9600 is the speed in use, as the profile sets none.
    refused({"apply", WriteProfile(dir, "[module]\nstop = 1.5\nparity = o\n")},
            "cannot be set to 9600-O-2");
    // The first argument of apply is its profile, whatever it names.
    refused({"apply", "/dev/zero"}, "qtm830ctl: /dev/zero is not a regular file");
    refused({"apply", dir.path()}, "is not a regular file");
}

// Follows one profile all the way: values written, the module restarted, then found again at
// station 9 and 115200 with two stop bits. The report is checked first, then the module itself.
void TestCtlProgram::apply_across_a_restart_to_new_station_and_speed() {
    SimProcess sim({"--model", "N"});
    QTemporaryDir dir;
    const QString profile = WriteProfile(dir, "# line 7\n"
                                              "[module]\n"
                                              "model = QTM830N\n"
                                              "station = 9\n"
                                              "speed = 115200\n"
                                              "stop = 2.0\n"
                                              "offset1 = 0.3\n"
                                              "b1 = 3900\n");
    const Outcome applied = Ctl({"apply", profile, "--port", sim.device, "--json"});
    QCOMPARE(applied.exit, 0);
    const QJsonObject module = Json(applied)["modules"].toArray().at(0).toObject();
    QVERIFY(module["restarted"].toBool());
    // Station and line in the report are those after the restart, not those the program was
    // started with.
    QCOMPARE(module["station"].toInt(), 9);
    QCOMPARE(module["line"].toObject()["baud"].toInt(), 115200);
    QCOMPARE(module["line"].toObject()["stop"].toInt(), 2);
    QCOMPARE(module["id"].toInt(), 14972);
    const QJsonObject values = module["values"].toObject();
    // QJsonObject keeps its keys sorted, so this is alphabetical and not the order of writing. The
    // model line of the profile chooses the model and is no value.
    QCOMPARE(values.keys(), QStringList({"b1", "offset1", "speed", "station", "stop"}));
    for (const QString& name : values.keys())
        QCOMPARE(values[name].toObject()["status"].toString(), QStringLiteral("verified"));
    // An N counts offsets in hundredths, so 0.3 is 30.
    QCOMPARE(values["offset1"].toObject()["raw"].toInt(), 30);

    // The module itself, asked by another master: at its new settings only.
    {
        // Silence at station 1 and 9600 shows that the module has really moved. The block ends
        // this master before the next one opens the device at the new speed.
        Master old(sim.device, 9600, 1);
        QVERIFY(old.unanswered(1, 0x001E));
    }
    Master moved(sim.device, 115200, 2);
    QCOMPARE(moved.read(9, 0x001E).values, std::vector<std::uint16_t>{9});
    QCOMPARE(moved.read(9, 0x01F4).values, std::vector<std::uint16_t>{30});
}

// A run stopped by a signal exits with 128 plus its number: 128 + 2 is 130 for SIGINT and 128 + 15
// is 143 for SIGTERM.
void TestCtlProgram::interrupted_data() {
    QTest::addColumn<int>("signal");
    QTest::addColumn<QString>("format");
    QTest::addColumn<int>("exit");
    QTest::newRow("SIGINT, text") << SIGINT << "" << 130;
    QTest::newRow("SIGTERM, JSON") << SIGTERM << "--json" << 143;
    QTest::newRow("SIGINT, CSV") << SIGINT << "--csv" << 130;
}

// Interrupted while a slow module is read at 600 bit/s: the report still comes,
// complete in its form, and the port is back at the setting it had.
void TestCtlProgram::interrupted() {
    QFETCH(int, signal);
    QFETCH(QString, format);
    QFETCH(int, exit);
    // The low speed and the delay of 300 ms keep the read going long enough to be interrupted.
    // With --verbose the simulator reports each request it hears, which the loop below counts.
    SimProcess sim({"--model", "N", "--baud", "600", "--delay", "300", "--verbose"});
    QVERIFY(!sim.device.isEmpty());
    // Held open to the end, so that the terminal's settings can be compared before and after.
    // O_NOCTTY keeps it from becoming the test's controlling terminal, and O_NONBLOCK keeps the
    // open from waiting.
    const int fd = ::open(sim.device.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    QVERIFY(fd >= 0);
    termios before{};
    QVERIFY(::tcgetattr(fd, &before) == 0);
    // The device as another program left it: not the speed qtm830ctl sets.
    termios changed = before;
    // 4800 is neither the speed the module uses nor the one given with -b. Finding it at the end
    // can therefore only mean that it was put back.
    cfsetspeed(&changed, B4800);
    QVERIFY(::tcsetattr(fd, TCSANOW, &changed) == 0);

    QProcess process;
    QStringList arguments{"read", "all", "--port", sim.device, "-m", "N", "-b", "600"};
    if (!format.isEmpty())
        arguments << format;
    // Started directly and not through Ctl, which returns a finished run: here the signal has to
    // arrive in the middle of one.
    process.start(QStringLiteral(QTM830CTL_PATH), arguments);
    QVERIFY(process.waitForStarted());
    // Interrupted once the third request is heard, so CH1 (the second) is in,
    // however long a loaded machine takes to start the program.
    QByteArray trace;
    QElapsedTimer waited;
    waited.start();
    // The program asks for the next batch after it has dealt with the one before, so a third
    // request means the second was answered. The time limit ends the loop if the program never
    // gets that far.
    while (trace.count("heard:") < 3 && waited.elapsed() < 20000) {
        sim.process.waitForReadyRead(100);
        trace += sim.process.readAllStandardError();
    }
    QVERIFY2(trace.count("heard:") >= 3, trace.constData());
    // Had the program ended already, the signal would prove nothing.
    QCOMPARE(process.state(), QProcess::Running);
    ::kill(static_cast<pid_t>(process.processId()), signal);
    QVERIFY(process.waitForFinished(5000));
    // NormalExit means the program caught the signal and left by itself. Being killed by it would
    // show as CrashExit, and the report might then be cut off.
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), exit);
    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    const QString err = QString::fromUtf8(process.readAllStandardError());
    QVERIFY2(err.contains(QStringLiteral("interrupted by signal %1").arg(signal)), qPrintable(err));
    if (format == "--json") {
        // Puts the pieces of the hand-run process into an Outcome so that Json can read them.
        const QJsonObject module = Json({exit, out, err})["modules"].toArray().at(0).toObject();
        QVERIFY(!module["ok"].toBool());
        QVERIFY2(module["error"].toString().contains("interrupted"), qPrintable(out));
        const QJsonObject values = module["values"].toObject();
        // What was read before the signal is kept in the report, and what was not yet reached is
        // marked as failed, as b2 is below.
        QCOMPARE(values["ch1"].toObject()["text"].toString(), QStringLiteral("25"));
        QCOMPARE(values["b2"].toObject()["status"].toString(), QStringLiteral("failed"));
    } else if (format == "--csv") {
        QVERIFY2(out.startsWith("port,device,station,line,parameter"), qPrintable(out));
        // The rows not reached still appear, with a message, so the table has its full length.
        QVERIFY2(out.contains(",ch1,25,250,,read,") && out.contains("not read"), qPrintable(out));
    } else {
        QVERIFY2(out.contains(": failed: interrupted") && out.contains("ch1=25"), qPrintable(out));
    }
    termios after{};
    QVERIFY(::tcgetattr(fd, &after) == 0);
    ::close(fd);
    QCOMPARE(cfgetospeed(&after), speed_t(B4800));
    // No lock left behind: the port opens again at once.
    const Outcome again =
        Ctl({"read", "id", "--port", sim.device, "-m", "N", "-b", "600", "--timeout", "2000"});
    // Looks just for a port still in use. Whether this read succeeds does not matter here, so its
    // exit status is not compared.
    QVERIFY2(!again.err.contains("busy") && !again.out.contains("busy"), qPrintable(again.out));
}

// Nothing answers on this terminal, so the scan has to wait at each candidate and is sure to be
// busy when the signal comes.
void TestCtlProgram::scan_interrupted() {
    Pty silent;
    QVERIFY(silent.Ok());
    QProcess process;
    process.start(QStringLiteral(QTM830CTL_PATH), {"scan", silent.Path(), "--json"});
    QVERIFY(process.waitForStarted());
    QTest::qWait(1000);
    // Makes sure that one second was not enough for the whole scan; otherwise the signal would go
    // to a program that had ended.
    QCOMPARE(process.state(), QProcess::Running);
    ::kill(static_cast<pid_t>(process.processId()), SIGINT);
    QVERIFY(process.waitForFinished(5000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 130);
    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    const QJsonObject port = Json({130, out, {}})["ports"].toArray().at(0).toObject();
    QCOMPARE(port["device"].toString(), silent.Path());
    // The default given is true, so a report without the found key fails here instead of passing
    // as false.
    QCOMPARE(port["found"].toBool(true), false);
    // The port was closed: another program opens it at once.
    QSerialPort again;
    again.setPortName(silent.Path());
    // QSerialPort asks for exclusive use when it opens a device, so this fails if the scan left it
    // locked.
    QVERIFY(again.open(QIODevice::ReadWrite));
}

// The dropped request is chosen by its number: 1 to identify, 2 times 3 for the writes and 2 for
// stop bits and parity make 9 before the restart. If apply sends one request more or less, the
// drop hits something else and the number below has to follow.
void TestCtlProgram::lost_restart_data() {
    QTest::addColumn<QString>("retries");
    QTest::addColumn<int>("exit");
    QTest::addColumn<bool>("restarted");
    QTest::addColumn<int>("station");
    QTest::addColumn<int>("baud");
    // The tenth request is the restart: identify, two writes each read before
    // and after, the stop bits and parity read, then the restart. The simulator drops it.
    QTest::newRow("sent again") << "2" << 0 << true << 5 << 19200;
    // Without a second try the module remains at station 1 and 9600, and that is what must be
    // reported.
    QTest::newRow("not sent again") << "0" << 1 << false << 1 << 9600;
}

// What matters is that the report and the module agree, whether the restart came through or not.
void TestCtlProgram::lost_restart() {
    QFETCH(QString, retries);
    QFETCH(int, exit);
    QFETCH(bool, restarted);
    QFETCH(int, station);
    QFETCH(int, baud);
    SimProcess sim({"--model", "N", "--drop", "10"});
    QTemporaryDir dir;
    const QString profile = WriteProfile(dir, "[module]\n"
                                              "model = QTM830N\n"
                                              "station = 5\n"
                                              "speed = 19200\n");
    const Outcome applied =
        Ctl({"apply", profile, "--port", sim.device, "--json", "--retries", retries});
    QCOMPARE(applied.exit, exit);
    const QJsonObject module = Json(applied)["modules"].toArray().at(0).toObject();
    QCOMPARE(module["restarted"].toBool(), restarted);
    QCOMPARE(module["station"].toInt(), station);
    QCOMPARE(module["line"].toObject()["baud"].toInt(), baud);
    // The failure must name the restart as its cause, as the values themselves were written.
    if (!restarted)
        QVERIFY2(module["error"].toString().contains("did not restart"), qPrintable(applied.out));
    // The module itself, asked by another master, is where the report says.
    Master there(sim.device, baud, 1);
    // The station and speed come from the expected row, so this one read proves the new place in
    // one case and the old place in the other. 14972 is the simulated module's id.
    QCOMPARE(there.read(station, 0x0021).values, std::vector<std::uint16_t>{14972});
}

// Sets two failures side by side, a module that answers with a refusal and a line where nobody
// answers. Both exit with 1, but only the second earns the hint about waiting longer.
void TestCtlProgram::exception_and_no_reply_exit_1() {
    SimProcess sim({"--model", "D"});
    // The module takes an update speed of 1 and up; 0 is a value qtm830ctl can send.
    const Outcome refused = Ctl({"write", "update-speed=0", "--port", sim.device, "-m", "D"});
    QCOMPARE(refused.exit, 1);
    QCOMPARE(refused.out, sim.device + QStringLiteral(": failed: update-speed (Exception 03 "
                                                      "illegal data value)\n"));

    Pty silent;
    // A short wait and no retries keep the test quick, and the 100 turns up again in the hint
    // below.
    const Outcome none =
        Ctl({"read", "id", "--port", silent.Path(), "--timeout", "100", "--retries", "0"});
    QCOMPARE(none.exit, 1);
    // The request quoted is station 1, function 03, address 0021, which is the id, and a count of
    // 1. Its CRC would follow.
    QVERIFY2(none.out.startsWith(silent.Path() + ": failed: No reply to 01 03 00 21 00 01"),
             qPrintable(none.out));
    // What to try next, with what was waited for, once.
    const QString hint = QStringLiteral("qtm830ctl: no reply within 100 ms at 9600-N-1; a slow "
                                        "module needs --timeout, an unknown one scan\n");
    QCOMPARE(none.err.count(hint), 1);
    // A raw request takes the same path when nothing answers and must give the same hint, again
    // once.
    const Outcome raw =
        Ctl({"raw", "read", "0x21", "--port", silent.Path(), "--timeout", "100", "--retries", "0"});
    QCOMPARE(raw.exit, 1);
    QCOMPARE(raw.err.count(hint), 1);
    // An exception is an answer that came in time, so a longer timeout would be bad advice.
    QVERIFY2(!refused.err.contains("--timeout"), qPrintable(refused.err));
}

// Three ports with a silent one in the middle: its failure must neither stop the port after it nor
// change the order of the report.
void TestCtlProgram::dead_module_among_live_ones() {
    SimProcess first({"--model", "N"}), second({"--model", "N", "--address", "2"});
    Pty dead;
    // The two modules have stations 1 and 2. With -a 0 each one answers, whatever its own station
    // is, so one command serves both.
    const Outcome outcome = Ctl({"read", "all", "-m", "N", "-a", "0", "--json", "--port",
                                 first.device + "," + dead.Path(), "--port", second.device});
    // One failure among three is enough for exit 1, although the other two are reported as good.
    QCOMPARE(outcome.exit, 1);
    const QJsonObject document = Json(outcome);
    const QJsonArray modules = document["modules"].toArray();
    QCOMPARE(modules.size(), 3);
    QVERIFY(modules[0].toObject()["ok"].toBool());
    QVERIFY(!modules[1].toObject()["ok"].toBool());
    QVERIFY(modules[2].toObject()["ok"].toBool());
    // This value was read from the register, so it shows which module answered behind the third
    // port.
    QCOMPARE(modules[2].toObject()["values"].toObject()["station"].toObject()["text"].toString(),
             QStringLiteral("2"));
    QCOMPARE(document["summary"].toObject()["failed"].toInt(), 1);
    QVERIFY2(outcome.err.contains("3 modules: 2 ok, 1 failed"), qPrintable(outcome.err));
}

// The module is at neither the default station nor the default speed, so the scan has to work
// through its candidates to find it.
void TestCtlProgram::scan_finds_the_module() {
    SimProcess sim({"--model", "K", "--address", "3", "--baud", "19200"});
    // Each candidate waits at least 500 ms: at the line's own pace the probe once
    // heard nothing beside the sanitizer build.
    const Outcome found = Ctl({"scan", sim.device, "--json", "--timeout", "500"});
    QCOMPARE(found.exit, 0);
    const QJsonObject port = Json(found)["ports"].toArray().at(0).toObject();
    QCOMPARE(port["device"].toString(), sim.device);
    const QJsonObject module = port["modules"].toArray().at(0).toObject();
    QCOMPARE(module["station"].toInt(), 3);
    QCOMPARE(module["line"].toObject()["baud"].toInt(), 19200);
    // The scan also finds out which model it met; nothing on the command line says so.
    QCOMPARE(module["model"].toString(), QStringLiteral("QTM830K"));

    Pty silent;
    // One speed keeps the search on a dead line short. A scan that finds nothing exits with 1 but
    // still reports the port, under the number it was given.
    const Outcome nothing = Ctl({"scan", "--port", silent.Path(), "--baud", "9600"});
    QCOMPARE(nothing.exit, 1);
    QVERIFY(nothing.out.startsWith("COM"));
}

void TestCtlProgram::verbose_marks_invalid_bytes() {
    // -v shows what the line brought that made no valid frame, and why, as the
    // window's monitor does with its switch on.
    SimProcess sim({"--model", "N", "--bad-crc", "1"});
    // Without retries the one damaged reply decides the run, and its bytes appear in the trace
    // just once.
    const Outcome damaged = Ctl({"read", "id", "--port", sim.device, "--retries", "0", "-v"});
    QCOMPARE(damaged.exit, 1);
    // The damaged reply shows twice: first as received, with its time, then marked with an
    // exclamation mark and the reason. The last two bytes are the CRC and are left open, because
    // they are the damaged part. 3A 7C is the id, 14972.
    QVERIFY2(damaged.err.contains(
                 QRegularExpression("< 01 03 02 3A 7C [0-9A-F]{2} [0-9A-F]{2}  "
                                    "\\([0-9.]+ ms\\)\n.*< ! 01 03 02 3A 7C "
                                    "[0-9A-F]{2} [0-9A-F]{2}  \\((CRC error|校验错误)\\)")),
             qPrintable(damaged.err));
    SimProcess good({"--model", "N"});
    const Outcome clean = Ctl({"read", "id", "--port", good.device, "-v"});
    QCOMPARE(clean.exit, 0);
    QVERIFY2(!clean.err.contains("< !"), qPrintable(clean.err));
}

// Rows with retries must succeed in spite of the fault, and the row without any must fail. Neither
// may print a value that belongs to another request.
void TestCtlProgram::faults_never_give_a_wrong_value_data() {
    QTest::addColumn<QStringList>("faults");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("values"); // what an exit 0 must print; anything else must fail
    QTest::addColumn<int>("exit");
    // Replies later than the response timeout: the late reply to ch1 must not
    // be taken as offset1's.
    for (const char* delay : {"1050", "1100", "1200"})
        QTest::newRow(qPrintable(QStringLiteral("delay %1").arg(delay)))
            << QStringList{"--delay", delay} << QStringList{} << "ch1=31 offset1=0" << 0;
    // At 700 ms the reply is already too late for the default timeout, and with no second try the
    // read has to end as a failure.
    QTest::newRow("late, not retried") << QStringList{"--delay", "700"}
                                       << QStringList{"--retries", "0"} << "ch1=31 offset1=0" << 1;
    QTest::newRow("lost and damaged frames")
        << QStringList{"--drop", "2", "--bad-crc", "3"} << QStringList{} << "ch1=31 offset1=0" << 0;
}

// A late or damaged reply may cost a value but must not change it. Success therefore needs the
// exact text, and failure must not be reported as ok.
void TestCtlProgram::faults_never_give_a_wrong_value() {
    QFETCH(QStringList, faults);
    QFETCH(QStringList, options);
    QFETCH(QString, values);
    QFETCH(int, exit);
    // ch1 is set to 31 and offset1 stays at 0, so a reply taken for the wrong request shows in the
    // output.
    SimProcess sim(QStringList{"--model", "N", "--temp1", "31"} + faults);
    QVERIFY(!sim.device.isEmpty());
    const Outcome read =
        Ctl(QStringList{"read", "ch1", "offset1", "--port", sim.device, "-m", "N"} + options);
    if (read.exit == 0)
        QCOMPARE(read.out, sim.device + QStringLiteral(": ok: ") + values + QLatin1Char('\n'));
    else
        QVERIFY2(!read.out.contains("ok:"), qPrintable(read.out));
    // Compared last, so that a wrong value is reported as such before an unexpected exit status
    // hides it.
    QCOMPARE(read.exit, exit);
}

void TestCtlProgram::scan_through_faults_data() {
    QTest::addColumn<QStringList>("simulator");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("station");
    // A reply later than a candidate allows, frames lost and damaged: the candidate is asked again.
    QTest::newRow("late, lost and damaged")
        << QStringList{"--delay", "200", "--drop", "2", "--bad-crc", "2"}
        << QStringList{"--timeout", "1000", "--retries", "5"} << "1";
    // With no options the scan's own waiting time and retries have to cope with a delay of 200 ms.
    QTest::newRow("late") << QStringList{"--delay", "200"} << QStringList{} << "1";
}

// Kept to 9600 so that the time goes into asking again and not into trying other speeds.
void TestCtlProgram::scan_through_faults() {
    QFETCH(QStringList, simulator);
    QFETCH(QStringList, options);
    QFETCH(QString, station);
    SimProcess sim(QStringList{"--model", "K"} + simulator);
    QVERIFY(!sim.device.isEmpty());
    const Outcome found = Ctl(QStringList{"scan", sim.device, "--baud", "9600"} + options);
    QCOMPARE(found.exit, 0);
    QVERIFY2(found.out.contains(QStringLiteral(": station %1, 9600-N-1").arg(station)),
             qPrintable(found.out));
}

// A station that is written but not in use yet gives a module two numbers: the one it answers to
// and the one in its register. The scan must report both and say which is which.
void TestCtlProgram::scan_finds_a_station_not_yet_taken() {
    SimProcess sim({"--model", "N"});
    QVERIFY(!sim.device.isEmpty());
    // Written, taken only at the next restart: the module still answers at 1.
    QCOMPARE(Ctl({"write", "station=5", "--port", sim.device, "-m", "N"}).exit, 0);
    const Outcome text = Ctl({"scan", sim.device, "--baud", "9600"});
    QCOMPARE(text.exit, 0);
    QVERIFY2(text.out.contains(": station 1, 9600-N-1") &&
                 text.out.contains("answers at 1; station 5 after a restart"),
             qPrintable(text.out));
    const Outcome json = Ctl({"scan", sim.device, "--baud", "9600", "--json"});
    const QJsonObject module =
        Json(json)["ports"].toArray().at(0).toObject()["modules"].toArray().at(0).toObject();
    QCOMPARE(module["station"].toInt(), 1);
    // The pending station has a key of its own, so a script that reads station still gets the
    // number that works now.
    QCOMPARE(module["pendingStation"].toInt(), 5);
}

void TestCtlProgram::list_help_and_version() {
    Pty a, b;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Two pseudo-terminals stand in for the machine's ports. They are numbered in the order
    // listed, so b is COM2. The variable goes to the child's environment and leaves this process
    // as it was.
    environment.insert("QTM830_PORTS", a.Path() + ":" + b.Path());
    const Outcome listed = Ctl({"list", "--json"}, environment);
    QCOMPARE(listed.exit, 0);
    const QJsonArray ports = Json(listed)["ports"].toArray();
    QCOMPARE(ports.size(), 2);
    QCOMPARE(ports[1].toObject()["port"].toString(), QStringLiteral("COM2"));
    QCOMPARE(ports[1].toObject()["device"].toString(), b.Path());
    QVERIFY(ports[1].toObject()["available"].toBool());

    const Outcome help = Ctl({"--help"});
    QCOMPARE(help.exit, 0);
    // Every parameter and option named here has to appear in the help. On failure the missing name
    // itself is the message.
    for (const char* name :
         {"ch1",     "ch2",    "offset1",     "offset2",      "b1",         "b2",
          "res1",    "res2",   "module-temp", "id",           "station",    "speed",
          "stop",    "parity", "sensor",      "update-speed", "--port",     "--address",
          "--model", "--baud", "--parity",    "--stop",       "--timeout",  "--retries",
          "--json",  "--csv",  "--version",   "Examples:",    "Exit status"})
        QVERIFY2(help.out.contains(QLatin1String(name)), name);
    // QTM830_VERSION is a string literal set by the build and joined to its neighbours by the
    // compiler, so the test follows each new version.
    QCOMPARE(Ctl({"--version"}).out, QStringLiteral("qtm830ctl " QTM830_VERSION "\n"));
    // Starting with no arguments is a usage error and exits with 2, unlike asking for --help.
    QCOMPARE(Ctl({}).exit, 2);
}

// Each step depends on the language the step before it left behind, so the order of the runs
// matters.
void TestCtlProgram::language_chosen_and_kept() {
    QTemporaryDir home;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // An empty settings folder of its own: the English remembered in initTestCase does not reach
    // these runs, and what they store does not reach the other tests.
    environment.insert("XDG_CONFIG_HOME", home.path());
    Pty silent;
    // A read that fails quickly for want of an answer, which gives a message to compare in either
    // language.
    const QStringList read{"read",      "id",  "--port",    silent.Path(),
                           "--timeout", "100", "--retries", "0"};

    // Chinese until chosen otherwise, whatever the system's locale.
    environment.insert("LANG", "en_US.UTF-8");
    QVERIFY2(Ctl(read, environment)
                 .out.contains(QStringLiteral(": 失败: 无应答: 请求 01 03 00 21 00 01")),
             "not Chinese");
    QVERIFY(Ctl({"--help"}, environment).out.startsWith(QStringLiteral("用法: qtm830ctl")));
    // The profile's own messages too, and in English when chosen.
    QTemporaryDir dir;
    // A profile for an N applied with -m P is refused on its second line, before anything is sent.
    const QStringList apply{"apply", WriteProfile(dir, "[module]\nmodel = N\nspeed = 9600\n"), "-m",
                            "P", silent.Path()};
    QVERIFY2(Ctl(apply, environment)
                 .err.contains(
                     QStringLiteral("profile.ini:2: 该参数文件适用于 QTM830N, 而不是 QTM830P")),
             "profile not in Chinese");
    QVERIFY(Ctl(apply + QStringList{"--lang", "en"}, environment)
                .err.contains("profile.ini:2: the profile is for QTM830N, not QTM830P"));
    // The run above has stored English. Chinese is put back here, so that the English help further
    // down can be owed only to the run just before it.
    Ctl({"list", "--lang", "zh"}, environment);

    // --lang en holds for this run and the next, --lang zh brings Chinese back.
    QVERIFY(
        Ctl(read + QStringList{"--lang", "en"}, environment).out.contains(": failed: No reply"));
    // This run has no --lang, so its English comes from the stored choice.
    QVERIFY(Ctl({"--help"}, environment).out.startsWith("Usage: qtm830ctl"));
    QVERIFY(
        Ctl(read + QStringList{"--lang=zh"}, environment).out.contains(QStringLiteral(": 失败: ")));
    QVERIFY(Ctl({"--help"}, environment).out.startsWith(QStringLiteral("用法: qtm830ctl")));

    // A code that is no language: told in both, nothing sent, nothing kept.
    silent.Drain();
    const Outcome bad = Ctl(read + QStringList{"--lang", "fr"}, environment);
    QCOMPARE(bad.exit, 2);
    QVERIFY2(bad.err.contains("--lang: \"fr\" is not a language") && bad.err.contains(u"zh 或 en"),
             qPrintable(bad.err));
    QVERIFY(bad.out.isEmpty());
    // The terminal was drained just before the refused run, so anything found now would have been
    // sent by it and not by the earlier reads.
    QVERIFY(silent.Drain().empty());
    // The refused code must not have replaced the stored Chinese.
    QVERIFY(Ctl({"--help"}, environment).out.startsWith(QStringLiteral("用法: qtm830ctl")));
}

// Failing to store the choice is worth a message but no reason to fail: the command itself still
// runs and exits with 0.
void TestCtlProgram::language_not_kept_is_said() {
    QTemporaryDir dir;
    QFile file(dir.filePath("file"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    // A settings folder beneath a file: no one can write there, root included.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // A path that goes on beneath a plain file cannot be created by anyone. Taking away
    // permissions instead would not stop root.
    environment.insert("XDG_CONFIG_HOME", dir.filePath("file/config"));
    const Outcome run = Ctl({"list", "--lang", "en"}, environment);
    QCOMPARE(run.exit, 0);
    QVERIFY2(run.err.contains("the choice was not kept"), qPrintable(run.err));
}

// Looks at both extremes of --port: a single path no file can have, and a list of 2000 paths that
// do not exist.
void TestCtlProgram::port_paths_long_and_many() {
    // A path too long for any file: said as such, not as a port in use.
    const QString longPath = QStringLiteral("/tmp/") + QString(300, QLatin1Char('a'));
    const Outcome tooLong = Ctl({"read", "id", "--port", longPath, "-m", "N"});
    // A path too long is refused as a usage error with 2, whereas the missing ports below are each
    // tried and end with 1.
    QCOMPARE(tooLong.exit, 2);
    QVERIFY2(tooLong.err.contains("too long") && !tooLong.err.contains("in use"),
             qPrintable(tooLong.err));
    // Many ports named, none there: each is said missing (bench_faults times it).
    QTemporaryDir dir;
    QStringList many;
    for (int i = 0; i < 2000; ++i)
        many << dir.filePath(QStringLiteral("missing%1").arg(i));
    const Outcome missing = Ctl({"read", "id", "--port", many.join(','), "-m", "N"});
    QCOMPARE(missing.exit, 1);
    // Every port gets its own line of failure; none is dropped and the first does not end the run.
    QCOMPARE(missing.out.count(QStringLiteral(": failed: ")), 2000);
}

// Every command takes its port as a plain argument, before or after the others.
void TestCtlProgram::ports_as_plain_arguments_data() {
    QTest::addColumn<QStringList>("arguments"); // PORT: the simulated module's
    QTest::addColumn<QString>("out");           // the start of the output, after PORT
    QTest::newRow("read") << QStringList{"read", "id", "PORT"} << ": ok: id=14972";
    QTest::newRow("read, port first") << QStringList{"read", "PORT", "id"} << ": ok: id=14972";
    QTest::newRow("write") << QStringList{"write", "PORT", "offset1=0.5", "-m", "N"}
                           << ": ok: offset1=0.5";
    QTest::newRow("restart") << QStringList{"restart", "PORT"} << ": ok";
    QTest::newRow("raw") << QStringList{"raw", "read", "0x21", "PORT"} << "";
    // watch would go on until stopped; a count of 1 lets it end by itself.
    QTest::newRow("watch") << QStringList{"watch", "PORT", "-m", "N", "--count", "1", "--csv"}
                           << "";
    QTest::newRow("port and --port")
        << QStringList{"read", "id", "PORT", "--port", "PORT"} << "named twice";
}

void TestCtlProgram::ports_as_plain_arguments() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, out);
    SimProcess sim({"--model", "N"});
    // The replacement heeds case, so the option --port in the last row stays as it is.
    arguments.replaceInStrings(QStringLiteral("PORT"), sim.device);
    const Outcome outcome = Ctl(arguments);
    // The refused row ends here, since the checks below expect exit 0.
    if (out == QLatin1String("named twice")) {
        QCOMPARE(outcome.exit, 2);
        QVERIFY2(outcome.err.contains(out), qPrintable(outcome.err));
        return;
    }
    QVERIFY2(outcome.exit == 0, qPrintable(outcome.err));
    QVERIFY2(out.isEmpty() || outcome.out.contains(sim.device + out), qPrintable(outcome.out));
}

// Paths are numbered COM1, COM2, ... as given, on every run alike.
void TestCtlProgram::scan_numbers_paths_in_the_order_given() {
    // Given as b and then --port a, yet a becomes COM1, because the ports of --port come before
    // plain arguments.
    Pty a, b;
    const QStringList scan{"scan", "--baud", "9600", "--timeout", "50", "--retries", "0", "--csv"};
    // A second run shows that the numbers come from the command line and are not carried over from
    // the run before.
    for (int run = 0; run < 2; ++run) {
        const Outcome outcome = Ctl(scan + QStringList{b.Path(), "--port", a.Path()});
        // Nobody answers on either terminal, hence 1. The header and one row for each port make
        // the three lines.
        QCOMPARE(outcome.exit, 1);
        const QStringList rows = outcome.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(rows.size(), 3);
        QVERIFY2(rows[1].startsWith(QStringLiteral("COM1,") + a.Path() + ",") &&
                     rows[2].startsWith(QStringLiteral("COM2,") + b.Path() + ","),
                 qPrintable(outcome.out));
    }
}

// Without its restart, a module keeps its line until the next one: said, and so.
void TestCtlProgram::apply_without_restart_says_when_the_line_moves() {
    SimProcess sim({"--model", "N"});
    QTemporaryDir dir;
    const QString profile =
        WriteProfile(dir, "[module]\nmodel = N\nspeed = 19200\noffset1 = 0.5\n");
    const Outcome applied = Ctl({"apply", profile, sim.device, "--no-restart"});
    QVERIFY2(applied.exit == 0, qPrintable(applied.err));
    QVERIFY2(applied.err.contains("take effect when the module restarts"), qPrintable(applied.err));
    // The id comes first, then the values, with the speed last although the profile names it
    // before offset1.
    QVERIFY2(applied.out.contains(": ok: id=14972 offset1=0.5 speed=19200"),
             qPrintable(applied.out));
    {
        // The module still answers at 9600 while its speed register already holds 6, the code for
        // 19200. The block ends this master before the program opens the device again.
        Master master(sim.device, 9600, 1);
        QCOMPARE(master.read(1, 0x001F).values, std::vector<std::uint16_t>{6});
    }

    // With its restart, nothing to say: it has moved.
    const Outcome restarted = Ctl({"apply", profile, sim.device});
    QVERIFY2(restarted.exit == 0, qPrintable(restarted.err));
    QVERIFY2(!restarted.err.contains("take effect"), qPrintable(restarted.err));

    // A port that is not there is said by its job (exit 1), not refused for its line.
    const Outcome missing = Ctl(
        {"apply", WriteProfile(dir, "[module]\nparity = EVEN\n"), "--port", dir.filePath("none")});
    // Exit 1 and not 2: even parity is refused beforehand on a terminal that is there, but a port
    // that cannot be opened has nothing to be checked against and fails when its turn comes.
    QCOMPARE(missing.exit, 1);
    QVERIFY2(missing.out.contains(dir.filePath("none") + ": failed"), qPrintable(missing.out));
}

// No GUI is needed to run processes and terminals, so this main works without a display. The moc
// file below belongs to the Q_OBJECT class defined above.
QTEST_GUILESS_MAIN(TestCtlProgram)
#include "tst_ctl_program.moc"
