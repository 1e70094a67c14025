// SPDX-License-Identifier: GPL-3.0-or-later
#include "codec/codec.h"
#include "protocol/replycheck.h"
#include "protocol/replytext.h"

#include <QTest>

using namespace protocol;

// Checks how a received burst is judged against the request it should answer, without a serial
// line. The helpers turn hex text into bytes, with or without a CRC, and the tables combine these
// into requests, replies and expected results. One group of tests covers the verdict, its text and
// the registers an accepted reply yields. The other covers the lengths a reader relies on while
// bytes still arrive: the size a request leads it to expect and the size the bytes so far call
// for. Both work from the same request constants, so changing one of those moves several tables.
Q_DECLARE_METATYPE(protocol::Verdict)

namespace {

// Bytes as written, no CRC added: "01 03 02 AB".
QByteArray Raw(const char* hex) {
    // Used alone wherever a check must be absent: stray bytes, noise, partial replies and requests
    // sent without their CRC.
    return QByteArray::fromHex(QByteArray(hex).replace(' ', ""));
}

// A frame: the bytes as written and their CRC.
QByteArray Frame(const char* hex) {
    QByteArray bytes = Raw(hex);
    // Copied before the CRC is appended, so the sum covers the written bytes alone.
    const ByteArray data(bytes.begin(), bytes.end());
    const CrcBytes crc = GetCRC(data, data.size());
    // The low byte goes first, as Modbus RTU puts it on the line.
    bytes.append(char(crc.crcL)).append(char(crc.crcH));
    return bytes;
}

// The tables hold QByteArray, a type Qt's test columns already know; the protocol functions take
// ByteArray, so each value is converted at the call.
ByteArray Bytes(const QByteArray& bytes) {
    return ByteArray(bytes.begin(), bytes.end());
}

// A negative number means no second station. 0 is passed on as a real station, which the
// "read-all, 00 typed" row needs.
std::optional<std::uint8_t> Station(int also) {
    return also < 0 ? std::nullopt : std::optional<std::uint8_t>(std::uint8_t(also));
}

// Station 01, function 03, first register 0021, one register. A good reply is 7 bytes: station,
// function, byte count, two of data, two of CRC.
const char* const kReadId = "01 03 00 21 00 01";
const char* const kReadBoth = "01 03 00 28 00 02";
const char* const kReadAllB = "00 03 02 58 00 02";
const char* const kWriteSpeed = "01 06 00 1F 00 05";
// Writes two registers from 0258: the byte count 04, then 0F6E (3950) and 0D6B (3435).
const char* const kWriteBothB = "01 10 02 58 00 02 04 0F 6E 0D 6B";
// A function 06 write to station 05, so its good reply is the same 8 bytes and its exception
// carries function 86.
const char* const kCommReset = "05 06 01 09 12 34";

} // namespace

// Qt Test runs a slot once for each row of the slot named like it with _data at the end, so a pair
// must keep matching names. The two slots without a table run once.
class TestReplyCheck : public QObject {
    Q_OBJECT

private slots:
    void judges_replies_data();
    void judges_replies();
    void accepted_replies_give_their_registers_data();
    void accepted_replies_give_their_registers();
    void expected_reply_size_data();
    void expected_reply_size();
    void needed_length_on_every_prefix_data();
    void needed_length_on_every_prefix();
    void needed_length_refuses_what_cannot_be_a_reply();
    void names_exception_codes();
};

void TestReplyCheck::judges_replies_data() {
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("received");
    QTest::addColumn<int>("also"); // a second station the request accepts, -1 none
    QTest::addColumn<Verdict>("verdict");
    // For a frame with a good CRC, its length. For Incomplete, the least number of bytes needed as
    // far as the received ones tell. 0 for a failed check or an unknown request.
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("trailing");
    QTest::addColumn<QString>("text");

    const auto ok = Verdict::Accepted;
    const auto exc = Verdict::Exception;
    const auto mis = Verdict::Mismatch;
    const QByteArray id = Frame(kReadId);

    QTest::newRow("read") << id << Frame("01 03 02 AB CD") << -1 << ok << 7 << 0 << "读取成功";
    QTest::newRow("two registers")
        << Frame(kReadBoth) << Frame("01 03 04 00 FD 01 2C") << -1 << ok << 9 << 0 << "读取成功";
    QTest::newRow("another station")
        << id << Frame("07 03 02 AB CD") << -1 << mis << 7 << 0 << "站地址不符: 应为 01, 收到 07";
    QTest::newRow("write echo to a read") << id << Frame("01 06 00 1F 00 05") << -1 << mis << 8 << 0
                                          << "功能码不符: 应为 03, 收到 06";
    // 86 is 06 with the top bit set: an exception, but to a write and not to this read, so it
    // counts as a mismatch.
    QTest::newRow("exception of another function")
        << id << Frame("01 86 02") << -1 << mis << 5 << 0 << "功能码不符: 应为 03, 收到 86";
    // The function fits here, yet the station is wrong: the station decides first, and the
    // exception is not reported as this request's.
    QTest::newRow("exception from another station")
        << id << Frame("07 83 02") << -1 << mis << 5 << 0 << "站地址不符: 应为 01, 收到 07";

    // Exceptions: the code and its meaning; bytes after the frame or inside it
    // never make it data.
    QTest::newRow("exception") << id << Frame("01 83 02") << -1 << exc << 5 << 0
                               << "异常 02 非法数据地址";
    QTest::newRow("exception, stray bytes after")
        << id << Frame("01 83 02") + Raw("12 34") << -1 << exc << 5 << 2 << "异常 02 非法数据地址";
    // The CRC stands after the extra bytes, so they belong to the frame: length 7 and nothing
    // trailing, unlike the row above with 5 and 2.
    QTest::newRow("exception, extra bytes inside")
        << id << Frame("01 83 02 12 34") << -1 << exc << 7 << 0 << "异常 02 非法数据地址";
    QTest::newRow("exception 01") << id << Frame("01 83 01") << -1 << exc << 5 << 0
                                  << "异常 01 非法功能";
    QTest::newRow("exception 03") << id << Frame("01 83 03") << -1 << exc << 5 << 0
                                  << "异常 03 非法数据值";
    QTest::newRow("exception 04 to a reset")
        << Frame(kCommReset) << Frame("05 86 04") << -1 << exc << 5 << 0 << "异常 04 从站设备故障";
    QTest::newRow("exception 0B") << id << Frame("01 83 0B") << -1 << exc << 5 << 0
                                  << "异常 0B 网关后的从站无应答";
    // The CRC is good but there is no room for an exception code, so the frame is a mismatch of
    // length and not an exception.
    QTest::newRow("exception too short")
        << id << Frame("01 83") << -1 << mis << 4 << 0 << "帧长度不符: 应为 5 字节, 收到 4 字节";

    // A read's byte count is twice the registers asked; the frame as long as it says.
    QTest::newRow("short byte count") << Frame(kReadBoth) << Frame("01 03 02 00 FD") << -1 << mis
                                      << 7 << 0 << "字节数不符: 应为 4, 收到 2";
    // The frame agrees with its own count, 5 + 4 = 9 bytes, but one register was asked and 2 bytes
    // are due. The text names the count, not the length.
    QTest::newRow("long byte count") << id << Frame("01 03 04 00 FD 01 2C") << -1 << mis << 9 << 0
                                     << "字节数不符: 应为 2, 收到 4";
    // The count of 4 is right for two registers, but only 2 bytes follow it: 7 where 5 + 4 = 9 are
    // due.
    QTest::newRow("one register short") << Frame(kReadBoth) << Frame("01 03 04 00 FD") << -1 << mis
                                        << 7 << 0 << "帧长度不符: 应为 9 字节, 收到 7 字节";
    QTest::newRow("a byte too many") << id << Frame("01 03 02 AB CD EF") << -1 << mis << 8 << 0
                                     << "帧长度不符: 应为 7 字节, 收到 8 字节";

    // A station-00 read-all is answered by station 00 or by the typed station.
    const QByteArray all = Frame(kReadAllB);
    QTest::newRow("read-all by 00")
        << all << Frame("00 03 04 0F 6E 0D 6B") << 5 << ok << 9 << 0 << "读取成功";
    QTest::newRow("read-all by typed")
        << all << Frame("05 03 04 0F 6E 0D 6B") << 5 << ok << 9 << 0 << "读取成功";
    QTest::newRow("read-all by another") << all << Frame("07 03 04 0F 6E 0D 6B") << 5 << mis << 9
                                         << 0 << "站地址不符: 应为 00 或 05, 收到 07";
    QTest::newRow("read-all, none typed") << all << Frame("05 03 04 0F 6E 0D 6B") << -1 << mis << 9
                                          << 0 << "站地址不符: 应为 00, 收到 05";
    // The typed station equals the request's own, so the text names 00 once and not "00 or 00".
    QTest::newRow("read-all, 00 typed") << all << Frame("05 03 04 0F 6E 0D 6B") << 0 << mis << 9
                                        << 0 << "站地址不符: 应为 00, 收到 05";

    // The frame at the start is the reply; what follows is trailing.
    QTest::newRow("stray bytes after")
        << id << Frame("01 03 02 AB CD") + Raw("00 FF 17") << -1 << ok << 7 << 3 << "读取成功";
    // The second reply is valid in itself but still counts as 7 trailing bytes; one check judges
    // one frame.
    QTest::newRow("two replies") << id << Frame("01 03 02 AB CD") + Frame("01 03 02 00 01") << -1
                                 << ok << 7 << 7 << "读取成功";
    QTest::newRow("mismatch, stray bytes after") << id << Frame("07 03 02 AB CD") + Raw("00") << -1
                                                 << mis << 7 << 1 << "站地址不符: 应为 01, 收到 07";

    // Writes are confirmed by the echo their function defines.
    const QByteArray speed = Frame(kWriteSpeed);
    QTest::newRow("06 echo") << speed << speed << -1 << ok << 8 << 0 << "写入成功";
    QTest::newRow("06 echo, stray byte")
        << speed << speed + Raw("00") << -1 << ok << 8 << 1 << "写入成功";
    QTest::newRow("06 echo, other value") << speed << Frame("01 06 00 1F 00 06") << -1 << mis << 8
                                          << 0 << "回显数值不符: 应为 0005, 收到 0006";
    QTest::newRow("06 echo, other register") << speed << Frame("01 06 00 20 00 05") << -1 << mis
                                             << 8 << 0 << "回显地址不符: 应为 001F, 收到 0020";
    QTest::newRow("06 echo, other station") << speed << Frame("02 06 00 1F 00 05") << -1 << mis << 8
                                            << 0 << "站地址不符: 应为 01, 收到 02";
    QTest::newRow("reset echo") << Frame(kCommReset) << Frame(kCommReset) << -1 << ok << 8 << 0
                                << "写入成功";
    const QByteArray both = Frame(kWriteBothB);
    QTest::newRow("10 echo") << both << Frame("01 10 02 58 00 02") << -1 << ok << 8 << 0
                             << "写入成功";
    QTest::newRow("10 echo, other count") << both << Frame("01 10 02 58 00 01") << -1 << mis << 8
                                          << 0 << "回显数量不符: 应为 2, 收到 1";
    QTest::newRow("10 echo, other register") << both << Frame("01 10 02 59 00 02") << -1 << mis << 8
                                             << 0 << "回显地址不符: 应为 0258, 收到 0259";
    // Station, function, register and count all match here. Only the length tells: the request
    // carries its data, 7 + 4 + 2 = 13 bytes, where the echo has 8.
    QTest::newRow("10 answered by its request")
        << both << both << -1 << mis << 13 << 0 << "帧长度不符: 应为 8 字节, 收到 13 字节";

    // No frame with a good CRC: nothing to log.
    QByteArray broken = Frame("01 03 02 AB CD");
    // Byte 6 is the last of the 7, the CRC's high byte. One flipped bit there leaves the data
    // intact and fails the check.
    broken[6] = char(broken[6] ^ 0x01);
    QTest::newRow("bad CRC") << id << broken << -1 << Verdict::BadCheck << 0 << 0 << "校验错误";
    QTest::newRow("bad CRC, stray bytes")
        << id << broken + Raw("00 00") << -1 << Verdict::BadCheck << 0 << 0 << "校验错误";
    QTest::newRow("noise") << id << Raw("FF FF FF FF FF FF FF") << -1 << Verdict::BadCheck << 0 << 0
                           << "校验错误";
    // The byte count 02 has arrived, so the full 5 + 2 = 7 is known.
    QTest::newRow("incomplete") << id << Raw("01 03 02 AB") << -1 << Verdict::Incomplete << 7 << 0
                                << "应答不完整: 收到 4 字节, 至少需 7 字节";
    // With the function still to come, the least is the 5 bytes of an exception.
    QTest::newRow("one byte") << id << Raw("01") << -1 << Verdict::Incomplete << 5 << 0
                              << "应答不完整: 收到 1 字节, 至少需 5 字节";
    // Same verdict and length as one byte, but a text of its own: silence is told apart from a
    // reply cut short.
    QTest::newRow("nothing") << id << QByteArray() << -1 << Verdict::Incomplete << 5 << 0
                             << "无应答";

    // A request the check does not know is answered by nothing.
    const auto unknown = Verdict::UnknownRequest;
    // A good answer to kReadId, so in the rows below that use it the verdict comes from the
    // request.
    const QByteArray reply = Frame("01 03 02 AB CD");
    QTest::newRow("request without CRC")
        << Raw(kReadId) << reply << -1 << unknown << 0 << 0 << "请求无法核对";
    QTest::newRow("request, bad CRC")
        << broken.left(6) + Raw("00 00") << reply << -1 << unknown << 0 << 0 << "请求无法核对";
    QTest::newRow("function 04") << Frame("01 04 00 21 00 01") << Frame("01 04 02 AB CD") << -1
                                 << unknown << 0 << 0 << "请求无法核对";
    QTest::newRow("read of 0") << Frame("01 03 00 21 00 00") << reply << -1 << unknown << 0 << 0
                               << "请求无法核对";
    // 7E is 126, one more than the 125 registers a Modbus read may ask for.
    QTest::newRow("read of 126") << Frame("01 03 00 21 00 7E") << reply << -1 << unknown << 0 << 0
                                 << "请求无法核对";
    // The CRC is good, but the byte count says 4 and only 2 data bytes follow.
    QTest::newRow("10, data short") << Frame("01 10 02 58 00 02 04 0F 6E") << reply << -1 << unknown
                                    << 0 << 0 << "请求无法核对";
    QTest::newRow("empty request")
        << QByteArray() << reply << -1 << unknown << 0 << 0 << "请求无法核对";
}

void TestReplyCheck::judges_replies() {
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, received);
    QFETCH(int, also);
    QFETCH(Verdict, verdict);

    const ReplyCheck check = CheckReply(Bytes(request), Bytes(received), Station(also));
    QCOMPARE(check.verdict, verdict);
    // The whole burst is counted here, trailing bytes included, whatever the verdict.
    QCOMPARE(check.received, std::size_t(received.size()));
    // QTEST compares with the current row's column of that name, which is why these columns are
    // not fetched above.
    QTEST(int(check.length), "length");
    QTEST(int(check.Trailing()), "trailing");
    QTEST(ReplyText(check), "text");
    QCOMPARE(check.Answers(), verdict == Verdict::Accepted);
    if (check.HasFrame()) {
        // What the check calls a frame is one the window logs: its CRC holds.
        QVERIFY(CheckCRC(Bytes(received), check.length));
    }
    // Registers come with an accepted reply alone.
    QCOMPARE(check.registers.has_value(), check.Answers());
}

void TestReplyCheck::accepted_replies_give_their_registers_data() {
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("received");
    QTest::addColumn<int>("start");
    QTest::addColumn<QList<int>>("values");
    QTest::newRow("read one") << Frame(kReadId) << Frame("01 03 02 AB CD") << 0x21
                              << QList<int>{0xABCD};
    // The added 01 comes after the CRC and must not reach the values. FFFB stays unsigned, 65531
    // and not -5.
    QTest::newRow("read two, trailing byte")
        << Frame(kReadBoth) << Frame("01 03 04 00 FD FF FB").append('\x01') << 0x28
        << QList<int>{0x00FD, 0xFFFB};
    QTest::newRow("station 00 answered by 7")
        << Frame(kReadAllB) << Frame("07 03 04 0F 6E 0D 6B") << 0x258 << QList<int>{3950, 3435};
    // A write's echo confirms the registers its request wrote.
    QTest::newRow("06 echo") << Frame(kWriteSpeed) << Frame(kWriteSpeed) << 0x1F << QList<int>{5};
    QTest::newRow("10 echo") << Frame(kWriteBothB) << Frame("01 10 02 58 00 02") << 0x258
                             << QList<int>{3950, 3435};
}

void TestReplyCheck::accepted_replies_give_their_registers() {
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, received);
    QFETCH(int, start);
    QFETCH(QList<int>, values);
    // Station 7 is accepted for every row, but only the station-00 request is answered by it; the
    // others are answered by the station they asked.
    const ReplyCheck check = CheckReply(Bytes(request), Bytes(received), 7);
    QVERIFY(check.Answers());
    // Ends the test on a failure, before the registers are dereferenced below.
    QVERIFY(check.registers);
    QCOMPARE(int(check.registers->start), start);
    QList<int> got;
    for (const quint16 value : check.registers->values)
        got << value;
    QCOMPARE(got, values);
}

void TestReplyCheck::expected_reply_size_data() {
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<int>("size"); // 0: nothing answers it

    QTest::newRow("read 1") << Frame(kReadId) << 7;
    QTest::newRow("read 2") << Frame(kReadBoth) << 9;
    // The largest read: 125 registers make 250 data bytes, and 5 + 250 = 255.
    QTest::newRow("read 125") << Frame("01 03 00 00 00 7D") << 255;
    QTest::newRow("06") << Frame(kWriteSpeed) << 8;
    QTest::newRow("10") << Frame(kWriteBothB) << 8;
    QTest::newRow("read 0") << Frame("01 03 00 00 00 00") << 0;
    QTest::newRow("read 126") << Frame("01 03 00 00 00 7E") << 0;
    // The CRC is good over all 7 bytes before it, so it is the length, 9 where a read request has
    // 8, that rules it out.
    QTest::newRow("read, a byte more") << Frame("01 03 00 21 00 01 00") << 0;
    QTest::newRow("no CRC") << Raw(kReadId) << 0;
    // One register would take 2 data bytes, but the byte count and the data both have 4.
    QTest::newRow("10, count and data disagree") << Frame("01 10 02 58 00 01 04 0F 6E 0D 6B") << 0;
    QTest::newRow("function 05") << Frame("01 05 00 01 FF 00") << 0;
}

void TestReplyCheck::expected_reply_size() {
    QFETCH(QByteArray, request);
    QFETCH(int, size);
    // A request that nothing answers gives no size, which value_or turns into the table's 0.
    QCOMPARE(int(ExpectedReplySize(Bytes(request)).value_or(0)), size);
}

void TestReplyCheck::needed_length_on_every_prefix_data() {
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("reply");

    QTest::newRow("read 1") << Frame(kReadId) << Frame("01 03 02 AB CD");
    QTest::newRow("read 2") << Frame(kReadBoth) << Frame("01 03 04 00 FD 01 2C");
    // One register was asked, yet the reply's own count sets the length: 9 bytes are waited for.
    // Whether that count fits the request is left to CheckReply, which calls this frame a
    // mismatch.
    QTest::newRow("read, long count") << Frame(kReadId) << Frame("01 03 04 00 FD 01 2C");
    // The station does not affect the length either, so a foreign frame is collected whole and can
    // then be named in the verdict.
    QTest::newRow("read, other station") << Frame(kReadId) << Frame("07 03 02 AB CD");
    QTest::newRow("read exception") << Frame(kReadBoth) << Frame("01 83 02");
    QTest::newRow("06 echo") << Frame(kWriteSpeed) << Frame(kWriteSpeed);
    QTest::newRow("06 exception") << Frame(kCommReset) << Frame("05 86 04");
    QTest::newRow("10 echo") << Frame(kWriteBothB) << Frame("01 10 02 58 00 02");
    // 90 is function 10 with the top bit set, and the frame ends after 5 bytes, not the echo's 8.
    QTest::newRow("10 exception") << Frame(kWriteBothB) << Frame("01 90 03");
}

void TestReplyCheck::needed_length_on_every_prefix() {
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, reply);
    const ByteArray req = Bytes(request);
    const std::size_t n = std::size_t(reply.size());

    // Starts at 0, so a request with nothing received yet is covered too. As the needed length
    // always exceeds k, a reader that waits for it makes progress and never waits past the reply's
    // end.
    for (std::size_t k = 0; k < n; ++k) {
        const ReplyNeed need = NeededReplyLength(req, Bytes(reply.left(qsizetype(k))));
        QCOMPARE(need.status, ReplyNeed::NeedMore);
        // Never asks for more than the reply has, nor for what already arrived.
        QVERIFY2(need.length > k && need.length <= n, qPrintable(QString::number(k)));
    }
    // Complete as soon as the last byte is in, and stray bytes after it change nothing.
    for (const QByteArray& more : {QByteArray(), Raw("00"), Raw("01 03 02")}) {
        const ReplyNeed need = NeededReplyLength(req, Bytes(reply + more));
        QCOMPARE(need.status, ReplyNeed::Complete);
        QCOMPARE(need.length, n);
    }
}

void TestReplyCheck::needed_length_refuses_what_cannot_be_a_reply() {
    const ByteArray id = Bytes(Frame(kReadId));
    // In turn: three functions that neither answer the read nor are its exception, then byte
    // counts of 0, of an odd 3, and of FC. FC is even, but 5 + 252 = 257 bytes pass the 256 of a
    // Modbus RTU frame.
    for (const char* start :
         {"01 04", "01 06 00", "01 84 02", "01 03 00", "01 03 03", "01 03 FC"}) {
        const ReplyNeed need = NeededReplyLength(id, Bytes(Raw(start)));
        QVERIFY2(need.status == ReplyNeed::NotAReply, start);
    }
    // The largest read reply still fits a frame; a request nothing answers has no reply.
    QCOMPARE(NeededReplyLength(id, Bytes(Raw("01 03 FA"))).length, std::size_t(255));
    // The reply is good; the missing CRC on the request alone makes it no reply.
    QCOMPARE(NeededReplyLength(Bytes(Raw(kReadId)), Bytes(Frame("01 03 02 AB CD"))).status,
             ReplyNeed::NotAReply);
}

void TestReplyCheck::names_exception_codes() {
    QCOMPARE(ExceptionName(0x01), QString("非法功能"));
    QCOMPARE(ExceptionName(0x04), QString("从站设备故障"));
    // A code without a name gives an empty string, not a placeholder.
    QVERIFY(ExceptionName(0x00).isEmpty());
    QVERIFY(ExceptionName(0x05).isEmpty());
    // Without a name the text ends after the code, with no space left behind.
    QCOMPARE(ExceptionText(0xFF), QString("异常 FF"));
}

// No application object is created: these tests call plain functions and need no event loop.
QTEST_APPLESS_MAIN(TestReplyCheck)
#include "tst_replycheck.moc"
