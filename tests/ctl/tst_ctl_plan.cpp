// SPDX-License-Identifier: GPL-3.0-or-later
// The command line and the plan made of it, before any port is opened: usage
// errors, refused names and values, the requests that read parameters (rows
// joined where their registers are adjacent) and the line after a restart.
#include "../support/files.h"
#include "codec/codec.h"
#include "ctl/options.h"
#include "ctl/plan.h"
#include "ctl/ports.h"
#include "protocol/registers.h"
#include "protocol/replycheck.h"
#include "serial/pcomm/pcomm.h"

#include <QTemporaryDir>
#include <QTest>

using namespace ctl;

namespace {

// Puts the program name first, where ParseOptions expects argv[0], and splits the rest at spaces.
// No argument in these tests can therefore hold a space, and that includes the temporary profile
// paths pasted into a line.
ParsedOptions Parse(const QString& line) {
    return ParseOptions(QStringList{"qtm830ctl"} + line.split(' ', Qt::SkipEmptyParts));
}

// The rows the given model has, in table order. The result holds pointers into what
// protocol::Parameters() returns, so that table must outlive the vector.
std::vector<const protocol::Parameter*> Every(int model) {
    std::vector<const protocol::Parameter*> all;
    for (const protocol::Parameter& parameter : protocol::Parameters()) {
        if (protocol::ModelHas(parameter, model))
            all.push_back(&parameter);
    }
    return all;
}

// Turns a hand-written reply into a whole Modbus RTU frame by adding its CRC, so a test can spell
// out just the station, function and data bytes.
ByteArray Framed(ByteArray bytes) {
    // Taken before anything is appended: the CRC covers the bytes without itself. The low byte
    // goes on the wire first.
    const CrcBytes crc = GetCRC(bytes, bytes.size());
    bytes.push_back(crc.crcL);
    bytes.push_back(crc.crcH);
    return bytes;
}

} // namespace

// Qt Test runs the private slots in the order declared here and pairs each one with the slot of
// the same name ending in _data, once per row. A renamed test must take its _data slot along.
class TestCtlPlan : public QObject {
    Q_OBJECT

private slots:
    void options_read_as_typed();
    void usage_errors_data();
    void usage_errors();
    void plan_refusals_data();
    void plan_refusals();
    void ports_by_name();
    void writes_put_line_settings_last();
    void profile_errors_name_file_and_line();
    void adjacent_reads_join_data();
    void adjacent_reads_join();
    void joined_reply_decodes_as_each_row_alone();
    void line_after_restart_data();
    void line_after_restart();
};

// Gives the options in long and short form on one line, then looks at what is filled in when they
// are absent, and last at how plain arguments are sorted into names and ports.
void TestCtlPlan::options_read_as_typed() {
    const ParsedOptions parsed =
        Parse("read ch1 all --port /dev/a,/dev/b -p COM3 -a 0 -m k -b 115200 --parity E --stop 2 "
              "--timeout 40 --retries 0 -v --csv");
    QVERIFY2(parsed.Ok(), qPrintable(parsed.error));
    const Options& o = parsed.options;
    QCOMPARE(o.command, Command::Read);
    QCOMPARE(o.arguments, QStringList({"ch1", "all"}));
    // --port and -p add to one list instead of replacing each other, and a comma list is split in
    // place, so the order typed is kept.
    QCOMPARE(o.ports, QStringList({"/dev/a", "/dev/b", "COM3"}));
    // Station 0 is a valid choice and differs from leaving -a out, which gives 1 below.
    QCOMPARE(o.station, 0);
    QCOMPARE(o.model, int(protocol::ModelK));
    QCOMPARE(o.line, (master::LineSetting{115200, master::Parity::Even, 2}));
    QCOMPARE(o.timeoutMs, 40);
    QCOMPARE(o.retries, 0);
    QVERIFY(o.verbose);
    QCOMPARE(o.format, Format::Csv);

    // Defaults: station 1 at 9600-N-1, a ports list for scan from its arguments.
    const Options scan = Parse("scan /dev/x /dev/y,/dev/z").options;
    // For scan a plain argument may be a comma list too: two arguments make three ports here.
    QCOMPARE(scan.ports, QStringList({"/dev/x", "/dev/y", "/dev/z"}));
    QCOMPARE(scan.station, 1);
    QCOMPARE(scan.line, master::LineSetting{});
    QCOMPARE(Parse("--help").options.command, Command::Help);

    // Every command takes ports as plain arguments, --port's first: COMn in
    // Windows' spellings, paths under /dev/. apply's first argument is its profile.
    const Options read = Parse("read /dev/ttyUSB1 ch1 \\\\.\\COM12,com7 -p /dev/a").options;
    QCOMPARE(read.arguments, QStringList({"ch1"}));
    // /dev/a is typed last yet comes first because it belongs to -p. The plain ports follow in
    // their own order, the comma list split in two and each spelling left as typed.
    QCOMPARE(read.ports, QStringList({"/dev/a", "/dev/ttyUSB1", "\\\\.\\COM12", "com7"}));
    const Options apply = Parse("apply /dev/line7.ini /dev/ttyUSB0").options;
    // The first argument of apply is taken before ports are looked for, so a profile beneath /dev/
    // is not mistaken for one.
    QCOMPARE(apply.arguments, QStringList({"/dev/line7.ini"}));
    QCOMPARE(apply.ports, QStringList({"/dev/ttyUSB0"}));
    const Options raw = Parse("raw read 0x28 2 COM3").options;
    QCOMPARE(raw.arguments, QStringList({"read", "0x28", "2"}));
    QCOMPARE(raw.ports, QStringList({"COM3"}));
    QVERIFY(Parse("restart COM3").Ok());
    QVERIFY(Parse("watch COM3 -m N").Ok());
}

// Each line has a single fault and is otherwise complete, so the message matched can come from
// nothing else. A new row should keep to that.
void TestCtlPlan::usage_errors_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("error"); // a part of it
    QTest::newRow("no command") << "--port /dev/x"
                                << "name a command";
    QTest::newRow("unknown command") << "reed ch1 --port /dev/x"
                                     << "unknown command \"reed\"";
    QTest::newRow("unknown option") << "read ch1 --port /dev/x --speed 9600"
                                    << "speed";
    // 248 is the first number past the range; 0 and 247 are its ends.
    QTest::newRow("station too high") << "read ch1 --port /dev/x -a 248"
                                      << "0 to 247";
    // The expected text is one of the speeds offered instead. The module's own list does have
    // 43000, as code 8 in line_after_restart_data.
    QTest::newRow("a speed no port runs at") << "read ch1 --port /dev/x -b 43000"
                                             << "115200";
    QTest::newRow("parity") << "read ch1 --port /dev/x --parity mark"
                            << "none, odd or even";
    QTest::newRow("stop bits") << "read ch1 --port /dev/x --stop 1.5"
                               << "1 or 2";
    QTest::newRow("timeout") << "read ch1 --port /dev/x --timeout 0"
                             << "milliseconds";
    // 11 is the first count past the limit of 10.
    QTest::newRow("retries") << "read ch1 --port /dev/x --retries 11"
                             << "0 to 10";
    QTest::newRow("model") << "read ch1 --port /dev/x -m Q"
                           << "N, D, H, P or K";
    QTest::newRow("two formats") << "read ch1 --port /dev/x --json --csv"
                                 << "one of --json";
    QTest::newRow("read nothing") << "read --port /dev/x"
                                  << "read what";
    QTest::newRow("write nothing") << "write --port /dev/x"
                                   << "write what";
    QTest::newRow("apply two files") << "apply a.ini b.ini --port /dev/x"
                                     << "one profile";
    QTest::newRow("no port") << "read ch1"
                             << "--port";
    // The list splits into three entries with an empty one in the middle, which is refused and not
    // skipped.
    QTest::newRow("empty port in a list") << "read ch1 --port /dev/x,,/dev/y"
                                          << "device path";
}

// Compares a part of the message, so wording around it may change without touching the table.
void TestCtlPlan::usage_errors() {
    QFETCH(QString, line);
    QFETCH(QString, error);
    const ParsedOptions parsed = Parse(line);
    QVERIFY(!parsed.Ok());
    QVERIFY2(parsed.error.contains(error), qPrintable(parsed.error));
}

// These lines all pass ParseOptions; what is wrong with them shows when MakePlan sets names and
// values against the model. Two rows with an empty error check that good lines still get through.
void TestCtlPlan::plan_refusals_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("error"); // empty: the plan is good

    QTest::newRow("read good") << "read ch1 station --port /dev/x"
                               << "";
    QTest::newRow("unknown name") << "read ch3 --port /dev/x"
                                  << "unknown parameter \"ch3\"";
    QTest::newRow("all needs the model") << "read all --port /dev/x"
                                         << "all depends on the model";
    // The model decides both the register and the scale of an offset: tst_ctl_program finds 0.3 as
    // 30 at 01F4 on an N, and -0.5 as FFFB, which is -5, at 02F8 on a P.
    QTest::newRow("offset needs the model") << "read offset1 --port /dev/x"
                                            << "--model";
    QTest::newRow("model lacks it") << "read b1 -m P --port /dev/x"
                                    << "QTM830P has no b1";
    QTest::newRow("fine on P") << "read ch1 --fine -m P --port /dev/x"
                               << "--fine";
    // 0.25 goes in steps of 0.01 on a D. The same kind of value on a P would be refused, where the
    // step is 0.1.
    QTest::newRow("write good") << "write offset1=0.25 speed=19200 -m D --port /dev/x"
                                << "";
    QTest::newRow("no equals") << "write offset1 -m N --port /dev/x"
                               << "no NAME=VALUE";
    QTest::newRow("read only") << "write ch1=3 -m N --port /dev/x"
                               << "ch1 is read only";
    // 70000 is more than 65535, the most a 16-bit register holds. The message begins with the
    // parameter's name.
    QTest::newRow("not encodable") << "write b1=70000 -m N --port /dev/x"
                                   << "b1: ";
    // Names are matched without regard to case, so stop and STOP are one parameter. Neither value
    // wins: the line is refused.
    QTest::newRow("twice") << "write stop=1 STOP=2 --port /dev/x"
                           << "stop given twice";
    QTest::newRow("module speed no port runs at") << "write speed=56000 --port /dev/x"
                                                  << "no serial port can be set to it";
    // The refusal lists what a K does accept, so the user need not look it up.
    QTest::newRow("list entry") << "write sensor=PT100 -m K --port /dev/x"
                                << "K, J, R";
}

// The line must parse first. A row that failed there would say nothing about the plan.
void TestCtlPlan::plan_refusals() {
    QFETCH(QString, line);
    QFETCH(QString, error);
    const ParsedOptions parsed = Parse(line);
    QVERIFY2(parsed.Ok(), qPrintable(parsed.error));
    const Planned planned = MakePlan(parsed.options);
    const QStringList errors = planned.errors;
    // A row for a good plan ends here; the checks below are for refusals.
    if (error.isEmpty()) {
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join('\n')));
        return;
    }
    QVERIFY(!errors.isEmpty());
    QVERIFY2(errors.join('\n').contains(error), qPrintable(errors.join('\n')));
}

// Checks how names become port numbers and when two names mean one port. The two platforms differ
// in what a name is, so each has its own half.
void TestCtlPlan::ports_by_name() {
#ifdef Q_OS_WIN
    // Windows' own names: COMn in either case, and the device path \\.\COMn
    // other programs need above COM9. No device has to be there to name one.
    const ParsedOptions parsed = Parse("read all -m N --port \\\\.\\COM12,COM7");
    QVERIFY2(parsed.Ok(), qPrintable(parsed.error));
    QCOMPARE(parsed.options.ports, (QStringList{"\\\\.\\COM12", "COM7"}));
    QStringList errors;
    const std::vector<Target> targets =
        ResolvePorts({"COM7", "\\\\.\\COM12", "com3", "\\\\.\\COM"}, errors);
    // Checked before indexing: a name that resolves to nothing still takes its place in the
    // result, so targets line up with the names given.
    QCOMPARE(targets.size(), std::size_t{4});
    QCOMPARE(targets[0].port, 7);
    QCOMPARE(targets[0].device, QStringLiteral("COM7"));
    QCOMPARE(targets[1].port, 12);
    QCOMPARE(targets[2].port, 3);
    QCOMPARE(targets[3].port, 0); // names no port: the job says so
    QVERIFY2(errors.isEmpty(), qPrintable(errors.join('\n')));
    // The same port by both names is named twice.
    ResolvePorts({"COM12", "\\\\.\\com12"}, errors);
    // errors was empty after the first call, so the one entry is from the second.
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors[0].contains("named twice (also as COM12)"), qPrintable(errors[0]));
#else
    // The variable lists devices split by colons and numbered from 1: /dev/null becomes COM1 and
    // /dev/zero COM2. The port table has to be reset afterwards to take it up.
    qputenv("QTM830_PORTS", "/dev/null:/dev/zero");
    sio_ResetPortTable();
    QTemporaryDir dir;
    const QString link = dir.filePath("by-id");
    // A symbolic link gives /dev/zero a second name that no comparison of text would match.
    QVERIFY(QFile::link("/dev/zero", link));
    QStringList errors;
    const std::vector<Target> targets =
        ResolvePorts({"com2", "/dev/./null", "COM7", "/dev/full"}, errors);
    QVERIFY2(errors.isEmpty(), qPrintable(errors.join('\n')));
    QCOMPARE(targets[0].port, 2);
    QCOMPARE(targets[0].device, QStringLiteral("/dev/zero"));
    // /dev/./null is a different spelling of /dev/null and so gets that device's number, 1.
    QCOMPARE(targets[1].port, 1);
    QCOMPARE(targets[2].port, 0); // no such number: the job says so
    // /dev/full is not in the variable's list. It gets the next number after the two listed.
    QCOMPARE(targets[3].port, 3);
    // The same device by another name is named twice.
    ResolvePorts({"COM1", "/dev/null", link, "/dev/zero"}, errors);
    // Four names, two devices. The second name of each is the error: /dev/null after COM1, and
    // /dev/zero after the link.
    QCOMPARE(errors.size(), 2);
    QVERIFY2(errors[0].contains("named twice (also as COM1)"), qPrintable(errors[0]));
    // Removed before the reset, so that the table made for later slots does not list these two
    // devices again.
    qunsetenv("QTM830_PORTS");
    sio_ResetPortTable();
#endif
}

// station is typed first and parity between two other values, so keeping the typed order would
// fail here.
void TestCtlPlan::writes_put_line_settings_last() {
    const Planned planned =
        MakePlan(Parse("write station=3 offset1=1 parity=odd b2=3900 -m N --port /dev/x").options);
    QVERIFY(planned.Ok());
    QStringList order;
    for (const Setting& setting : planned.plan.writes)
        order << setting.parameter->name;
    QCOMPARE(order, QStringList({"offset1", "b2", "station", "parity"}));
    QVERIFY(!planned.plan.restart);
}

void TestCtlPlan::profile_errors_name_file_and_line() {
    QTemporaryDir dir;
    const QString path = WriteProfile(dir, "[module]\nmodel = N\nspeed = 56000\noffset1 = x\n");
    const Planned planned = MakePlan(Parse("apply " + path + " --port /dev/x").options);
    QCOMPARE(planned.errors.size(), 2);
    QVERIFY2(planned.errors[0].startsWith(path + ":3: speed 56000"), qPrintable(planned.errors[0]));
    QVERIFY2(planned.errors[1].startsWith(path + ":4: offset1: "), qPrintable(planned.errors[1]));

    // Without settings there is nothing to apply; the model may come from --model.
    WriteProfile(dir, "[module]\n");
    // WriteProfile is called again on the same directory and its result ignored: this relies on it
    // writing to the same path each time, replacing the profile before.
    QVERIFY(MakePlan(Parse("apply " + path + " --port /dev/x").options)
                .errors.join("")
                .contains("sets nothing"));
    WriteProfile(dir, "[module]\noffset2 = 1.5\n");
    const Planned good = MakePlan(Parse("apply " + path + " -m P --port /dev/x").options);
    QVERIFY(good.Ok());
    // The profile names no model now, so P can come from -m alone.
    QCOMPARE(good.plan.model, int(protocol::ModelP));
    QVERIFY(good.plan.restart);
    QVERIFY(!MakePlan(Parse("apply " + path + " --no-restart -m P --port /dev/x").options)
                 .plan.restart);
}

// Each expected request is the first address in four hex digits, a plus and the count in decimal.
// 001E+6 covers 001E to 0023.
void TestCtlPlan::adjacent_reads_join_data() {
    QTest::addColumn<int>("model");
    QTest::addColumn<bool>("fine");
    QTest::addColumn<QStringList>("requests"); // address and count of each
    // The counts add up to 14, which is also the number of values tst_ctl_program expects from
    // reading all on an N.
    QTest::newRow("N") << int(protocol::ModelN) << false
                       << QStringList{"001E+6", "0028+2", "01F4+2", "0258+2", "0668+2"};
    // D has no module temperature: 0020 splits the line registers.
    QTest::newRow("D fine") << int(protocol::ModelD) << true
                            << QStringList{"001E+2", "0021+3", "0111+1", "01F4+2", "02A8+2"};
    QTest::newRow("K") << int(protocol::ModelK) << false
                       << QStringList{"001E+6", "0028+2", "00DC+1", "02F8+2"};
}

// Turns each batch into the table's form and compares whole lists, so a missing, extra or
// reordered request fails as well as a wrong count.
void TestCtlPlan::adjacent_reads_join() {
    QFETCH(int, model);
    QFETCH(bool, fine);
    QFETCH(QStringList, requests);
    QStringList got;
    for (const ReadBatch& batch : ReadBatches(ReadRows(Every(model)), model, fine))
        got << QStringLiteral("%1+%2")
                   .arg(batch.address, 4, 16, QChar('0'))
                   .toUpper()
                   .arg(batch.count);
    QCOMPARE(got, requests);
}

// Joining requests must not change a value: the reply to one joined request is cut into the rows'
// shares and each is decoded as if read alone.
void TestCtlPlan::joined_reply_decodes_as_each_row_alone() {
    const int model = protocol::ModelN;
    const std::vector<ReadBatch> batches = ReadBatches(ReadRows(Every(model)), model, false);
    // A reference into batches, which has to stay alive and unchanged for the rest of the test.
    const ReadBatch& line = batches.front(); // 001E to 0023, six rows
    QCOMPARE(line.rows.size(), std::size_t(6));
    const ByteArray request = protocol::ReadFrame(1, line.address, line.count);
    // The third byte, 0C, announces 12 data bytes, two for each of the six registers.
    const ByteArray reply = Framed(
        {0x01, 0x03, 0x0C, 0x00, 0x07, 0x00, 0x0B, 0x01, 0x1D, 0x3A, 0x7C, 0x00, 0x02, 0x00, 0x01});
    // A Modbus read reply carries a byte count but no address. The request is needed to know that
    // the first register is 001E.
    const protocol::ReplyCheck check = protocol::CheckReply(request, reply);
    // Has to hold before check.registers is dereferenced below.
    QVERIFY(check.registers);
    QStringList texts;
    for (std::size_t i = 0; i < line.rows.size(); ++i) {
        const protocol::DataUnit share = RowRegisters(line, i, *check.registers);
        // Each row's registers start where its own request would read.
        QCOMPARE(share.start, protocol::RowAddress(*line.rows[i], model, false));
        for (const protocol::ParameterValue& value :
             protocol::DecodeParameters(*line.rows[i], share, model, false))
            texts << QStringLiteral("%1=%2").arg(value.parameter->name, value.text);
    }
    // The data in order: 0007 is station 7, 000B is code 11 for 115200, 011D is 285 tenths, 3A7C
    // is 14972, 0002 is two stop bits and 0001 is odd parity.
    QCOMPARE(texts, QStringList({"station=7", "speed=115200", "module-temp=28.5", "id=14972",
                                 "stop=2.0", "parity=ODD"}));
    // Registers short of a row's give that row nothing.
    protocol::DataUnit cut = *check.registers;
    // Leaves five of six registers, so row 5, the parity, has nothing left. It must come out empty
    // and not be filled from a neighbour.
    cut.values.resize(cut.values.size() - 1);
    QVERIFY(RowRegisters(line, 5, cut).values.isEmpty());
    QVERIFY(protocol::DecodeParameters(*line.rows[5], RowRegisters(line, 5, cut), model, false)
                .empty());
}

// The registers hold codes, not plain values. Speed 1 is 600, 5 is 9600 and 11 is 115200; parity
// 0, 1 and 2 are none, odd and even.
void TestCtlPlan::line_after_restart_data() {
    QTest::addColumn<QList<int>>("registers"); // station, speed, stop, parity
    QTest::addColumn<bool>("usable");
    QTest::addColumn<int>("station");
    QTest::addColumn<QString>("line");
    QTest::newRow("factory") << QList<int>{1, 5, 0, 0} << true << 1 << "9600-N-1";
    QTest::newRow("1.5 stop bits read as 2")
        << QList<int>{9, 11, 1, 2} << true << 9 << "115200-E-2";
    QTest::newRow("odd, 2 stop bits") << QList<int>{247, 1, 2, 1} << true << 247 << "600-O-2";
    // Code 8 is a speed the module has but a port cannot be set to, so there is no line to follow
    // it on. For unusable rows the last two columns are not looked at.
    QTest::newRow("43000") << QList<int>{1, 8, 0, 0} << false << 0 << "";
    QTest::newRow("no speed") << QList<int>{1, 0, 0, 0} << false << 0 << "";
    QTest::newRow("speed beyond the list") << QList<int>{1, 12, 0, 0} << false << 0 << "";
    QTest::newRow("parity beyond the list") << QList<int>{1, 5, 0, 3} << false << 0 << "";
    QTest::newRow("stop bits beyond the list") << QList<int>{1, 5, 3, 0} << false << 0 << "";
}

// Feeds raw register values to LineFromRegisters, which returns nothing when any of them gives no
// line the port can use.
void TestCtlPlan::line_after_restart() {
    QFETCH(QList<int>, registers);
    QFETCH(bool, usable);
    QFETCH(int, station);
    QFETCH(QString, line);
    // The argument order is station, speed, stop bits, parity, the same as in the data column. All
    // four are 16-bit numbers, so a swap would compile.
    const auto after = LineFromRegisters(std::uint16_t(registers[0]), std::uint16_t(registers[1]),
                                         std::uint16_t(registers[2]), std::uint16_t(registers[3]));
    QCOMPARE(after.has_value(), usable);
    if (!after)
        return;
    QCOMPARE(after->station, station);
    QCOMPARE(master::SettingText(after->line), line);
}

// Makes a main with no GUI, so no display is needed. The moc file is included below because the
// Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestCtlPlan)
#include "tst_ctl_plan.moc"
