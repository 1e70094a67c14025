// SPDX-License-Identifier: GPL-3.0-or-later
#include "../support/codec.h"
#include "codec/codec.h"

#include <QRandomGenerator>
#include <QTest>

namespace {

// Each value is cut to its low eight bits, so one outside 0 to 255 changes without a warning:
// 0x100 would become 00.
ByteArray Bytes(std::initializer_list<int> values) {
    ByteArray bytes;
    for (int v : values) {
        bytes.push_back(static_cast<std::uint8_t>(v));
    }
    return bytes;
}

// Parses with the default delimiter. value() throws when the text is rejected, so a mistyped frame
// fails loudly instead of reaching a check as no bytes.
ByteArray Hex(const char* text) {
    return GetByteArrForHexString(text).value();
}

} // namespace

// Lets the data tables hold ByteArray columns and QFETCH take them out again; it has to stand at
// global scope.
Q_DECLARE_METATYPE(ByteArray)

class TestCodec : public QObject {
    Q_OBJECT

private slots:
    void crcCheckValue();
    // Qt Test pairs slots by name: the one ending in _data fills a table, then its partner runs
    // once for each row. Renaming one of a pair means renaming both.
    void realFrames_data();
    void realFrames();
    void tooShortOrCountBeyondData();
    void tableMatchesBitwiseOnRandomData();
    void hexDump_data();
    void hexDump();
    void parseAccepted_data();
    void parseAccepted();
    void parseRejected_data();
    void parseRejected();
};

// The published check value of CRC-16/MODBUS is 0x4B37 for these nine characters. Holding both
// implementations to it catches a mistake they share, which comparing them with each other cannot.
void TestCodec::crcCheckValue() {
    const std::string check = "123456789";
    const ByteArray data(check.begin(), check.end());
    for (const CrcBytes crc : {GetCRC(data, data.size()), GetCRCBitwise(data, data.size())}) {
        QCOMPARE(crc.crcL, 0x37);
        QCOMPARE(crc.crcH, 0x4B);
    }
}

// Frames as they travel, CRC low byte first; the station 11 frames are the worked
// examples that the Modbus standard itself gives.
void TestCodec::realFrames_data() {
    QTest::addColumn<QString>("frame");
    QTest::newRow("read 1 register") << "01 03 00 00 00 01 84 0A";
    QTest::newRow("read 2 registers") << "01 03 00 00 00 02 C4 0B";
    QTest::newRow("read 10 registers") << "01 03 00 00 00 0A C5 CD";
    QTest::newRow("read reply") << "01 03 02 00 0A 38 43";
    QTest::newRow("standard read request") << "11 03 00 6B 00 03 76 87";
    QTest::newRow("standard read reply") << "11 03 06 AE 41 56 52 43 40 49 AD";
    QTest::newRow("write single") << "01 06 00 01 00 03 98 0B";
    QTest::newRow("standard write single") << "11 06 00 01 00 03 9A 9B";
    QTest::newRow("write multiple") << "01 10 00 01 00 02 04 00 0A 01 02 92 30";
    QTest::newRow("standard write multiple reply") << "11 10 00 01 00 02 12 98";
}

void TestCodec::realFrames() {
    QFETCH(QString, frame);
    const ByteArray bytes = Hex(frame.toLatin1().constData());
    const std::size_t n = bytes.size();

    // n is unsigned, so a row of fewer than two bytes would wrap n - 2 to a huge count.
    const CrcBytes crc = GetCRC(bytes, n - 2);
    QCOMPARE(crc.crcL, bytes[n - 2]);
    QCOMPARE(crc.crcH, bytes[n - 1]);
    QVERIFY(CheckCRC(bytes, n));

    // Trailing bytes beyond count are not part of the frame.
    ByteArray longer = bytes;
    longer.push_back(0x55);
    QVERIFY(CheckCRC(longer, n));
    // Counting the extra byte moves the CRC position on by one: in the first row 84 becomes data
    // and 0A 55 is taken as the CRC.
    QVERIFY(!CheckCRC(longer, longer.size()));

    ByteArray swapped = bytes;
    std::swap(swapped[n - 2], swapped[n - 1]);
    // Swapping two equal CRC bytes changes nothing and the frame would still pass, so the expected
    // result is worked out from the bytes.
    QCOMPARE(CheckCRC(swapped, n), bytes[n - 2] == bytes[n - 1]);

    ByteArray corrupted = bytes;
    // Flips one bit of the function code, 03 to 02 for instance; a CRC detects every single-bit
    // error.
    corrupted[1] ^= 0x01;
    QVERIFY(!CheckCRC(corrupted, n));
}

void TestCodec::tooShortOrCountBeyondData() {
    // The CRC of no bytes is FF FF, so these two bytes would pass without the
    // length rule; one data byte and its CRC is the shortest frame that passes.
    QVERIFY(!CheckCRC(Bytes({}), 0));
    QVERIFY(!CheckCRC(Bytes({0xFF, 0xFF}), 2));
    QVERIFY(!CheckCRC(Bytes({0xFF, 0xFF}), 1));
    QVERIFY(CheckCRC(Bytes({0x01, 0x7E, 0x80}), 3));
    const ByteArray frame = Hex("01 03 00 00 00 01 84 0A");
    QVERIFY(!CheckCRC(frame, 2));
    QVERIFY(!CheckCRC(frame, frame.size() + 1));
    // The largest count shows up a bounds test that adds to count and wraps round to a small
    // number.
    QVERIFY(!CheckCRC(frame, SIZE_MAX));

    const CrcBytes all = GetCRC(frame, frame.size());
    // Unlike CheckCRC, which refuses a count beyond the data, GetCRC stops at the last byte.
    const CrcBytes clamped = GetCRC(frame, SIZE_MAX);
    QCOMPARE(clamped.crcL, all.crcL);
    QCOMPARE(clamped.crcH, all.crcH);
    const CrcBytes none = GetCRC(ByteArray{}, 10);
    QCOMPARE(none.crcL, 0xFF);
    QCOMPARE(none.crcH, 0xFF);
}

void TestCodec::tableMatchesBitwiseOnRandomData() {
    // The fixed seed gives the same buffers on each run, so a failure can be repeated.
    QRandomGenerator rng(830);
    for (int round = 0; round < 2000; ++round) {
        ByteArray data(rng.bounded(300));
        for (auto& b : data) {
            b = static_cast<std::uint8_t>(rng.bounded(256));
        }
        // bounded() leaves out its upper limit, hence the + 1: five bytes give a count from 0 to
        // 5. Counts below the size also check that both versions stop at count.
        const std::size_t count = data.empty() ? 0 : rng.bounded(static_cast<int>(data.size()) + 1);
        const CrcBytes table = GetCRC(data, count);
        const CrcBytes bitwise = GetCRCBitwise(data, count);
        QCOMPARE(table.crcL, bitwise.crcL);
        QCOMPARE(table.crcH, bitwise.crcH);
    }
}

void TestCodec::hexDump_data() {
    QTest::addColumn<ByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("leading zero, upper case") << Bytes({0x0A, 0xFF}) << "0A FF";
    QTest::newRow("empty") << ByteArray{} << "";
    QTest::newRow("zero") << Bytes({0x00}) << "00";
    QTest::newRow("frame") << Bytes({0x01, 0x03, 0x02, 0x00, 0xDC, 0xB9, 0xDD})
                           << "01 03 02 00 DC B9 DD";
}

void TestCodec::hexDump() {
    QFETCH(ByteArray, bytes);
    QFETCH(QString, text);
    QCOMPARE(QString::fromStdString(GetHEXString(bytes)), text);
}

void TestCodec::parseAccepted_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<char>("delimiter");
    QTest::addColumn<ByteArray>("bytes");
    QTest::newRow("leading space, lower case")
        << " 03 00 dc 00 01" << ' ' << Bytes({0x03, 0x00, 0xDC, 0x00, 0x01});
    QTest::newRow("command") << "00 03 02 58 00 02" << ' ' << Bytes({0, 3, 2, 0x58, 0, 2});
    QTest::newRow("spaces both ends") << "  1 a Ff  " << ' ' << Bytes({0x01, 0x0A, 0xFF});
    QTest::newRow("single token") << "7" << ' ' << Bytes({0x07});
    // Outer spaces are dropped even when the delimiter is a comma.
    QTest::newRow("other delimiter") << " 01,fe " << ',' << Bytes({0x01, 0xFE});

    // Every byte survives dump and parse.
    ByteArray all(256);
    for (int i = 0; i < 256; ++i) {
        all[i] = static_cast<std::uint8_t>(i);
    }
    QTest::newRow("all bytes round trip")
        << QString::fromStdString(GetHEXString(all)) << ' ' << all;
}

void TestCodec::parseAccepted() {
    QFETCH(QString, text);
    QFETCH(char, delimiter);
    QFETCH(ByteArray, bytes);
    const auto parsed = GetByteArrForHexString(text.toStdString(), delimiter);
    // A failed QVERIFY leaves the function, so the dereference below is reached only with a value.
    QVERIFY(parsed.has_value());
    QCOMPARE(*parsed, bytes);
}

void TestCodec::parseRejected_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << "";
    QTest::newRow("only spaces") << "   ";
    QTest::newRow("double space") << "01  02";
    QTest::newRow("not hex") << "01 0G";
    QTest::newRow("above FF") << "100";
    // The value would fit in a byte, so this row pins the limit of two digits rather than the
    // limit of FF.
    QTest::newRow("three digits") << "001";
    QTest::newRow("prefix") << "0x1";
    QTest::newRow("sign") << "01 -1";
    // Two characters long, so a length limit alone would let it through; number parsers such as
    // strtoul accept the sign.
    QTest::newRow("plus") << "+1";
    QTest::newRow("tab") << "01\t02";
    QTest::newRow("other delimiter") << "01,02";
    // Full-width digits count as digits in Unicode, but only the ASCII ones may be parsed.
    QTest::newRow("non-ASCII") << QString::fromUtf8("01 ０２");
}

void TestCodec::parseRejected() {
    QFETCH(QString, text);
    QVERIFY(!GetByteArrForHexString(text.toStdString()).has_value());
}

// Creates no application object, as none of these tests needs an event loop.
QTEST_APPLESS_MAIN(TestCodec)
#include "tst_codec.moc"
