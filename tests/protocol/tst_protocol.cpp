// SPDX-License-Identifier: GPL-3.0-or-later
#include "codec/codec.h"
#include "protocol/commands.h"
#include "protocol/dataunit.h"
#include "protocol/encoding.h"
#include "protocol/replies.h"
#include "protocol/replycheck.h"
#include "../support/frames.h"

#include <QMap>
#include <QTest>

using namespace protocol;

namespace {

// Fields of a window, typed as a technician would: text boxes by name, list
// selections by name. Unlisted text boxes hold "0", unlisted lists nothing.
struct Window {
    QMap<QString, QString> texts{{"Slaveaddr", "1"}};
    QMap<QString, int> selections;
    int model = ModelNone;
    bool tempHigh = false;

    Inputs inputs() const {
        Inputs in;
        in.text = [this](Field f) { return texts.value(QLatin1String(FieldName(f)), "0"); };
        in.selection = [this](Field f) {
            return selections.value(QLatin1String(FieldName(f)), -1);
        };
        in.model = model;
        in.tempHigh = tempHigh;
        return in;
    }
};

ByteArray Bytes(const char* hex) {
    const QByteArray raw = QByteArray::fromHex(QByteArray(hex).replace(' ', ""));
    return ByteArray(raw.begin(), raw.end());
}

// Parses "field=value;field=value" into a window's texts, "list#n" into selections.
Window MakeWindow(const QString& fields, int model, bool tempHigh) {
    Window w;
    w.model = model;
    w.tempHigh = tempHigh;
    for (const QString& item : fields.split(';', Qt::SkipEmptyParts)) {
        if (item.contains('#'))
            w.selections[item.section('#', 0, 0)] = item.section('#', 1).toInt();
        else
            w.texts[item.section('=', 0, 0)] = item.section('=', 1);
    }
    return w;
}

} // namespace

class TestProtocol : public QObject {
    Q_OBJECT

private slots:
    void every_button_composes_its_text_data();
    void every_button_composes_its_text();
    void data_units_as_frames_and_back();
    void refuses_values_that_cannot_be_encoded_data();
    void refuses_values_that_cannot_be_encoded();
    void write_from_an_empty_list_asks_for_a_selection();
    void every_table_row_is_a_distinct_button();
    void every_read_fills_the_registers_it_asks_for();

    void rounds_half_to_even_data();
    void rounds_half_to_even();
    void number_text_data();
    void number_text();

    void decodes_replies_data();
    void decodes_replies();
    void reset_confirmation();
    void selection_by_number();
};

void TestProtocol::every_button_composes_its_text_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("fields");
    QTest::addColumn<int>("model");
    QTest::addColumn<bool>("tempHigh");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("curCmd");

    const int none = ModelNone;
    // Reads: the station token, then the register text of the row.
    QTest::newRow("CH1 0.1") << "Command8"
                             << "" << none << false << "01 03 00 28 00 01" << 2;
    QTest::newRow("CH1 0.01") << "Command8"
                              << "" << none << true << "01 03 02 A8 00 01" << 2;
    QTest::newRow("CH2 0.01") << "Command9"
                              << "" << none << true << "01 03 02 A9 00 01" << 3;
    QTest::newRow("CH all") << "Command12"
                            << "Slaveaddr=17" << int(ModelN) << false << "11 03 00 28 00 02" << 6;
    QTest::newRow("ID") << "Command58"
                        << "" << none << false << "01 03 00 21 00 01" << 7;
    QTest::newRow("module temp") << "Command25"
                                 << "" << int(ModelK) << false << "01 03 00 20 00 01" << 8;
    QTest::newRow("station") << "Command20"
                             << "" << none << false << "01 03 00 1E 00 01" << 9;
    QTest::newRow("speed") << "Command7"
                           << "" << none << false << "01 03 00 1F 00 01" << 10;
    QTest::newRow("sensor type") << "Command10"
                                 << "" << int(ModelP) << false << "01 03 00 DC 00 01" << 11;
    QTest::newRow("update speed") << "Command15"
                                  << "" << int(ModelD) << false << "01 03 01 11 00 01" << 12;
    QTest::newRow("B CH1") << "Command27"
                           << "" << int(ModelN) << false << "01 03 02 58 00 01" << 20;
    QTest::newRow("B CH2") << "Command40"
                           << "" << int(ModelN) << false << "01 03 02 59 00 01" << 21;
    QTest::newRow("offset1 no model") << "Command2"
                                      << "" << none << false << "01 03 01 F4 00 01" << 31;
    QTest::newRow("offset1 P") << "Command2"
                               << "" << int(ModelP) << false << "01 03 02 F8 00 01" << 31;
    QTest::newRow("offset2 H") << "Command14"
                               << "" << int(ModelH) << false << "01 03 01 F5 00 01" << 32;
    QTest::newRow("offset2 K") << "Command14"
                               << "" << int(ModelK) << false << "01 03 02 F9 00 01" << 32;
    QTest::newRow("stop") << "Command65"
                          << "" << none << false << "01 03 00 22 00 01" << 40;
    QTest::newRow("parity") << "Command57"
                            << "" << none << false << "01 03 00 23 00 01" << 41;
    QTest::newRow("R CH1") << "Command70"
                           << "" << int(ModelN) << false << "01 03 06 68 00 01" << 50;
    QTest::newRow("R CH2") << "Command69"
                           << "" << int(ModelN) << false << "01 03 06 69 00 01" << 51;
    QTest::newRow("R all") << "Command66"
                           << "" << int(ModelN) << false << "01 03 06 68 00 02" << 58;
    // The two read-all buttons address station 00 whatever the address field holds.
    QTest::newRow("B all station 0")
        << "Command54"
        << "Slaveaddr=300" << int(ModelN) << false << "00 03 02 58 00 02" << 28;
    QTest::newRow("offsets all N")
        << "Command22"
        << "Slaveaddr=x" << int(ModelN) << false << "00 03 01 F4 00 02" << 39;
    QTest::newRow("offsets all K")
        << "Command22"
        << "Slaveaddr=5" << int(ModelK) << false << "00 03 02 F8 00 02" << 39;
    // Writes of a list's index; model K's sensor types are stored 16 higher.
    QTest::newRow("write speed") << "Command6"
                                 << "bt#5" << none << false << "01 06 00 1F 00 05" << 0;
    QTest::newRow("write stop") << "Command64"
                                << "usart_stop#2" << none << false << "01 06 00 22 00 02" << 0;
    QTest::newRow("write parity") << "Command60"
                                  << "usart_PS#1" << none << false << "01 06 00 23 00 01" << 0;
    QTest::newRow("type P") << "Command11"
                            << "sensor_TYPE#1" << int(ModelP) << false << "01 06 00 DC 00 01" << 0;
    QTest::newRow("type K J") << "Command11"
                              << "sensor_TYPE#1" << int(ModelK) << false << "01 06 00 DC 00 11"
                              << 0;
    // Typed values: u16, s16, offsets scaled by model, all rounded half to even.
    QTest::newRow("new station") << "Command21"
                                 << "fhGPRSaddr=300" << none << false << "01 06 00 1E 01 2C" << 0;
    QTest::newRow("update speed 65535")
        << "Command16"
        << "Update_speed=65535" << none << false << "01 06 01 11 FF FF" << 0;
    QTest::newRow("offset -1.5 P")
        << "Command3"
        << "just1=-1.5" << int(ModelP) << false << "01 06 02 F8 FF F1" << 0;
    QTest::newRow("offset 0.125 N")
        << "Command3"
        << "just1=0.125" << int(ModelN) << false << "01 06 01 F4 00 0C" << 0;
    QTest::newRow("offset2 -0.05 D")
        << "Command13"
        << "just2=-0.05" << int(ModelD) << false << "01 06 01 F5 FF FB" << 0;
    QTest::newRow("offset2 12.7 K")
        << "Command13"
        << "just2=12.7" << int(ModelK) << false << "01 06 02 F9 00 7F" << 0;
    QTest::newRow("B 3950") << "Command26"
                            << "Array_type_CH1=3950" << int(ModelN) << false << "01 06 02 58 0F 6E"
                            << 0;
    QTest::newRow("B -5") << "Command41"
                          << "Array_type_CH2=-5" << int(ModelN) << false << "01 06 02 59 FF FB"
                          << 0;
    QTest::newRow("offsets both N")
        << "Command19"
        << "just1=1;just2=-0.05" << int(ModelN) << false << "01 10 01 F4 00 02 04 00 64 FF FB" << 0;
    QTest::newRow("offsets both P")
        << "Command19"
        << "just1=1;just2=-0.05" << int(ModelP) << false << "01 10 02 F8 00 02 04 00 0A 00 00" << 0;
    QTest::newRow("B both") << "Command55"
                            << "Array_type_CH1=3950;Array_type_CH2=3435" << int(ModelN) << false
                            << "01 10 02 58 00 02 04 0F 6E 0D 6B" << 0;
    QTest::newRow("restart") << "Command59"
                             << "Slaveaddr=255" << none << false << "FF 06 00 25 55 AA" << 0;
    QTest::newRow("comm reset") << "Command61"
                                << "Slaveaddr=0" << none << false << "00 06 01 09 12 34" << 4;
    // The station field is a whole number, rounded half to even, blanks allowed.
    QTest::newRow("station 2.5") << "Command58"
                                 << "Slaveaddr= 2.5 " << none << false << "02 03 00 21 00 01" << 7;
    QTest::newRow("station 3.5") << "Command58"
                                 << "Slaveaddr=+3.5" << none << false << "04 03 00 21 00 01" << 7;
}

void TestProtocol::every_button_composes_its_text() {
    QFETCH(QString, button);
    QFETCH(QString, fields);
    QFETCH(int, model);
    QFETCH(bool, tempHigh);
    const Command* command = FindCommand(button);
    QVERIFY(command);
    const Window w = MakeWindow(fields, model, tempHigh);
    const Request request = ComposeRequest(*command, w.inputs());
    QCOMPARE(request.outcome, Request::Send);
    // The frame on the wire is the command text as bytes, its CRC low byte first.
    QFETCH(QString, text);
    ByteArray expected = *GetByteArrForHexString(text.toStdString());
    AppendCRC(expected);
    QCOMPARE(request.frame, expected);
    QTEST(request.curCmd, "curCmd");
}

void TestProtocol::data_units_as_frames_and_back() {
    // Frames built as bytes, and the registers read back from them.
    const ByteArray read = ReadFrame(0x11, 0x0028, 2);
    QCOMPARE(read, WithCrc({0x11, 0x03, 0x00, 0x28, 0x00, 0x02}));
    QCOMPARE(ReadRegisters(read, WithCrc({0x11, 0x03, 0x04, 0x00, 0xFD, 0xFF, 0xFB})),
             (DataUnit{0x0028, {0x00FD, 0xFFFB}}));
    // A reply whose byte count disagrees with its length holds no registers.
    QCOMPARE(ReadRegisters(read, WithCrc({0x11, 0x03, 0x04, 0x00, 0xFD})), std::nullopt);
    QCOMPARE(ReadRegisters(WriteSingleFrame(1, 0x25, 0x55AA), WithCrc({0x01, 0x03, 0x02, 0, 1})),
             std::nullopt);

    const ByteArray single = WriteSingleFrame(1, 0x0025, 0x55AA);
    QCOMPARE(single, WithCrc({0x01, 0x06, 0x00, 0x25, 0x55, 0xAA}));
    QCOMPARE(WrittenRegisters(single), (DataUnit{0x0025, {0x55AA}}));
    const DataUnit both{0x01F4, {0x0064, 0xFFFB}};
    const ByteArray multiple = WriteMultipleFrame(1, both);
    QCOMPARE(multiple, WithCrc({0x01, 0x10, 0x01, 0xF4, 0x00, 0x02, 0x04, 0x00, 0x64, 0xFF, 0xFB}));
    QCOMPARE(WrittenRegisters(multiple), both);
    // Nothing to write, or more than a frame holds, makes no frame.
    QCOMPARE(WriteMultipleFrame(1, DataUnit{0, {}}), ByteArray());
    QCOMPARE(WriteMultipleFrame(1, DataUnit{0, QList<quint16>(124, 0)}), ByteArray());
    QCOMPARE(WriteMultipleFrame(1, DataUnit{0, QList<quint16>(123, 0)}).size(), 9 + 246u);
    QCOMPARE(WrittenRegisters(read), std::nullopt);
}

void TestProtocol::refuses_values_that_cannot_be_encoded_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("fields");
    QTest::addColumn<int>("model");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("range");

    const QString s16 = "-32768 到 32767";
    const QString offsetNDH = "-327.68 到 327.67";
    // One bad station address refuses every button that sends it.
    for (const char* bad :
         {"", "  ", "abc", "1,5", "0x10", "1e2", "NaN", "inf", "-1", "255.5", "300"})
        QTest::addRow("station '%s'", bad)
            << "Command8" << QString("Slaveaddr=") + bad << int(ModelN) << "Slaveaddr"
            << "0 到 255";
    for (const char* bad : {"", "x", "1,5", "-32769", "32767.5", "1e9", "--1", "1.2.3"})
        QTest::addRow("B '%s'", bad) << "Command26" << QString("Array_type_CH1=") + bad
                                     << int(ModelN) << "Array_type_CH1" << s16;
    QTest::addRow("u16 65536") << "Command16"
                               << "Update_speed=65536" << int(ModelD) << "Update_speed"
                               << "0 到 65535";
    QTest::addRow("u16 -1") << "Command21"
                            << "fhGPRSaddr=-1" << int(ModelN) << "fhGPRSaddr"
                            << "0 到 65535";
    QTest::addRow("offset N 327.68") << "Command3"
                                     << "just1=327.68" << int(ModelN) << "just1" << offsetNDH;
    QTest::addRow("offset P 3276.8") << "Command13"
                                     << "just2=3276.8" << int(ModelP) << "just2"
                                     << "-3276.8 到 3276.7";
    QTest::addRow("second of both") << "Command19"
                                    << "just1=1;just2=abc" << int(ModelN) << "just2" << offsetNDH;
    QTest::addRow("blanked by a read")
        << "Command55"
        << "Array_type_CH1=" << int(ModelN) << "Array_type_CH1" << s16;
    QTest::addRow("emoji at the cut")
        << "Command26"
        << "Array_type_CH1=" + QString(23, 'x') + QString::fromUtf8("😀😀") << int(ModelN)
        << "Array_type_CH1" << s16;
    QTest::addRow("very long") << "Command3"
                               << "just1=" + QString(5000, '9') << int(ModelN) << "just1"
                               << offsetNDH;
}

void TestProtocol::refuses_values_that_cannot_be_encoded() {
    QFETCH(QString, button);
    QFETCH(QString, fields);
    QFETCH(int, model);
    QFETCH(QString, field);
    QFETCH(QString, range);
    const Window w = MakeWindow(fields, model, false);
    const Request request = ComposeRequest(*FindCommand(button), w.inputs());
    QCOMPARE(request.outcome, Request::BadValue);
    QVERIFY(request.frame.empty());
    QCOMPARE(QLatin1String(FieldName(request.field)), field);
    QVERIFY2(request.message.contains(FieldLabel(FieldOfName(field))), qPrintable(request.message));
    QVERIFY2(request.message.contains(range), qPrintable(request.message));
    QVERIFY(request.message.size() < 120);
    // The message is valid text: no surrogate half left by shortening the value.
    QCOMPARE(QString::fromUtf8(request.message.toUtf8()), request.message);
}

void TestProtocol::write_from_an_empty_list_asks_for_a_selection() {
    for (const char* button : {"Command6", "Command64", "Command60", "Command11"}) {
        const Window w = MakeWindow("Slaveaddr=abc", ModelK, false);
        const Request request =
            ComposeRequest(*FindCommand(QString::fromLatin1(button)), w.inputs());
        QCOMPARE(request.outcome, Request::NoSelection);
        QCOMPARE(request.message, QString("请先选择\r\n"));
    }
}

void TestProtocol::every_table_row_is_a_distinct_button() {
    QSet<QString> buttons;
    for (const Command& command : CommandTable())
        buttons.insert(QLatin1String(command.button));
    QCOMPARE(qsizetype(CommandTable().size()), buttons.size());
    QVERIFY(!FindCommand("Command23")); // CLR is local
}

void TestProtocol::every_read_fills_the_registers_it_asks_for() {
    // Whatever model and resolution pick the text, a read's frame asks for one
    // register per field its reply fills, and nothing else awaits a reply but
    // the communication reset.
    for (const Command& command : CommandTable()) {
        for (const int model : {int(ModelN), int(ModelK)}) {
            for (const bool tempHigh : {false, true}) {
                const Window w =
                    MakeWindow("bt#1;usart_stop#1;usart_PS#1;sensor_TYPE#1", model, tempHigh);
                const Request request = ComposeRequest(command, w.inputs());
                QCOMPARE(request.outcome, Request::Send);
                const ByteArray& frame = request.frame;
                const int fields =
                    int(std::count_if(std::begin(command.fields), std::end(command.fields),
                                      [](Field f) { return f != Field::None; }));
                const bool read = frame[kFunctionAt] == kReadHolding;
                QVERIFY2(read == (command.kind == Kind::Read || command.kind == Kind::ReadStation0),
                         command.button);
                QVERIFY2(ExpectedReplySize(frame), command.button);
                if (read) {
                    QCOMPARE(*ExpectedReplySize(frame), kReadReplyOverhead + 2 * fields);
                    QVERIFY2(command.decoding != Decoding::None &&
                                 command.decoding != Decoding::ResetConfirmation,
                             command.button);
                } else {
                    QCOMPARE(command.decoding == Decoding::None, command.curCmd == 0);
                }
                QCOMPARE(FindReply(command.curCmd), command.curCmd ? &command : nullptr);
            }
        }
    }
}

void TestProtocol::rounds_half_to_even_data() {
    QTest::addColumn<double>("x");
    QTest::addColumn<qint64>("rounded");
    QTest::newRow("12.5") << 12.5 << qint64(12);
    QTest::newRow("13.5") << 13.5 << qint64(14);
    QTest::newRow("-2.5") << -2.5 << qint64(-2);
    QTest::newRow("-15") << -15.0 << qint64(-15);
    QTest::newRow("2.51") << 2.51 << qint64(3);
    QTest::newRow("huge") << 1e300 << qint64(9000000000000000000);
}

void TestProtocol::rounds_half_to_even() {
    QFETCH(double, x);
    QTEST(qint64(RoundHalfEven(x)), "rounded");
}

void TestProtocol::number_text_data() {
    QTest::addColumn<float>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("25.3") << 25.3f << "25.3";
    QTest::newRow("2.53") << 2.53f << "2.53";
    QTest::newRow("-0.5") << -0.5f << "-0.5";
    QTest::newRow("25") << 25.0f << "25";
    QTest::newRow("-3276.8") << -3276.8f << "-3276.8";
    QTest::newRow("7 digits") << 1234567.0f << "1234567";
    QTest::newRow("8 digits") << 12345678.0f << "12345680";
    QTest::newRow("tiny") << 0.00001234f << "0.00001234";
    QTest::newRow("0") << -0.0f << "0";
}

void TestProtocol::number_text() {
    QFETCH(float, value);
    QTEST(NumberText(value), "text");
}

void TestProtocol::decodes_replies_data() {
    QTest::addColumn<int>("curCmd");
    QTest::addColumn<QString>("frame");
    QTest::addColumn<int>("model");
    QTest::addColumn<bool>("tempHigh");
    // field=text, with "!" after the text for the alarm colour, "~" for the normal
    // colour; list#entry for selections.
    QTest::addColumn<QString>("expected");

    // The last two bytes stand for the CRC, which is checked before decoding.
    QTest::newRow("CH1 25.3") << 2 << "01 03 02 00 FD cc cc" << int(ModelN) << false << "CH1=25.3";
    QTest::newRow("CH1 2.53") << 2 << "01 03 02 00 FD cc cc" << int(ModelN) << true << "CH1=2.53";
    QTest::newRow("CH2 error") << 3 << "01 03 02 F8 00 cc cc" << int(ModelN) << true << "CH2=错误";
    QTest::newRow("CH2 negative") << 3 << "01 03 02 FF 38 cc cc" << int(ModelN) << false
                                  << "CH2=-20";
    QTest::newRow("band 2500 2505")
        << 6 << "01 03 04 09 C4 09 C9 cc cc" << int(ModelN) << true << "CH1=25~;CH2=25.05~";
    QTest::newRow("band 2506 2494")
        << 6 << "01 03 04 09 CA 09 BE cc cc" << int(ModelN) << true << "CH1=25.06!;CH2=24.94!";
    QTest::newRow("band 2495") << 6 << "01 03 04 09 BF F8 00 cc cc" << int(ModelN) << true
                               << "CH1=24.95~;CH2=错误";
    QTest::newRow("no band at 0.1")
        << 6 << "01 03 04 00 FD 01 2C cc cc" << int(ModelN) << false << "CH1=25.3;CH2=30";
    QTest::newRow("ID") << 7 << "01 03 02 AB CD cc cc" << int(ModelN) << false << "random_ID=43981";
    QTest::newRow("module temp") << 8 << "01 03 02 01 02 cc cc" << int(ModelK) << true
                                 << "NtcTemp=25.8";
    QTest::newRow("module temp error")
        << 8 << "01 03 02 F8 00 cc cc" << int(ModelK) << false << "NtcTemp=错误";
    QTest::newRow("station") << 9 << "01 03 02 00 07 cc cc" << int(ModelN) << false
                             << "fhGPRSaddr=7";
    QTest::newRow("speed") << 10 << "01 03 02 00 05 cc cc" << int(ModelN) << false << "bt#5";
    QTest::newRow("speed 12") << 10 << "01 03 02 00 0C cc cc" << int(ModelN) << false << "bt#12";
    QTest::newRow("type P") << 11 << "01 03 02 00 01 cc cc" << int(ModelP) << false
                            << "sensor_TYPE#1";
    QTest::newRow("type K") << 11 << "01 03 02 00 11 cc cc" << int(ModelK) << false
                            << "sensor_TYPE#1";
    QTest::newRow("type K below base")
        << 11 << "01 03 02 00 0F cc cc" << int(ModelK) << false << "sensor_TYPE#-1";
    QTest::newRow("update speed") << 12 << "01 03 02 01 F4 cc cc" << int(ModelD) << false
                                  << "Update_speed=500";
    QTest::newRow("B1") << 20 << "01 03 02 0F 6E cc cc" << int(ModelN) << false
                        << "Array_type_CH1=3950";
    // Written from a signed value, shown unsigned: -5 reads back as 65531.
    QTest::newRow("B2 unsigned") << 21 << "01 03 02 FF FB cc cc" << int(ModelN) << false
                                 << "Array_type_CH2=65531";
    QTest::newRow("B FF FF") << 20 << "01 03 02 FF FF cc cc" << int(ModelN) << false
                             << "Array_type_CH1=65535";
    QTest::newRow("B both") << 28 << "00 03 04 0F 6E 0D 6B cc cc" << int(ModelN) << false
                            << "Array_type_CH1=3950;Array_type_CH2=3435";
    QTest::newRow("offset N") << 31 << "01 03 02 FF F6 cc cc" << int(ModelN) << false
                              << "just1=-0.1";
    QTest::newRow("offset H") << 31 << "01 03 02 FF F6 cc cc" << int(ModelH) << false
                              << "just1=-0.1";
    QTest::newRow("offset P") << 32 << "01 03 02 FF F6 cc cc" << int(ModelP) << false << "just2=-1";
    QTest::newRow("offset K both")
        << 39 << "00 03 04 FF F6 00 7F cc cc" << int(ModelK) << false << "just1=-1;just2=12.7";
    QTest::newRow("offset none") << 31 << "01 03 02 00 05 cc cc" << int(ModelNone) << false
                                 << "just1=0.05";
    QTest::newRow("stop") << 40 << "01 03 02 00 02 cc cc" << int(ModelN) << false << "usart_stop#2";
    QTest::newRow("parity") << 41 << "01 03 02 00 01 cc cc" << int(ModelN) << false << "usart_PS#1";
    QTest::newRow("R0") << 50 << "01 03 02 27 10 cc cc" << int(ModelN) << false << "RES0=10000";
    QTest::newRow("R1") << 51 << "01 03 02 27 10 cc cc" << int(ModelN) << false << "RES1=10000";
    QTest::newRow("R both") << 58 << "01 03 04 27 10 00 00 cc cc" << int(ModelN) << false
                            << "RES0=10000;RES1=0";
    // Writes await nothing; an unknown code changes nothing either.
    QTest::newRow("after a write") << 0 << "01 03 02 00 FD cc cc" << int(ModelN) << false << "";
    QTest::newRow("unknown code") << 99 << "01 03 02 00 FD cc cc" << int(ModelN) << false << "";
    // Fields the reply lacks data bytes for stay as they were; the CRC never counts as data.
    QTest::newRow("exception reply") << 2 << "01 83 02 cc cc" << int(ModelN) << false << "";
    QTest::newRow("exception to all") << 6 << "01 83 02 cc cc" << int(ModelN) << true << "";
    QTest::newRow("half of both") << 58 << "01 03 04 27 10 cc cc" << int(ModelN) << false
                                  << "RES0=10000";
    QTest::newRow("one data byte short") << 2 << "01 03 02 00 cc cc" << int(ModelN) << false << "";
    QTest::newRow("list without data") << 10 << "01 03 02 00 cc cc" << int(ModelN) << false << "";
    QTest::newRow("empty") << 6 << "" << int(ModelN) << false << "";
}

void TestProtocol::decodes_replies() {
    QFETCH(int, curCmd);
    QFETCH(QString, frame);
    QFETCH(int, model);
    QFETCH(bool, tempHigh);
    QFETCH(QString, expected);

    const ReplyEffects effects = DecodeReply(curCmd, Bytes(frame.toLatin1()), model, tempHigh);
    QStringList got;
    for (const TextUpdate& t : effects.texts) {
        const char* mark = t.colour == Colour::Alarm ? "!" : t.colour == Colour::Normal ? "~" : "";
        got << QString("%1=%2%3").arg(QLatin1String(FieldName(t.field)), t.text, mark);
    }
    for (const SelectionUpdate& s : effects.selections)
        got << QString("%1#%2").arg(QLatin1String(FieldName(s.list))).arg(s.entry);
    QCOMPARE(got.join(';'), expected);
    QVERIFY(!effects.resetDone);
}

void TestProtocol::reset_confirmation() {
    QVERIFY(DecodeReply(4, Bytes("01 06 01 09 12 34 cc cc"), ModelN, false).resetDone);
    QVERIFY(!DecodeReply(4, Bytes("01 06 01 09 12 35 cc cc"), ModelN, false).resetDone);
    QVERIFY(!DecodeReply(4, Bytes("01 86 04 cc cc"), ModelN, false).resetDone);
    QVERIFY(!DecodeReply(4, Bytes("01 06 01 09 12 34"), ModelN, false).resetDone); // 34 is CRC
    QVERIFY(!DecodeReply(0, Bytes("01 06 01 09 12 34 cc cc"), ModelN, false).resetDone);
}

void TestProtocol::selection_by_number() {
    QCOMPARE(SelectionAfter(3, 5, 12), 5);
    QCOMPARE(SelectionAfter(3, -1, 12), -1);
    QCOMPARE(SelectionAfter(-1, 12, 12), -1); // no entry 12: unchanged
    QCOMPARE(SelectionAfter(2, 12, 12), 2);
    QCOMPARE(SelectionAfter(2, -2, 12), 2);
}

QTEST_APPLESS_MAIN(TestProtocol)
#include "tst_protocol.moc"
