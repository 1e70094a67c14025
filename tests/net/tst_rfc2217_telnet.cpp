// SPDX-License-Identifier: GPL-3.0-or-later
// Telnet as RFC 2217 speaks it, without a socket: the server's stream split
// into data and commands however the network cuts it, and 0xFF doubled on the
// way out, in data and in a command's value alike.
#include "net/rfc2217telnet.h"

#include <QTest>

using namespace net::telnet;

namespace {

QByteArray Bytes(std::initializer_list<int> values) {
    QByteArray out;
    for (const int v : values)
        out.append(static_cast<char>(v));
    return out;
}

// The commands as one line each: "DO 44", "SB 44: 65 00 00 96 00".
QStringList Told(const std::vector<Command>& commands) {
    QStringList lines;
    for (const Command& c : commands) {
        if (c.kind == Command::Kind::Negotiation) {
            const char* verb = c.verb == kDo     ? "DO"
                               : c.verb == kDont ? "DONT"
                               : c.verb == kWill ? "WILL"
                                                 : "WONT";
            lines << QStringLiteral("%1 %2").arg(QLatin1String(verb)).arg(c.option);
        } else {
            QString line = QStringLiteral("SB %1:").arg(c.option);
            for (const std::uint8_t b : c.payload)
                line += QStringLiteral(" %1").arg(b, 2, 16, QLatin1Char('0')).toUpper();
            lines << line;
        }
    }
    return lines;
}

} // namespace

class TestTelnet : public QObject {
    Q_OBJECT

private slots:
    void decodes_data();
    void decodes();
    void escapes_data();
    void escapes();
};

void TestTelnet::decodes_data() {
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QStringList>("commands");
    QTest::newRow("plain data") << Bytes({0x01, 0x03, 0x02, 0x3A, 0x7C})
                                << Bytes({0x01, 0x03, 0x02, 0x3A, 0x7C}) << QStringList{};
    QTest::newRow("doubled 0xFF is one data byte")
        << Bytes({0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0x02}) << Bytes({0x01, 0xFF, 0xFF, 0x02})
        << QStringList{};
    QTest::newRow("negotiations between data")
        << Bytes({0x01, kIac, kDo, 44, 0x02, kIac, kWill, 0, kIac, kWont, 1}) << Bytes({0x01, 0x02})
        << QStringList{"DO 44", "WILL 0", "WONT 1"};
    // SET-BAUDRATE's answer for 65535 bit/s: its value holds two 0xFF, doubled.
    QTest::newRow("subnegotiation, escaped value")
        << Bytes({kIac, kSb, 44, 101, 0, 0, kIac, kIac, kIac, kIac, kIac, kSe, 0x07})
        << Bytes({0x07}) << QStringList{"SB 44: 65 00 00 FF FF"};
    QTest::newRow("commands of no concern dropped")
        << Bytes({0x01, kIac, 241, 0x02, kIac, 249, kIac, kSe, 0x03}) << Bytes({0x01, 0x02, 0x03})
        << QStringList{};
    QTest::newRow("subnegotiation ended by another command")
        << Bytes({kIac, kSb, 44, 107, 0x30, kIac, kDo, 3, 0x05}) << Bytes({0x05})
        << QStringList{"SB 44: 6B 30", "DO 3"};
}

// The same whole stream, and cut before every byte: a command split across
// two reads of the socket is still one command, and no byte is lost or taken twice.
void TestTelnet::decodes() {
    QFETCH(QByteArray, stream);
    QFETCH(QByteArray, data);
    QFETCH(QStringList, commands);
    for (int cut = 0; cut <= stream.size(); ++cut) {
        Decoder decoder;
        QByteArray got;
        std::vector<Command> told;
        decoder.Feed(stream.left(cut), got, told);
        decoder.Feed(stream.mid(cut), got, told);
        QCOMPARE(got, data);
        QCOMPARE(Told(told), commands);
    }
    Decoder byByte;
    QByteArray got;
    std::vector<Command> told;
    for (const char c : stream)
        byByte.Feed(QByteArray(1, c), got, told);
    QCOMPARE(got, data);
    QCOMPARE(Told(told), commands);
}

void TestTelnet::escapes_data() {
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("data without 0xFF")
        << Escape({0x01, 0x03, 0x00, 0x28}) << Bytes({0x01, 0x03, 0x00, 0x28});
    QTest::newRow("data with 0xFF")
        << Escape({0xFF, 0x06, 0xFF, 0xFF}) << Bytes({0xFF, 0xFF, 0x06, 0xFF, 0xFF, 0xFF, 0xFF});
    QTest::newRow("baud rate 38400")
        << ComPortCommand(kSetBaudRate, {0x00, 0x00, 0x96, 0x00})
        << Bytes({kIac, kSb, 44, 1, 0x00, 0x00, 0x96, 0x00, kIac, kSe});
    QTest::newRow("a value with 0xFF")
        << ComPortCommand(kSetBaudRate, {0x00, 0x00, 0xFF, 0xFF})
        << Bytes({kIac, kSb, 44, 1, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, kIac, kSe});
    QTest::newRow("negotiation") << Negotiation(kWill, kOptionComPort) << Bytes({kIac, kWill, 44});
}

void TestTelnet::escapes() {
    QFETCH(QByteArray, sent);
    QFETCH(QByteArray, expected);
    QCOMPARE(sent.toHex(' '), expected.toHex(' '));
}

QTEST_GUILESS_MAIN(TestTelnet)
#include "tst_rfc2217_telnet.moc"
