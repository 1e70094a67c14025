// SPDX-License-Identifier: GPL-3.0-or-later
#include "../support/codec.h"
#include "../support/decode.h"
#include "../support/fieldnames.h"
#include "../support/frames.h"
#include "codec/codec.h"
#include "protocol/commands.h"
#include "protocol/dataunit.h"
#include "protocol/encoding.h"
#include "protocol/replies.h"
#include "protocol/replycheck.h"

#include <QMap>
#include <QTest>

using namespace protocol;

namespace {

// Fields of a window, typed as a technician would: text boxes and list
// selections by field name (../support/fieldnames.h). Unlisted text boxes
// hold "0", unlisted lists nothing.
struct Window {
    // Rows that give no Station compose for station 1, which is why most expected texts start with
    // 01. A row's "Station=..." replaces this entry.
    QMap<QString, QString> texts{{"Station", "1"}};
    // Index of the selected entry by list name. A missing name reads as -1, no selection.
    QMap<QString, int> selections;
    int model = ModelNone;
    bool tempHigh = false;

    // Builds what ComposeRequest and its helpers read the form through. Both lambdas capture this
    // window by pointer, so the window must outlive the returned Inputs. The tests keep it in a
    // local for that reason.
    Inputs inputs() const {
        Inputs in;
        // The "0" replaces a missing name, not an empty text: "Station=" stores an empty string
        // under its key, and that empty string is what reaches the encoder. The refusal rows for
        // blank fields depend on this difference.
        in.text = [this](Field f) { return texts.value(NameOf(f), "0"); };
        in.selection = [this](Field f) { return selections.value(NameOf(f), -1); };
        in.model = model;
        in.tempHigh = tempHigh;
        return in;
    }
};

// Turns spaced hex into raw bytes and adds no CRC, so a reply row has to spell out its two
// trailing CRC bytes itself. fromHex skips characters that are not hex digits, so a mistyped one
// shortens the frame instead of raising an error.
ByteArray Bytes(const char* hex) {
    const QByteArray raw = QByteArray::fromHex(QByteArray(hex).replace(' ', ""));
    return ByteArray(raw.begin(), raw.end());
}

// Parses "field=value;field=value" into a window's texts, "list#n" into selections.
Window MakeWindow(const QString& fields, int model, bool tempHigh) {
    Window w;
    w.model = model;
    w.tempHigh = tempHigh;
    // An empty field string yields no items and leaves the defaults in place. The separator cannot
    // be escaped, so a value must not contain a semicolon.
    for (const QString& item : fields.split(';', Qt::SkipEmptyParts)) {
        // The '#' test comes first, so a text value containing '#' would end up in the selections.
        // For texts, everything after the first '=' is kept, blanks included, which lets " 2.5 "
        // reach the encoder unchanged.
        if (item.contains('#'))
            w.selections[item.section('#', 0, 0)] = item.section('#', 1).toInt();
        else
            w.texts[item.section('=', 0, 0)] = item.section('=', 1);
    }
    return w;
}

// A row named in a failure message by its op's number.
QByteArray OpText(const Command& command) {
    return "op " + QByteArray::number(int(command.op));
}

} // namespace

// Makes Op known to the meta-type system, so it can be the type of a test data column and be
// fetched back with QFETCH. The macro has to stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(protocol::Op)

class TestProtocol : public QObject {
    Q_OBJECT

private slots:
    // Qt Test pairs slots by name: the _data slot fills the table, then the slot without the
    // suffix runs once for each row. Renaming one of a pair without the other breaks the link.
    void every_row_composes_its_text_data();
    void every_row_composes_its_text();
    void data_units_as_frames_and_back();
    void refuses_values_that_cannot_be_encoded_data();
    void refuses_values_that_cannot_be_encoded();
    void write_from_an_empty_list_asks_for_a_selection();
    void every_op_has_its_row();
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

// Each row gives the window's state and the command text it must produce, without the CRC. The
// last column is the code by which the reply will be decoded; it is 0 for writes that await no
// reply.
void TestProtocol::every_row_composes_its_text_data() {
    QTest::addColumn<Op>("op");
    QTest::addColumn<QString>("fields");
    QTest::addColumn<int>("model");
    QTest::addColumn<bool>("tempHigh");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("curCmd");

    // A streamed value must have exactly its column's type, and the model column is int. Hence
    // this constant and the int(...) casts in the rows.
    const int none = ModelNone;
    // Reads: the station token, then the register text of the row.
    QTest::newRow("CH1 0.1") << Op::ReadCh1 << "" << none << false << "01 03 00 28 00 01" << 2;
    // The same op as the row above, but the high resolution flag moves the read from register
    // 0x0028 to 0x02A8.
    QTest::newRow("CH1 0.01") << Op::ReadCh1 << "" << none << true << "01 03 02 A8 00 01" << 2;
    QTest::newRow("CH2 0.01") << Op::ReadCh2 << "" << none << true << "01 03 02 A9 00 01" << 3;
    QTest::newRow("CH all") << Op::ReadChannels << "Station=17" << int(ModelN) << false
                            << "11 03 00 28 00 02" << 6;
    QTest::newRow("ID") << Op::ReadId << "" << none << false << "01 03 00 21 00 01" << 7;
    QTest::newRow("module temp") << Op::ReadModuleTemperature << "" << int(ModelK) << false
                                 << "01 03 00 20 00 01" << 8;
    QTest::newRow("station") << Op::ReadStation << "" << none << false << "01 03 00 1E 00 01" << 9;
    QTest::newRow("speed") << Op::ReadSpeed << "" << none << false << "01 03 00 1F 00 01" << 10;
    QTest::newRow("sensor type") << Op::ReadSensorType << "" << int(ModelP) << false
                                 << "01 03 00 DC 00 01" << 11;
    QTest::newRow("update speed") << Op::ReadUpdateSpeed << "" << int(ModelD) << false
                                  << "01 03 01 11 00 01" << 12;
    QTest::newRow("B CH1") << Op::ReadB1 << "" << int(ModelN) << false << "01 03 02 58 00 01" << 20;
    QTest::newRow("B CH2") << Op::ReadB2 << "" << int(ModelN) << false << "01 03 02 59 00 01" << 21;
    QTest::newRow("offset1 no model")
        << Op::ReadOffset1 << "" << none << false << "01 03 01 F4 00 01" << 31;
    // Models P and K keep their offsets at 0x02F8 and 0x02F9; N, D, H and no model use 0x01F4 and
    // 0x01F5. The reply code stays 31 either way, so decoding needs the model as well to pick the
    // scale.
    QTest::newRow("offset1 P") << Op::ReadOffset1 << "" << int(ModelP) << false
                               << "01 03 02 F8 00 01" << 31;
    QTest::newRow("offset2 H") << Op::ReadOffset2 << "" << int(ModelH) << false
                               << "01 03 01 F5 00 01" << 32;
    QTest::newRow("offset2 K") << Op::ReadOffset2 << "" << int(ModelK) << false
                               << "01 03 02 F9 00 01" << 32;
    QTest::newRow("stop") << Op::ReadStopBits << "" << none << false << "01 03 00 22 00 01" << 40;
    QTest::newRow("parity") << Op::ReadParity << "" << none << false << "01 03 00 23 00 01" << 41;
    QTest::newRow("R CH1") << Op::ReadResistance1 << "" << int(ModelN) << false
                           << "01 03 06 68 00 01" << 50;
    QTest::newRow("R CH2") << Op::ReadResistance2 << "" << int(ModelN) << false
                           << "01 03 06 69 00 01" << 51;
    QTest::newRow("R all") << Op::ReadResistances << "" << int(ModelN) << false
                           << "01 03 06 68 00 02" << 58;
    // The two read-all buttons address station 00 whatever the address field holds.
    QTest::newRow("B all station 0")
        << Op::ReadBValues << "Station=300" << int(ModelN) << false << "00 03 02 58 00 02" << 28;
    // "x" is no number and would be refused by a command that sends the address. Composing
    // succeeds here, so the field's content has no say in this command.
    QTest::newRow("offsets all N")
        << Op::ReadOffsets << "Station=x" << int(ModelN) << false << "00 03 01 F4 00 02" << 39;
    QTest::newRow("offsets all K")
        << Op::ReadOffsets << "Station=5" << int(ModelK) << false << "00 03 02 F8 00 02" << 39;
    // Writes of a list's index; model K's sensor types are stored 16 higher.
    QTest::newRow("write speed") << Op::WriteSpeed << "Speed#5" << none << false
                                 << "01 06 00 1F 00 05" << 0;
    QTest::newRow("write stop") << Op::WriteStopBits << "StopBits#2" << none << false
                                << "01 06 00 22 00 02" << 0;
    QTest::newRow("write parity") << Op::WriteParity << "Parity#1" << none << false
                                  << "01 06 00 23 00 01" << 0;
    QTest::newRow("type P") << Op::WriteSensorType << "SensorType#1" << int(ModelP) << false
                            << "01 06 00 DC 00 01" << 0;
    // Index 1 plus 16 gives 17, sent as 00 11. The decoding row "type K" takes the 16 off again.
    QTest::newRow("type K J") << Op::WriteSensorType << "SensorType#1" << int(ModelK) << false
                              << "01 06 00 DC 00 11" << 0;
    // Typed values: u16, s16, offsets scaled by model, all rounded half to even.
    QTest::newRow("new station") << Op::WriteStation << "NewStation=300" << none << false
                                 << "01 06 00 1E 01 2C" << 0;
    QTest::newRow("update speed 65535")
        << Op::WriteUpdateSpeed << "UpdateSpeed=65535" << none << false << "01 06 01 11 FF FF" << 0;
    // Model P stores tenths: -1.5 becomes -15, which is FF F1 in two's complement.
    QTest::newRow("offset -1.5 P")
        << Op::WriteOffset1 << "Offset1=-1.5" << int(ModelP) << false << "01 06 02 F8 FF F1" << 0;
    // Model N stores hundredths: 0.125 becomes 12.5, a tie that goes to the even 12, or 00 0C.
    // Rounding halves up would give 00 0D.
    QTest::newRow("offset 0.125 N")
        << Op::WriteOffset1 << "Offset1=0.125" << int(ModelN) << false << "01 06 01 F4 00 0C" << 0;
    QTest::newRow("offset2 -0.05 D")
        << Op::WriteOffset2 << "Offset2=-0.05" << int(ModelD) << false << "01 06 01 F5 FF FB" << 0;
    // 12.7 is the top of the range for P and K; in tenths it is 127, or 00 7F.
    QTest::newRow("offset2 12.7 K")
        << Op::WriteOffset2 << "Offset2=12.7" << int(ModelK) << false << "01 06 02 F9 00 7F" << 0;
    QTest::newRow("B 3950") << Op::WriteB1 << "B1=3950" << int(ModelN) << false
                            << "01 06 02 58 0F 6E" << 0;
    QTest::newRow("B -5") << Op::WriteB2 << "B2=-5" << int(ModelN) << false << "01 06 02 59 FF FB"
                          << 0;
    // After the station come function 10, the start register, a count of 2 registers and a count
    // of 4 data bytes. Then 1 becomes 100 (00 64) and -0.05 becomes -5 (FF FB).
    QTest::newRow("offsets both N") << Op::WriteOffsets << "Offset1=1;Offset2=-0.05" << int(ModelN)
                                    << false << "01 10 01 F4 00 02 04 00 64 FF FB" << 0;
    // The same typed values in tenths: 1 becomes 10 (00 0A), while -0.05 becomes -0.5, a tie that
    // goes to the even 0. The small offset is therefore written as zero, not refused.
    QTest::newRow("offsets both P") << Op::WriteOffsets << "Offset1=1;Offset2=-0.05" << int(ModelP)
                                    << false << "01 10 02 F8 00 02 04 00 0A 00 00" << 0;
    QTest::newRow("B both") << Op::WriteBValues << "B1=3950;B2=3435" << int(ModelN) << false
                            << "01 10 02 58 00 02 04 0F 6E 0D 6B" << 0;
    // 255 is the highest station the address field accepts; the refusal rows show 255.5 and 300
    // turned away.
    QTest::newRow("restart") << Op::Restart << "Station=255" << none << false << "FF 06 00 25 55 AA"
                             << 0;
    // The one command here that is not a read yet has a reply code: 4 makes DecodeReply look for
    // the confirmation that reset_confirmation() tests.
    QTest::newRow("comm reset") << Op::CommReset << "Station=0" << none << false
                                << "00 06 01 09 12 34" << 4;
    // The station field is a whole number, rounded half to even, blanks allowed.
    QTest::newRow("station 2.5") << Op::ReadId << "Station= 2.5 " << none << false
                                 << "02 03 00 21 00 01" << 7;
    // 3.5 goes up to 4 where 2.5 above goes down to 2, since both ties move to the even neighbour.
    // A leading plus sign is accepted.
    QTest::newRow("station 3.5") << Op::ReadId << "Station=+3.5" << none << false
                                 << "04 03 00 21 00 01" << 7;
}

void TestProtocol::every_row_composes_its_text() {
    QFETCH(Op, op);
    QFETCH(QString, fields);
    QFETCH(int, model);
    QFETCH(bool, tempHigh);
    const Window w = MakeWindow(fields, model, tempHigh);
    const Request request = ComposeRequest(FindRow(op), w.inputs());
    // Checked before the frame, so a refused value shows up as a wrong outcome and not as a
    // puzzling difference in bytes.
    QCOMPARE(request.outcome, Request::Send);
    // The frame on the wire is the command text as bytes, its CRC low byte first.
    QFETCH(QString, text);
    ByteArray expected = *GetByteArrForHexString(text.toStdString());
    // The rows leave the CRC out, so it is added here in place, over all the bytes before it.
    AppendCRC(expected);
    QCOMPARE(request.frame, expected);
    // QTEST fetches the expected value from the named column itself, so curCmd needs no QFETCH.
    QTEST(request.curCmd, "curCmd");
}

void TestProtocol::data_units_as_frames_and_back() {
    // Frames built as bytes, and the registers read back from them.
    const ByteArray read = ReadFrame(0x11, 0x0028, 2);
    QCOMPARE(read, WithCrc({0x11, 0x03, 0x00, 0x28, 0x00, 0x02}));
    // A read reply carries no register address, so the 0x0028 in the result can come only from the
    // request. This is why ReadRegisters takes both frames. The data bytes pair up high byte
    // first: 00 FD, then FF FB.
    QCOMPARE(ReadRegisters(read, WithCrc({0x11, 0x03, 0x04, 0x00, 0xFD, 0xFF, 0xFB})),
             (DataUnit{0x0028, {0x00FD, 0xFFFB}}));
    // A reply whose byte count disagrees with its length holds no registers.
    QCOMPARE(ReadRegisters(read, WithCrc({0x11, 0x03, 0x04, 0x00, 0xFD})), std::nullopt);
    // The reply is a well-formed one for a single register, but the request was a write and asked
    // for none, so there is nothing to match it to.
    QCOMPARE(ReadRegisters(WriteSingleFrame(1, 0x25, 0x55AA), WithCrc({0x01, 0x03, 0x02, 0, 1})),
             std::nullopt);

    const ByteArray single = WriteSingleFrame(1, 0x0025, 0x55AA);
    QCOMPARE(single, WithCrc({0x01, 0x06, 0x00, 0x25, 0x55, 0xAA}));
    // A single write and a multiple write both come back as a DataUnit, so callers need not tell
    // the two frame types apart.
    QCOMPARE(WrittenRegisters(single), (DataUnit{0x0025, {0x55AA}}));
    const DataUnit both{0x01F4, {0x0064, 0xFFFB}};
    const ByteArray multiple = WriteMultipleFrame(1, both);
    QCOMPARE(multiple, WithCrc({0x01, 0x10, 0x01, 0xF4, 0x00, 0x02, 0x04, 0x00, 0x64, 0xFF, 0xFB}));
    QCOMPARE(WrittenRegisters(multiple), both);
    // Nothing to write, or more than a frame holds, makes no frame.
    QCOMPARE(WriteMultipleFrame(1, DataUnit{0, {}}), ByteArray());
    // 124 registers is one more than the limit; the next check shows that 123 still fit.
    QCOMPARE(WriteMultipleFrame(1, DataUnit{0, QList<quint16>(124, 0)}), ByteArray());
    // 123 registers take 246 data bytes. The other 9 are the station, the function, two bytes each
    // for address and count, the byte count and two CRC bytes, 255 in all.
    QCOMPARE(WriteMultipleFrame(1, DataUnit{0, QList<quint16>(123, 0)}).size(), 9 + 246u);
    // A read request carries no values to write.
    QCOMPARE(WrittenRegisters(read), std::nullopt);
}

// Each row names the field that must be blamed and the range text that must appear in the message.
// No row may produce a frame.
void TestProtocol::refuses_values_that_cannot_be_encoded_data() {
    QTest::addColumn<Op>("op");
    QTest::addColumn<QString>("fields");
    QTest::addColumn<int>("model");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("range");

    const QString s16 = "-32768 到 32767";
    // The offset fields' tooltip's range, not the register's.
    const QString offsetNDH = "-10.00 到 10.00";
    // One bad station address refuses every button that sends it.
    for (const char* bad :
         {"", "  ", "abc", "1,5", "0x10", "1e2", "NaN", "inf", "-1", "255.5", "300"})
        QTest::addRow("station '%s'", bad)
            << Op::ReadCh1 << QString("Station=") + bad << int(ModelN) << "Station"
            << "0 到 255";
    // -32769 lies one below the range, and 32767.5 would round to the even 32768, one above it.
    // Notation matters as well: among the station rows, "1e2" and "0x10" would be 100 and 16, both
    // in range, and are refused all the same.
    for (const char* bad : {"", "x", "1,5", "-32769", "32767.5", "1e9", "--1", "1.2.3"})
        QTest::addRow("B '%s'", bad)
            << Op::WriteB1 << QString("B1=") + bad << int(ModelN) << "B1" << s16;
    // One above the 65535 that the composing rows accept for this field.
    QTest::addRow("u16 65536") << Op::WriteUpdateSpeed << "UpdateSpeed=65536" << int(ModelD)
                               << "UpdateSpeed"
                               << "0 到 65535";
    // A negative number is refused, not wrapped round to FF FF.
    QTest::addRow("u16 -1") << Op::WriteStation << "NewStation=-1" << int(ModelN) << "NewStation"
                            << "0 到 65535";
    // In hundredths this is 32768, just past what a signed register can hold.
    QTest::addRow("offset N 327.68")
        << Op::WriteOffset1 << "Offset1=327.68" << int(ModelN) << "Offset1" << offsetNDH;
    // In hundredths this is 1001, which a register could hold. The field's narrower range of 10.00
    // is what refuses it.
    QTest::addRow("offset N 10.01")
        << Op::WriteOffset1 << "Offset1=10.01" << int(ModelN) << "Offset1" << offsetNDH;
    QTest::addRow("offset P 3276.8")
        << Op::WriteOffset2 << "Offset2=3276.8" << int(ModelP) << "Offset2"
        << "-12.8 到 12.7";
    // One step of a tenth below the lower limit of -12.8.
    QTest::addRow("offset K -12.9")
        << Op::WriteOffset2 << "Offset2=-12.9" << int(ModelK) << "Offset2"
        << "-12.8 到 12.7";
    // The first value is fine, but the two offsets go out in one frame, so a bad second one stops
    // both. The message has to name Offset2, not the first field of the command.
    QTest::addRow("second of both")
        << Op::WriteOffsets << "Offset1=1;Offset2=abc" << int(ModelN) << "Offset2" << offsetNDH;
    // B2 is not listed and so holds "0", which is valid; B1 alone is to blame.
    QTest::addRow("blanked by a read") << Op::WriteBValues << "B1=" << int(ModelN) << "B1" << s16;
    // Each emoji takes two UTF-16 units. After 23 letters the first one fills units 24 and 25, so
    // cutting the quoted value after 24 units would leave half a character in the message.
    QTest::addRow("emoji at the cut")
        << Op::WriteB1 << "B1=" + QString(23, 'x') + QString::fromUtf8("😀😀") << int(ModelN) << "B1"
        << s16;
    // The message must stay under 120 characters even when the typed value has 5000, so the value
    // cannot be quoted whole.
    QTest::addRow("very long") << Op::WriteOffset1 << "Offset1=" + QString(5000, '9') << int(ModelN)
                               << "Offset1" << offsetNDH;
}

void TestProtocol::refuses_values_that_cannot_be_encoded() {
    QFETCH(Op, op);
    QFETCH(QString, fields);
    QFETCH(int, model);
    QFETCH(QString, field);
    QFETCH(QString, range);
    const Window w = MakeWindow(fields, model, false);
    const Request request = ComposeRequest(FindRow(op), w.inputs());
    QCOMPARE(request.outcome, Request::BadValue);
    // No bytes may accompany a refusal, so a caller has nothing it could send by mistake.
    QVERIFY(request.frame.empty());
    QCOMPARE(NameOf(request.field), field);
    // The field column holds the internal name, while the message must show the label. The name is
    // mapped back to its field to look that label up.
    QVERIFY2(request.message.contains(FieldLabel(FieldNamed(field))), qPrintable(request.message));
    QVERIFY2(request.message.contains(range), qPrintable(request.message));
    QVERIFY(request.message.size() < 120);
    // The message is valid text: no surrogate half left by shortening the value.
    QCOMPARE(QString::fromUtf8(request.message.toUtf8()), request.message);
}

void TestProtocol::write_from_an_empty_list_asks_for_a_selection() {
    for (const Op op : {Op::WriteSpeed, Op::WriteStopBits, Op::WriteParity, Op::WriteSensorType}) {
        // The station is bad on purpose: the missing selection must be reported before the address
        // is looked at, or the outcome would be BadValue. With model K, an unchecked -1 plus 16
        // would give 15, which looks like an ordinary register value.
        const Window w = MakeWindow("Station=abc", ModelK, false);
        const Request request = ComposeRequest(FindRow(op), w.inputs());
        QCOMPARE(request.outcome, Request::NoSelection);
        QCOMPARE(request.message, QString("请先选择\r\n"));
    }
}

// Compares addresses, not contents. FindRow must return a reference into the table itself, and if
// two rows shared an op, the lookup would give the same row for both and fail for one of them.
void TestProtocol::every_op_has_its_row() {
    // Each row is found by its own op, so no two rows share one.
    for (const Command& command : CommandTable())
        QCOMPARE(&FindRow(command.op), &command);
}

void TestProtocol::every_read_fills_the_registers_it_asks_for() {
    // Whatever model and resolution pick the text, a read's frame asks for one
    // register per field its reply fills, and nothing else awaits a reply but
    // the communication reset.
    for (const Command& command : CommandTable()) {
        // N and K stand for the two offset layouts, 0x01F4 in hundredths and 0x02F8 in tenths.
        for (const int model : {int(ModelN), int(ModelK)}) {
            for (const bool tempHigh : {false, true}) {
                // The selections keep the list writes from stopping at NoSelection. The typed
                // fields hold "0", which their ranges allow, so each command can be composed.
                const Window w =
                    MakeWindow("Speed#1;StopBits#1;Parity#1;SensorType#1", model, tempHigh);
                const Request request = ComposeRequest(command, w.inputs());
                QCOMPARE(request.outcome, Request::Send);
                const ByteArray& frame = request.frame;
                // Unused places in a row's field array hold Field::None and are not counted.
                const int fields =
                    int(std::count_if(std::begin(command.fields), std::end(command.fields),
                                      [](Field f) { return f != Field::None; }));
                const bool read = frame[kFunctionAt] == kReadHolding;
                // The function byte of the composed frame must agree with the row's kind, in both
                // directions: a read kind sends a read, and another kind never does.
                QVERIFY2(read == (command.kind == Kind::Read || command.kind == Kind::ReadStation0),
                         OpText(command).constData());
                // The expected size is optional, so it is tested here before being dereferenced
                // below.
                QVERIFY2(ExpectedReplySize(frame), OpText(command).constData());
                if (read) {
                    // A register is two bytes, so a command with two fields, such as the read of
                    // both channels, expects the overhead plus 4. A field added to a row without
                    // widening its register count fails here.
                    QCOMPARE(*ExpectedReplySize(frame), kReadReplyOverhead + 2 * fields);
                    QVERIFY2(command.decoding != Decoding::None &&
                                 command.decoding != Decoding::ResetConfirmation,
                             OpText(command).constData());
                } else {
                    // Among the writes, a row has a decoding exactly when it has a reply code.
                    // Having one without the other would mean a reply nobody decodes, or a
                    // decoding that is never reached.
                    QCOMPARE(command.decoding == Decoding::None, command.curCmd == 0);
                }
                // The lookup by code must lead back to this same row, which also proves the
                // nonzero codes unique. Code 0 is shared by the plain writes and must find
                // nothing.
                QCOMPARE(FindReply(command.curCmd), command.curCmd ? &command : nullptr);
            }
        }
    }
}

void TestProtocol::rounds_half_to_even_data() {
    QTest::addColumn<double>("x");
    QTest::addColumn<qint64>("rounded");
    // 12.5 and 13.5 are ties on either side of 13: the first goes down to 12, the second up to 14.
    QTest::newRow("12.5") << 12.5 << qint64(12);
    QTest::newRow("13.5") << 13.5 << qint64(14);
    QTest::newRow("-2.5") << -2.5 << qint64(-2);
    QTest::newRow("-15") << -15.0 << qint64(-15);
    // Not a tie, so the nearest whole number wins, even though 3 is odd.
    QTest::newRow("2.51") << 2.51 << qint64(3);
    // The result is capped at 9e18, which is below the largest qint64, so the cast in the test
    // stays defined for any huge input.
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
    // The lowest value a signed register gives in tenths: -32768 divided by 10.
    QTest::newRow("-3276.8") << -3276.8f << "-3276.8";
    QTest::newRow("7 digits") << 1234567.0f << "1234567";
    // The text keeps seven significant digits: 12345678 is rounded to 1234568 and filled up with a
    // zero.
    QTest::newRow("8 digits") << 12345678.0f << "12345680";
    // Small values are written out in full, without an exponent.
    QTest::newRow("tiny") << 0.00001234f << "0.00001234";
    // The input is negative zero, and its sign must not show.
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
    // The same bytes as the row above, 00 FD or 253, are divided by 100 instead of 10. Though 2.53
    // lies far outside the band tested below, a single-channel read gets no colour.
    QTest::newRow("CH1 2.53") << 2 << "01 03 02 00 FD cc cc" << int(ModelN) << true << "CH1=2.53";
    // F8 00 is the error mark, not a temperature: read as a number it would be -2048, shown as
    // -20.48.
    QTest::newRow("CH2 error") << 3 << "01 03 02 F8 00 cc cc" << int(ModelN) << true << "CH2=错误";
    // FF 38 is -200 as a signed value, hence -20 in tenths.
    QTest::newRow("CH2 negative") << 3 << "01 03 02 FF 38 cc cc" << int(ModelN) << false
                                  << "CH2=-20";
    QTest::newRow("band 2500 2505")
        << 6 << "01 03 04 09 C4 09 C9 cc cc" << int(ModelN) << true << "CH1=25~;CH2=25.05~";
    // The normal colour covers 2495 to 2505, both ends included. 2506 and 2494 lie one step
    // outside on either side and get the alarm colour.
    QTest::newRow("band 2506 2494")
        << 6 << "01 03 04 09 CA 09 BE cc cc" << int(ModelN) << true << "CH1=25.06!;CH2=24.94!";
    // An error text carries no colour, even beside a channel that has one.
    QTest::newRow("band 2495") << 6 << "01 03 04 09 BF F8 00 cc cc" << int(ModelN) << true
                               << "CH1=24.95~;CH2=错误";
    QTest::newRow("no band at 0.1")
        << 6 << "01 03 04 00 FD 01 2C cc cc" << int(ModelN) << false << "CH1=25.3;CH2=30";
    QTest::newRow("ID") << 7 << "01 03 02 AB CD cc cc" << int(ModelN) << false
                        << "HardwareId=43981";
    // 01 02 is 258, shown as 25.8. The resolution flag is set but does not change the scale of
    // this reading.
    QTest::newRow("module temp") << 8 << "01 03 02 01 02 cc cc" << int(ModelK) << true
                                 << "ModuleTemperature=25.8";
    QTest::newRow("module temp error")
        << 8 << "01 03 02 F8 00 cc cc" << int(ModelK) << false << "ModuleTemperature=错误";
    QTest::newRow("station") << 9 << "01 03 02 00 07 cc cc" << int(ModelN) << false
                             << "NewStation=7";
    QTest::newRow("speed") << 10 << "01 03 02 00 05 cc cc" << int(ModelN) << false << "Speed#5";
    // Decoding passes the number on without knowing how long the list is. SelectionAfter later
    // decides whether such an entry exists.
    QTest::newRow("speed 12") << 10 << "01 03 02 00 0C cc cc" << int(ModelN) << false << "Speed#12";
    QTest::newRow("type P") << 11 << "01 03 02 00 01 cc cc" << int(ModelP) << false
                            << "SensorType#1";
    QTest::newRow("type K") << 11 << "01 03 02 00 11 cc cc" << int(ModelK) << false
                            << "SensorType#1";
    // 15 less 16 gives -1, which SelectionAfter takes as a request to clear the selection.
    QTest::newRow("type K below base")
        << 11 << "01 03 02 00 0F cc cc" << int(ModelK) << false << "SensorType#-1";
    QTest::newRow("update speed") << 12 << "01 03 02 01 F4 cc cc" << int(ModelD) << false
                                  << "UpdateSpeed=500";
    QTest::newRow("B1") << 20 << "01 03 02 0F 6E cc cc" << int(ModelN) << false << "B1=3950";
    // Written from a signed value, shown unsigned: -5 reads back as 65531.
    QTest::newRow("B2 unsigned") << 21 << "01 03 02 FF FB cc cc" << int(ModelN) << false
                                 << "B2=65531";
    QTest::newRow("B FF FF") << 20 << "01 03 02 FF FF cc cc" << int(ModelN) << false << "B1=65535";
    QTest::newRow("B both") << 28 << "00 03 04 0F 6E 0D 6B cc cc" << int(ModelN) << false
                            << "B1=3950;B2=3435";
    QTest::newRow("offset N") << 31 << "01 03 02 FF F6 cc cc" << int(ModelN) << false
                              << "Offset1=-0.1";
    QTest::newRow("offset H") << 31 << "01 03 02 FF F6 cc cc" << int(ModelH) << false
                              << "Offset1=-0.1";
    // FF F6 is -10: in tenths for model P that is -1, in hundredths for N and H above it is -0.1.
    QTest::newRow("offset P") << 32 << "01 03 02 FF F6 cc cc" << int(ModelP) << false
                              << "Offset2=-1";
    QTest::newRow("offset K both")
        << 39 << "00 03 04 FF F6 00 7F cc cc" << int(ModelK) << false << "Offset1=-1;Offset2=12.7";
    // Without a model the offset counts as hundredths, matching the register that is then read.
    QTest::newRow("offset none") << 31 << "01 03 02 00 05 cc cc" << int(ModelNone) << false
                                 << "Offset1=0.05";
    QTest::newRow("stop") << 40 << "01 03 02 00 02 cc cc" << int(ModelN) << false << "StopBits#2";
    QTest::newRow("parity") << 41 << "01 03 02 00 01 cc cc" << int(ModelN) << false << "Parity#1";
    QTest::newRow("R0") << 50 << "01 03 02 27 10 cc cc" << int(ModelN) << false
                        << "Resistance1=10000";
    QTest::newRow("R1") << 51 << "01 03 02 27 10 cc cc" << int(ModelN) << false
                        << "Resistance2=10000";
    QTest::newRow("R both") << 58 << "01 03 04 27 10 00 00 cc cc" << int(ModelN) << false
                            << "Resistance1=10000;Resistance2=0";
    // Writes await nothing; an unknown code changes nothing either.
    QTest::newRow("after a write") << 0 << "01 03 02 00 FD cc cc" << int(ModelN) << false << "";
    QTest::newRow("unknown code") << 99 << "01 03 02 00 FD cc cc" << int(ModelN) << false << "";
    // Fields the reply lacks data bytes for stay as they were; the CRC never counts as data.
    QTest::newRow("exception reply") << 2 << "01 83 02 cc cc" << int(ModelN) << false << "";
    QTest::newRow("exception to all") << 6 << "01 83 02 cc cc" << int(ModelN) << true << "";
    // The byte count promises 4 data bytes but 2 arrive. The first field is filled, and the second
    // is left out of the updates altogether, not set to zero.
    QTest::newRow("half of both") << 58 << "01 03 04 27 10 cc cc" << int(ModelN) << false
                                  << "Resistance1=10000";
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
    // Texts are collected before selections, each in the order delivered. Expected strings must
    // follow that order, since the joined text is compared as a whole.
    for (const TextUpdate& t : effects.texts) {
        const char* mark = t.colour == Colour::Alarm ? "!" : t.colour == Colour::Normal ? "~" : "";
        // Passing the three strings in one arg() call replaces them together, so a percent sign
        // inside a value is not taken for another placeholder.
        got << QString("%1=%2%3").arg(NameOf(t.field), t.text, mark);
    }
    for (const SelectionUpdate& s : effects.selections)
        got << QString("%1#%2").arg(NameOf(s.list)).arg(s.entry);
    QCOMPARE(got.join(';'), expected);
    // No row uses code 4, so none of these replies may count as a finished reset.
    QVERIFY(!effects.resetDone);
}

void TestProtocol::reset_confirmation() {
    // The confirmation repeats the write: function 06, register 01 09 and value 12 34. The cases
    // after it each spoil one condition: the value, the function, the length and the awaited code.
    QVERIFY(DecodeReply(4, Bytes("01 06 01 09 12 34 cc cc"), ModelN, false).resetDone);
    QVERIFY(!DecodeReply(4, Bytes("01 06 01 09 12 35 cc cc"), ModelN, false).resetDone);
    QVERIFY(!DecodeReply(4, Bytes("01 86 04 cc cc"), ModelN, false).resetDone);
    QVERIFY(!DecodeReply(4, Bytes("01 06 01 09 12 34"), ModelN, false).resetDone); // 34 is CRC
    // The bytes are right, but no reset is pending, so they confirm nothing.
    QVERIFY(!DecodeReply(0, Bytes("01 06 01 09 12 34 cc cc"), ModelN, false).resetDone);
}

// The arguments are the current entry, the wanted entry and the number of entries. With 12 entries
// the valid ones are 0 to 11; -1 clears the selection, and any other number outside leaves the
// current one as it is.
void TestProtocol::selection_by_number() {
    QCOMPARE(SelectionAfter(3, 5, 12), 5);
    QCOMPARE(SelectionAfter(3, -1, 12), -1);
    QCOMPARE(SelectionAfter(-1, 12, 12), -1); // no entry 12: unchanged
    QCOMPARE(SelectionAfter(2, 12, 12), 2);
    QCOMPARE(SelectionAfter(2, -2, 12), 2);
}

// Runs without creating an application object; the tests work on plain values and need no event
// loop.
QTEST_APPLESS_MAIN(TestProtocol)
#include "tst_protocol.moc"
