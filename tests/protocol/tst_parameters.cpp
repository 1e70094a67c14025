// SPDX-License-Identifier: GPL-3.0-or-later
#include "../support/codec.h"
#include "../support/decode.h"
#include "../support/fieldnames.h"
#include "../support/files.h"
#include "codec/codec.h"
#include "protocol/parameters.h"
#include "protocol/profile.h"

#include <QTemporaryDir>
#include <QTest>

#include <map>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

using namespace protocol;

namespace {

// A frame written as hexadecimal text, with its CRC.
std::optional<ByteArray> TextFrame(const QString& text) {
    // Parses the text to bytes and appends the CRC. Text that isn't hexadecimal gives nullopt, but
    // the callers dereference the result unchecked, so every frame in the tables must be well
    // formed.
    std::optional<ByteArray> frame = GetByteArrForHexString(text.toStdString());
    if (frame)
        AppendCRC(*frame);
    return frame;
}

// The frame a request sends, as hexadecimal text.
QString FrameText(const Request& request) {
    // A refused request has no frame. It shows here as an empty string, the same mark the tables
    // use for a refusal.
    return request.frame.empty() ? QString() : QString::fromStdString(GetHEXString(request.frame));
}

// Hexadecimal bytes as written, with their CRC appended.
QString WithCrc(const char* hex) {
    // The CRC goes on by hand, low byte first as Modbus RTU sends it, so expected frames don't
    // depend on AppendCRC. The parse result is dereferenced unchecked, so pass only valid,
    // space-separated hex.
    ByteArray bytes = *GetByteArrForHexString(hex, ' ');
    const CrcBytes crc = GetCRC(bytes, bytes.size());
    bytes.push_back(crc.crcL);
    bytes.push_back(crc.crcH);
    return QString::fromStdString(GetHEXString(bytes));
}

// Ends the whole run on an unknown name, since a misspelt name is a mistake in the test and not a
// result to report. The reference is to the table's own entry, so tests may compare its address.
const Parameter& Named(const char* name) {
    const Parameter* parameter = FindParameter(QString::fromLatin1(name));
    if (!parameter)
        qFatal("no parameter %s", name);
    return *parameter;
}

// Fields of a window, by field name: texts of typed fields, entries of lists.
struct Fields {
    // The keys are what NameOf returns, such as "Offset1" or "NewStation", not the names used in
    // profiles, such as "offset1" or "station".
    std::map<QString, QString> texts;
    std::map<QString, int> selections;

    // Stands in for a window: it answers the codec's questions about a field from the two maps.
    // Both lambdas hold this pointer, so the Fields must outlive the Inputs made from it.
    Inputs AsInputs(int model) const {
        Inputs inputs;
        inputs.model = model;
        inputs.text = [this](Field field) {
            const auto it = texts.find(NameOf(field));
            // A field left out of the map reads as empty, as a blank one does.
            return it == texts.end() ? QString() : it->second;
        };
        inputs.selection = [this](Field field) {
            const auto it = selections.find(NameOf(field));
            // -1 is a list with nothing selected, so a list left out of the map counts as
            // unselected.
            return it == selections.end() ? -1 : it->second;
        };
        return inputs;
    }
};

} // namespace

// Checks parameters from three sides: the frames composed to read and write them, the values
// decoded from replies, and the profile files that hold them as text. Qt Test calls each _data
// slot first and then runs the slot of the same name once for every row. The expected frames are
// written out in hexadecimal, so a change of register, scale or list order shows up as a changed
// byte.
class TestParameters : public QObject {
    Q_OBJECT

private slots:
    void every_parameter_has_its_rows();
    void reads_address_the_window_registers_data();
    void reads_address_the_window_registers();
    void writes_encode_as_the_window_data();
    void writes_encode_as_the_window();
    void written_value_of_each_write();
    void replies_decode_as_the_window_data();
    void replies_decode_as_the_window();

    void profile_parses_a_good_file();
    void profile_problems_name_their_line_data();
    void profile_problems_name_their_line();
    void profile_round_trip_through_the_window_fields();
    void profile_file_with_bom_and_crlf();
    void profile_files_refused_before_reading_data();
    void profile_files_refused_before_reading();
};

// Walks the whole parameter table, so a parameter added there is checked without a new row here.
void TestParameters::every_parameter_has_its_rows() {
    QSet<QString> names;
    for (const Parameter& parameter : Parameters()) {
        const QString name = QString::fromLatin1(parameter.name);
        QVERIFY2(!names.contains(name), qPrintable(name));
        names.insert(name);
        // Every parameter must be readable, while a write row is optional: ch1, for one, has none
        // and is refused as read only.
        const Command* read = ReadRow(parameter);
        QVERIFY2(read, qPrintable(name));
        QCOMPARE(read->kind, Kind::Read);
        QVERIFY(FieldModels(parameter.field) != 0);
        // Only parameters the module stores are written; the line settings among them.
        const Command* write = WriteRow(parameter);
        // A parameter marked atRestart must have a write row; without one the mark would mean
        // nothing.
        if (parameter.atRestart)
            QVERIFY2(write, qPrintable(name));
        if (write)
            QVERIFY(write->kind == Kind::WriteList || write->kind == Kind::WriteValue);
        // Lookup ignores case and returns the entry itself, not a copy. Comparisons by address
        // elsewhere in these tests rest on this.
        QCOMPARE(FindParameter(name.toUpper()), &parameter);
    }
    QVERIFY(!FindParameter(QStringLiteral("nothing")));
}

// Each frame is station 7, function 03, a register and a count of one. The register depends on the
// model and on fine as well as on the name: offset2 on K is read with 07 03 02 F9 00 01, while
// offset1 on N sits at 0x01F4.
void TestParameters::reads_address_the_window_registers_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("model");
    QTest::addColumn<bool>("fine");
    QTest::addColumn<QString>("frame");
    QTest::newRow("ch1") << "ch1" << int(ModelP) << false << WithCrc("07 03 00 28 00 01");
    QTest::newRow("ch2 fine") << "ch2" << int(ModelN) << true << WithCrc("07 03 02 A9 00 01");
    QTest::newRow("offset1 N") << "offset1" << int(ModelN) << false << WithCrc("07 03 01 F4 00 01");
    QTest::newRow("offset2 K") << "offset2" << int(ModelK) << false << WithCrc("07 03 02 F9 00 01");
    QTest::newRow("b2") << "b2" << int(ModelN) << false << WithCrc("07 03 02 59 00 01");
    QTest::newRow("res1") << "res1" << int(ModelN) << false << WithCrc("07 03 06 68 00 01");
    QTest::newRow("station") << "station" << int(ModelD) << false << WithCrc("07 03 00 1E 00 01");
    QTest::newRow("speed") << "speed" << int(ModelD) << false << WithCrc("07 03 00 1F 00 01");
    QTest::newRow("sensor") << "sensor" << int(ModelK) << false << WithCrc("07 03 00 DC 00 01");
    QTest::newRow("update-speed") << "update-speed" << int(ModelH) << false
                                  << WithCrc("07 03 01 11 00 01");
}

void TestParameters::reads_address_the_window_registers() {
    QFETCH(QString, name);
    QFETCH(int, model);
    QFETCH(bool, fine);
    QFETCH(QString, frame);
    // Station 7 differs from the station 1 used for writes, so the frame shows that the address
    // passed in is the one sent.
    const Request request = ComposeAt(*ReadRow(Named(qPrintable(name))), model, 7, fine);
    QCOMPARE(request.outcome, Request::Send);
    QCOMPARE(FrameText(request), frame);
}

// The frames are function 06: station, register, value. Numbers are scaled by the model's step and
// list settings are sent as a code for the chosen entry. Rows with an empty frame must be refused,
// and their last column is a piece of the message.
void TestParameters::writes_encode_as_the_window_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("model");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("frame");   // empty: refused
    QTest::addColumn<QString>("refusal"); // a part of the refusal's message

    const int n = ModelN, p = ModelP, k = ModelK;
    // The step is 0.01, so 0.25 is sent as 25, which is 0x0019.
    QTest::newRow("offset N, 0.01 °C")
        << "offset1" << n << "0.25" << WithCrc("01 06 01 F4 00 19") << "";
    // P keeps the same setting in another register and in steps of 0.1: -0.5 becomes -5, sent in
    // two's complement as 0xFFFB.
    QTest::newRow("offset P, 0.1 °C")
        << "offset1" << p << "-0.5" << WithCrc("01 06 02 F8 FF FB") << "";
    // Precision is judged by value and not by the digits typed: 0.2500 is still exactly 25 steps.
    QTest::newRow("offset N, trailing zeros")
        << "offset1" << n << "0.2500" << WithCrc("01 06 01 F4 00 19") << "";
    // The module shows a B value unsigned: a script writes only what reads back
    // as written.
    QTest::newRow("B value, negative") << "b1" << n << "-1"
                                       << ""
                                       << "b1: ";
    QTest::newRow("B value, top") << "b1" << n << "32767" << WithCrc("01 06 02 58 7F FF") << "";
    QTest::newRow("B value, past the top") << "b1" << n << "32768"
                                           << ""
                                           << "0 到 32767";
    QTest::newRow("B value, zero") << "b1" << n << "0" << WithCrc("01 06 02 58 00 00") << "";
    QTest::newRow("station 247") << "station" << n << "247" << WithCrc("01 06 00 1E 00 F7") << "";
    // -0.15 is -15 steps, 0xFFF1, and offset2 takes the register right after offset1.
    QTest::newRow("negative offset")
        << "offset2" << n << "-0.15" << WithCrc("01 06 01 F5 FF F1") << "";
    QTest::newRow("B value") << "b1" << n << "3950" << WithCrc("01 06 02 58 0F 6E") << "";
    // Spaces around a value are ignored.
    QTest::newRow("station") << "station" << p << " 5 " << WithCrc("01 06 00 1E 00 05") << "";
    // What is sent is the entry's place in the speed list: 19200 is entry 6, just as a reply of 5
    // reads as 9600.
    QTest::newRow("speed") << "speed" << p << "19200" << WithCrc("01 06 00 1F 00 06") << "";
    // Line settings compose without a model, so they can be written before the model is known.
    QTest::newRow("parity, no model needed")
        << "parity" << int(ModelNone) << "odd" << WithCrc("01 06 00 23 00 01") << "";
    // An offset can't be composed without a model, because both its register and its step depend
    // on it: 0x01F4 and 0.01 on N, 0x02F8 and 0.1 on P.
    QTest::newRow("offset, model needed") << "offset1" << int(ModelNone) << "1"
                                          << ""
                                          << "has no offset1";
    // The value is the list entry and not the number of stop bits: 1.5 goes out as 1 and 2 as 2.
    QTest::newRow("stop 1.5") << "stop" << n << "1.5" << WithCrc("01 06 00 22 00 01") << "";
    QTest::newRow("stop 2") << "stop" << n << "2" << WithCrc("01 06 00 22 00 02") << "";
    QTest::newRow("parity letter") << "parity" << n << "e" << WithCrc("01 06 00 23 00 02") << "";
    QTest::newRow("parity word") << "parity" << n << "Odd" << WithCrc("01 06 00 23 00 01") << "";
    // J is entry 1 of K's list, and K stores entries with 16 added, so 17 or 0x11 goes out. Lower
    // case is accepted.
    QTest::newRow("sensor K stored 16 up")
        << "sensor" << k << "j" << WithCrc("01 06 00 DC 00 11") << "";
    // P stores the entry as it is, with nothing added.
    QTest::newRow("sensor P") << "sensor" << p << "PT1000" << WithCrc("01 06 00 DC 00 01") << "";

    QTest::newRow("read only") << "ch1" << n << "25"
                               << ""
                               << "ch1 is read only";
    QTest::newRow("model lacks it") << "b1" << p << "3950"
                                    << ""
                                    << "QTM830P has no b1";
    QTest::newRow("sensor on N") << "sensor" << n << "PT100"
                                 << ""
                                 << "QTM830N has no sensor";
    // Exponents are not taken as numbers, although 1e2 would parse as 100 in many readers.
    QTest::newRow("not a number") << "offset1" << n << "1e2"
                                  << ""
                                  << "offset1: ";
    // 327.68 is 32768 steps, one more than a signed 16-bit register holds. The refusal quotes the
    // offset's own range and not the register's.
    QTest::newRow("offset beyond 16 bits") << "offset1" << n << "327.68"
                                           << ""
                                           << "-10.00 到 10.00";
    // 15 is 1500 steps and would fit the register; the narrower limit of 10 degrees either way is
    // what refuses it.
    QTest::newRow("offset beyond the module's") << "offset1" << n << "15"
                                                << ""
                                                << "-10.00 到 10.00";
    QTest::newRow("B value beyond 16 bits") << "b2" << n << "40000"
                                            << ""
                                            << "32767";
    QTest::newRow("empty") << "station" << n << ""
                           << ""
                           << "station: ";
    QTest::newRow("no such speed") << "speed" << n << "9601"
                                   << ""
                                   << "600, 1200";
    // Entry 0 of the speed list is a text for replies only. It decodes from a 0 but can't be
    // chosen for a write.
    QTest::newRow("the speed list's no-speed entry")
        << "speed" << n << QString::fromUtf8("不支持") << ""
        << "speed cannot be";
    QTest::newRow("sensor of the other model") << "sensor" << k << "PT100"
                                               << ""
                                               << "K, J, R";
    // Never rounded: what is written reads back as given, or it is refused.
    QTest::newRow("B value between steps") << "b1" << n << "3950.5"
                                           << ""
                                           << "b1: 3950.5 is not a whole multiple of 1";
    QTest::newRow("station between steps") << "station" << n << "5.9"
                                           << ""
                                           << "station: 5.9 is not a whole multiple of 1";
    // 0.251 is 25.1 steps, so no register value reads back as 0.251.
    QTest::newRow("offset N between steps") << "offset1" << n << "0.251"
                                            << ""
                                            << "not a whole multiple of 0.01";
    QTest::newRow("offset P between steps") << "offset1" << p << "0.05"
                                            << ""
                                            << "not a whole multiple of 0.1";
    // 0.25 lies halfway between steps 2 and 3 on P, the case where rounding would depend on the
    // rule used.
    QTest::newRow("offset P half to even no more") << "offset1" << p << "0.25"
                                                   << ""
                                                   << "not a whole multiple of 0.1";
    // A station no request can address again: 0 is everyone's, 248 and up are reserved.
    QTest::newRow("station 0") << "station" << n << "0"
                               << ""
                               << "1 到 247";
    QTest::newRow("station 248") << "station" << n << "248"
                                 << ""
                                 << "1 到 247";
    // 247.5 is both out of range and between steps. The message must name the range, so the range
    // is checked before the step.
    QTest::newRow("station 247.5") << "station" << n << "247.5"
                                   << ""
                                   << "1 到 247";
    QTest::newRow("station 65535") << "station" << n << "65535"
                                   << ""
                                   << "1 到 247";
}

// The frame column decides which half of the test runs: an empty one expects a refusal, any other
// an exact match with the CRC included.
void TestParameters::writes_encode_as_the_window() {
    QFETCH(QString, name);
    QFETCH(int, model);
    QFETCH(QString, value);
    QFETCH(QString, frame);
    QFETCH(QString, refusal);
    const Request request = ComposeWrite(Named(qPrintable(name)), value, model, 1);
    if (frame.isEmpty()) {
        QCOMPARE(request.outcome, Request::BadValue);
        QVERIFY2(request.message.contains(refusal), qPrintable(request.message));
        // A refusal must leave no bytes behind that a caller could still send.
        QVERIFY(request.frame.empty());
        return;
    }
    QCOMPARE(request.outcome, Request::Send);
    QCOMPARE(FrameText(request), frame);
}

// WrittenValue takes the value back out of a request frame, and gives nullopt when the frame
// writes none.
void TestParameters::written_value_of_each_write() {
    const auto value = [](const char* text) {
        return WrittenValue(*TextFrame(QString::fromLatin1(text)));
    };
    QCOMPARE(value("01 06 01 F5 FF F1"), std::optional<std::uint16_t>(0xFFF1));
    // Function 10 writes two registers here, 0x0F6E and 0x0D6B. Only the first is returned.
    QCOMPARE(value("01 10 02 58 00 02 04 0F 6E 0D 6B"), std::optional<std::uint16_t>(0x0F6E));
    // A read also ends in two bytes before its CRC, but 00 01 is a register count and not a value.
    QCOMPARE(value("01 03 00 28 00 01"), std::nullopt);
    // This frame has the function, register and count but no data bytes, so there is no value to
    // take.
    QCOMPARE(value("01 10 02 58 00 01"), std::nullopt);
}

// The raws column holds the register values as received, which must survive even where the text is
// only a placeholder.
void TestParameters::replies_decode_as_the_window_data() {
    QTest::addColumn<QString>("name"); // its read row, or "ch" for both temperatures
    QTest::addColumn<int>("model");
    QTest::addColumn<bool>("fine");
    QTest::addColumn<QString>("reply"); // without CRC
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QList<int>>("raws");

    const int n = ModelN, p = ModelP, k = ModelK;
    // 0x00FD is 253, or 25.3 in steps of 0.1. 0xF800 marks an error: read as a signed number it
    // would be -204.8, so it must be caught before scaling.
    QTest::newRow("both temperatures, one broken")
        << "ch" << n << false << "01 03 04 00 FD F8 00" << QStringList{"25.3", "错误"}
        << QList<int>{0x00FD, 0xF800};
    // With fine set the step is 0.01: 0x09E6 is 2534 and reads as 25.34.
    QTest::newRow("fine temperature")
        << "ch1" << n << true << "01 03 02 09 E6" << QStringList{"25.34"} << QList<int>{0x09E6};
    // The same bytes on P and N differ by a factor of ten: 0xFFFB is -5 steps, -0.5 here and -0.05
    // in the next row.
    QTest::newRow("offset P") << "offset1" << p << false << "01 03 02 FF FB" << QStringList{"-0.5"}
                              << QList<int>{0xFFFB};
    QTest::newRow("offset N") << "offset1" << n << false << "01 03 02 FF FB" << QStringList{"-0.05"}
                              << QList<int>{0xFFFB};
    QTest::newRow("speed") << "speed" << n << false << "01 03 02 00 05" << QStringList{"9600"}
                           << QList<int>{5};
    QTest::newRow("speed index 0")
        << "speed" << n << false << "01 03 02 00 00" << QStringList{"不支持"} << QList<int>{0};
    QTest::newRow("stop") << "stop" << n << false << "01 03 02 00 01" << QStringList{"1.5"}
                          << QList<int>{1};
    // 0x13 is 19; less the 16 that K adds, it is entry 3, S.
    QTest::newRow("sensor K") << "sensor" << k << false << "01 03 02 00 13" << QStringList{"S"}
                              << QList<int>{0x13};
    // 5 is below K's first code, 16, so it matches no entry. The text becomes a question mark and
    // the raw 5 is kept.
    QTest::newRow("sensor K out of its list")
        << "sensor" << k << false << "01 03 02 00 05" << QStringList{"?"} << QList<int>{5};
    QTest::newRow("id") << "id" << p << false << "01 03 02 3A 7C" << QStringList{"14972"}
                        << QList<int>{0x3A7C};
}

void TestParameters::replies_decode_as_the_window() {
    QFETCH(QString, name);
    QFETCH(int, model);
    QFETCH(bool, fine);
    QFETCH(QString, reply);
    QFETCH(QStringList, texts);
    QFETCH(QList<int>, raws);
    // No single parameter covers both temperatures, so "ch" takes the row that reads the two
    // channels in one request and yields two values.
    const Command* row =
        name == "ch" ? &FindRow(Op::ReadChannels) : ReadRow(Named(qPrintable(name)));
    QVERIFY(row);
    const auto frame = TextFrame(reply);
    const std::vector<ParameterValue> values = DecodeParameters(*row, *frame, model, fine);
    QCOMPARE(int(values.size()), texts.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        QCOMPARE(values[i].text, texts[int(i)]);
        // Known is false only for a value outside its list. The error text of a broken sensor
        // counts as known, since the code was understood.
        QCOMPARE(values[i].known, texts[int(i)] != "?");
        QCOMPARE(values[i].raw, std::optional<std::uint16_t>(std::uint16_t(raws[int(i)])));
    }
    // A reply cut short fills only what it holds.
    ByteArray cut = *frame;
    // Removes the third byte from the end, the low half of the last value, and leaves the two CRC
    // bytes. The byte count still promises the full length, so the decoder must go by what is
    // there and must not take a CRC byte for data. Two temperatures become one, and a single value
    // becomes none.
    cut.erase(cut.end() - 3);
    QCOMPARE(int(DecodeParameters(*row, cut, model, fine).size()), texts.size() - 1);
}

// One text with every liberty the format allows: comments after # or ;, blank lines, indents,
// mixed case, and an equals sign with or without spaces.
void TestParameters::profile_parses_a_good_file() {
    const profile::Parsed parsed = profile::Parse(QStringLiteral("# made by hand\n"
                                                                 "\n"
                                                                 "[Module]\n"
                                                                 "  model = k\n"
                                                                 "OFFSET1=0.5\n"
                                                                 "; the sensor\n"
                                                                 "sensor = t  # thermocouple T\n"
                                                                 "station = 12;line 7\n"));
    // The message argument may be evaluated even when the check passes, and problems is empty
    // then, so it is indexed only on failure.
    QVERIFY2(parsed.Ok(), parsed.Ok() ? "" : qPrintable(parsed.problems[0].message));
    QCOMPARE(parsed.profile.model, int(ModelK));
    // Comments and blank lines count, so the numbers match what an editor shows.
    QCOMPARE(parsed.profile.modelLine, 4);
    // Four lines assign something, but the model is kept apart from the settings.
    QCOMPARE(int(parsed.profile.settings.size()), 3);
    QCOMPARE(parsed.profile.settings[0].parameter, &Named("offset1"));
    QCOMPARE(parsed.profile.settings[0].value, QStringLiteral("0.5"));
    QCOMPARE(parsed.profile.settings[0].line, 5);
    QCOMPARE(parsed.profile.settings[1].line, 7);
    // The value stays as typed, in lower case and without its comment; it is not replaced by the
    // list's own spelling.
    QCOMPARE(parsed.profile.settings[1].value, QStringLiteral("t"));
    QCOMPARE(parsed.profile.settings[2].parameter, &Named("station"));
    // The semicolon ends the value even with no space before it.
    QCOMPARE(parsed.profile.settings[2].value, QStringLiteral("12"));

    // Line settings alone need no model.
    QVERIFY(profile::Parse(QStringLiteral("[module]\nspeed = 9600\nparity=n\n")).Ok());
}

// Each row lists the lines of all the problems expected, so one reported too many fails as surely
// as one missed.
void TestParameters::profile_problems_name_their_line_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("model"); // given besides the text
    QTest::addColumn<QList<int>>("lines");
    QTest::addColumn<QString>("message"); // of the first problem

    const int none = ModelNone;
    QTest::newRow("unknown name") << "[module]\nmodel=N\noffset3 = 1\n"
                                  << none << QList<int>{3} << "unknown parameter \"offset3\"";
    QTest::newRow("read only") << "[module]\nch1 = 25\n"
                               << none << QList<int>{2} << "ch1 is read only";
    // Names are compared without case. The second line is the problem, and its message points back
    // to the first.
    QTest::newRow("twice") << "[module]\nstation = 2\n\nSTATION = 3\n"
                           << none << QList<int>{4} << "station set twice (first on line 2)";
    // The decimal sign is a point whatever the locale, so 0,5 is no number.
    QTest::newRow("bad value") << "[module]\nmodel=N\noffset1 = 0,5\n"
                               << none << QList<int>{3} << "offset1: ";
    QTest::newRow("before the section") << "station = 2\n[module]\n"
                                        << none << QList<int>{1} << "before the [module] section";
    QTest::newRow("another section, its settings not read")
        << "[module]\n[serial]\nbaud = x\n"
        << none << QList<int>{2} << "unknown section [serial]";
    QTest::newRow("no equals sign") << "[module]\nstation 2\n"
                                    << none << QList<int>{2} << "expected NAME = VALUE";
    // A bad model is one problem only: speed needs no model, so it adds none of its own.
    QTest::newRow("bad model") << "[module]\nmodel = X\nspeed = 9600\n"
                               << none << QList<int>{2} << "model cannot be \"X\"";
    QTest::newRow("model differs from the one given")
        << "[module]\nmodel = P\nspeed = 9600\n"
        << int(ModelN) << QList<int>{2} << "the profile is for QTM830P, not QTM830N";
    // The text names no model, so the one given besides it decides which parameters exist.
    QTest::newRow("model lacks the parameter")
        << "[module]\nb1 = 3950\n"
        << int(ModelD) << QList<int>{2} << "QTM830D has no b1";
    // Without a model offset1 can't be checked, and its own line is reported. The speed line
    // before it passes.
    QTest::newRow("model unknown") << "[module]\nspeed = 9600\noffset1 = 1\n"
                                   << none << QList<int>{3} << "offset1 depends on the model";
    QTest::newRow("every problem, in line order")
        << "[module]\nmodel = N\nstop = 3\nfoo = 1\nparity = x\n"
        << none << QList<int>{3, 4, 5} << "stop cannot be \"3\"";
}

void TestParameters::profile_problems_name_their_line() {
    QFETCH(QString, text);
    QFETCH(int, model);
    QFETCH(QList<int>, lines);
    QFETCH(QString, message);
    const profile::Parsed parsed = profile::Parse(text, model);
    QList<int> got;
    for (const profile::Problem& problem : parsed.problems)
        got << problem.line;
    QCOMPARE(got, lines);
    // The lines already matched and every row lists at least one, so there is a first problem to
    // index.
    QVERIFY2(parsed.problems[0].message.contains(message), qPrintable(parsed.problems[0].message));
}

// Takes a window's fields to a profile, to text, and back to fields. What was left out on the way
// must be missing at the end, not blank.
void TestParameters::profile_round_trip_through_the_window_fields() {
    Fields window;
    // Mixes fields to save with ones to skip on N: Offset2 is blank, N has no update speed, and
    // CH1 is a reading that can't be written.
    window.texts = {{"Offset1", "0.25"}, {"Offset2", " "},     {"B1", "3900"},
                    {"NewStation", "5"}, {"UpdateSpeed", "3"}, {"CH1", "25.3"}};
    window.selections = {{"Speed", 6}, {"StopBits", 2}, {"Parity", -1}, {"SensorType", 1}};

    // N: no sensor type and no update speed; a blank field and an unselected list hold nothing.
    const profile::Profile saved = profile::FromFields(ModelN, window.AsInputs(ModelN));
    const QString text = profile::Serialise(saved);
    // Settings are written by their list text, not their index: entry 6 becomes 19200 and entry 2
    // becomes 2.0. The model is written in full, and the parse below must accept that form as well
    // as the single letter.
    QCOMPARE(text, QStringLiteral("# QTM830 module profile\n[module]\nmodel = QTM830N\n"
                                  "offset1 = 0.25\nb1 = 3900\nstation = 5\nspeed = 19200\n"
                                  "stop = 2.0\n"));

    const profile::Parsed loaded = profile::Parse(text);
    QVERIFY(loaded.Ok());
    const ReplyEffects effects = profile::ToFields(loaded.profile);
    std::map<QString, QString> texts;
    for (const TextUpdate& update : effects.texts)
        texts[NameOf(update.field)] = update.text;
    std::map<QString, int> selections;
    for (const SelectionUpdate& update : effects.selections)
        selections[NameOf(update.list)] = update.entry;
    // Offset2, UpdateSpeed and CH1 get no update at all, so loading a profile leaves such fields
    // alone where an empty text would clear them.
    QCOMPARE(texts, (std::map<QString, QString>{
                        {"Offset1", "0.25"}, {"B1", "3900"}, {"NewStation", "5"}}));
    QCOMPARE(selections, (std::map<QString, int>{{"Speed", 6}, {"StopBits", 2}}));

    // K keeps its sensor type by its entry's text.
    const QString k = profile::Serialise(profile::FromFields(ModelK, window.AsInputs(ModelK)));
    QVERIFY2(k.contains("sensor = J\n"), qPrintable(k));
    // B1 still holds 3900 in the window, but K has no B values, so the model filters it out.
    QVERIFY(!k.contains("b1"));
}

void TestParameters::profile_file_with_bom_and_crlf() {
    QTemporaryDir dir;
    const QString path =
        WriteProfile(dir, "\xEF\xBB\xBF[module]\r\nmodel = P\r\nsensor = pt100\r\nstop = x\r\n");
    const profile::Parsed parsed = profile::ReadFile(path);
    // The only problem is the bad stop value. A byte order mark left on the first line would hide
    // the section header and bring more.
    QCOMPARE(int(parsed.problems.size()), 1);
    QCOMPARE(parsed.problems[0].line, 4);
    // The carriage return must not stay on the end of the value.
    QCOMPARE(parsed.profile.settings[0].value, QStringLiteral("pt100"));

    const profile::Parsed missing = profile::ReadFile(dir.filePath(QStringLiteral("none.ini")));
    QCOMPARE(int(missing.problems.size()), 1);
    QCOMPARE(missing.problems[0].line, 0);

    QString error;
    // Saves over the file just read, from a profile that still holds a refused value.
    QVERIFY(profile::WriteFile(path, parsed.profile, error));
    QVERIFY(profile::ReadFile(path).problems.size() == 1); // stop = x is kept as written
}

// What is no profile is refused by what it is, never read: a device that never
// ends, a FIFO nobody writes (opening it would wait for ever), a file too big.
void TestParameters::profile_files_refused_before_reading_data() {
    QTest::addColumn<QString>("path");    // "DIR/" for the test's own folder
    QTest::addColumn<QByteArray>("make"); // what to make at the path: "fifo", "big", "full"
    QTest::addColumn<QString>("message");

    // The folder row needs nothing made: DIR/ alone becomes the temporary folder with a slash at
    // its end.
    QTest::newRow("a folder") << "DIR/" << QByteArray() << "is not a regular file";
    // One byte over the limit of 65536. The message must give the size found.
    QTest::newRow("over 64 KiB") << "DIR/big.ini" << QByteArray("big") << "holds 65537 bytes";
#ifdef Q_OS_UNIX
    QTest::newRow("a device") << "/dev/zero" << QByteArray() << "is not a regular file";
    QTest::newRow("a FIFO") << "DIR/fifo.ini" << QByteArray("fifo") << "is not a regular file";
#endif
    // Exactly 64 KiB, all comment and a good profile: read.
    QTest::newRow("64 KiB") << "DIR/full.ini" << QByteArray("full") << QString();
}

void TestParameters::profile_files_refused_before_reading() {
    QFETCH(QString, path);
    QFETCH(QByteArray, make);
    QFETCH(QString, message);
    QTemporaryDir dir;
    // Only paths that begin with the DIR/ mark change; /dev/zero stays as it is.
    path.replace(QStringLiteral("DIR/"), dir.path() + QLatin1Char('/'));
    const QByteArray good("[module]\nspeed = 9600\n");
    if (make == "big" || make == "full") {
        // The file is closed at the end of this block, which flushes it before ReadFile looks at
        // its size.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        const qint64 size = profile::kMaxFileBytes + (make == "big" ? 1 : 0);
        // A 21-byte profile, one long comment of # signs and a newline add up to exactly size
        // bytes. The padding adds no setting, so the file at the limit must parse to the one
        // speed.
        file.write(good + QByteArray(size - good.size() - 1, '#') + '\n');
    }
#ifdef Q_OS_UNIX
    // Nobody opens the other end, so a reader that opened the FIFO would block here and hang the
    // test.
    if (make == "fifo")
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
#endif
    const profile::Parsed parsed = profile::ReadFile(path);
    if (message.isEmpty()) {
        QVERIFY(parsed.Ok());
        QCOMPARE(int(parsed.profile.settings.size()), 1);
        return;
    }
    QCOMPARE(int(parsed.problems.size()), 1);
    QCOMPARE(parsed.problems[0].line, 0);
    QVERIFY2(parsed.problems[0].message.contains(message), qPrintable(parsed.problems[0].message));
    // The message must name the path. The folder's closing slash is cut off first, so the check
    // holds whether or not the message keeps it.
    QVERIFY(parsed.problems[0].message.contains(path.chopped(path.endsWith('/') ? 1 : 0)));
}

// Runs with a core application only, so no display is needed.
QTEST_GUILESS_MAIN(TestParameters)
#include "tst_parameters.moc"
