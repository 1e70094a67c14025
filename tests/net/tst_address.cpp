// SPDX-License-Identifier: GPL-3.0-or-later
// Network ports as the user names them: the three forms read and named back,
// and each bad form refused with the reason, never taken for another address.
#include "i18n/language.h"
#include "net/address.h"

#include <QTest>

// Lets a net::Kind travel in a QVariant, which is how the kind column passes from reads_data() to
// QFETCH in reads(). The macro has to stand at global scope, outside any namespace.
Q_DECLARE_METATYPE(net::Kind)

class TestAddress : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this after every data row, also when a failed check has left the test function
    // early, so the language refuses() installs does not carry over into the next row.
    void cleanup() { i18n::RemoveLanguage(); }
    void reads_data();
    void reads();
    void refuses_data();
    void refuses();
    void toldAsNetworkName_data();
    void toldAsNetworkName();
};

// The name column holds the normalised spelling, which need not equal the text typed.
void TestAddress::reads_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<net::Kind>("kind");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("name");
    QTest::newRow("raw tcp") << "tcp://10.0.0.5:4001" << net::Kind::RtuOverTcp << "10.0.0.5" << 4001
                             << "tcp://10.0.0.5:4001";
    QTest::newRow("rfc 2217") << "rfc2217://cabinet-3.plant:2217" << net::Kind::Rfc2217
                              << "cabinet-3.plant" << 2217 << "rfc2217://cabinet-3.plant:2217";
    QTest::newRow("modbus tcp") << "modbus-tcp://gw:502" << net::Kind::ModbusTcp << "gw" << 502
                                << "modbus-tcp://gw:502";
    // Outer spaces are dropped and scheme and host come back in lower case, so this row's name
    // differs from its text. Port 1 is the lowest accepted.
    QTest::newRow("any case, spaces around")
        << "  TCP://Device-Server.local:1  " << net::Kind::RtuOverTcp << "device-server.local" << 1
        << "tcp://device-server.local:1";
    // The brackets belong to the notation only: host is the bare ::1, and the name puts them back.
    // 65535 is the highest port.
    QTest::newRow("ipv6 in brackets") << "rfc2217://[::1]:65535" << net::Kind::Rfc2217 << "::1"
                                      << 65535 << "rfc2217://[::1]:65535";
    QTest::newRow("ipv6, full") << "modbus-tcp://[fe80::1:2]:502" << net::Kind::ModbusTcp
                                << "fe80::1:2" << 502 << "modbus-tcp://[fe80::1:2]:502";
}

void TestAddress::reads() {
    QFETCH(QString, text);
    QFETCH(net::Kind, kind);
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(QString, name);
    QString error;
    const std::optional<net::Address> address = net::ParseAddress(text, &error);
    // Returns from the test on failure, so the dereferences below only happen with a value
    // present.
    QVERIFY2(address, qPrintable(error));
    QCOMPARE(address->kind, kind);
    QCOMPARE(address->host, host);
    // QCOMPARE wants one type on both sides, and the column is an int.
    QCOMPARE(int(address->port), port);
    QCOMPARE(net::AddressName(*address), name);
    // The name reads back as the same address.
    QCOMPARE(net::ParseAddress(name), address);
}

// Each says is a fragment to be found within the message, not the whole of it. Where the bad part
// is quoted there, the row checks that it appears exactly as typed.
void TestAddress::refuses_data() {
    QTest::addColumn<QString>("text");
    // What the English text must say, so that the user sees what to mend.
    QTest::addColumn<QString>("says");
    QTest::newRow("no scheme") << "10.0.0.5:4001"
                               << "is not a network port";
    QTest::newRow("unknown scheme") << "udp://10.0.0.5:4001"
                                    << "unknown kind of network port \"udp\"";
    QTest::newRow("scheme only") << "tcp://"
                                 << "no host";
    QTest::newRow("no host") << "tcp://:4001"
                             << "no host";
    QTest::newRow("no port") << "tcp://10.0.0.5"
                             << "no port number";
    // A colon with nothing after it is a bad port, quoted as empty; without the colon, as in the
    // row above, the port counts as missing.
    QTest::newRow("empty port") << "tcp://10.0.0.5:"
                                << "port number must be 1 to 65535, not \"\"";
    QTest::newRow("port 0") << "tcp://10.0.0.5:0"
                            << "not \"0\"";
    // One past the top of the range; narrowed to 16 bits unchecked, it would become port 0.
    QTest::newRow("port too big") << "rfc2217://h:65536"
                                  << "not \"65536\"";
    // QString's own number conversion accepts a leading plus sign, so a successful conversion
    // alone is not enough to pass this row.
    QTest::newRow("port signed") << "tcp://h:+502"
                                 << "not \"+502\"";
    QTest::newRow("port with a path") << "tcp://h:502/x"
                                      << "not \"502/x\"";
    QTest::newRow("port with a space") << "tcp://h: 502"
                                       << "not \" 502\"";
    QTest::newRow("space in host") << "tcp://my host:502"
                                   << "host name \"my host\"";
    QTest::newRow("user in host") << "tcp://me@h:502"
                                  << "host name \"me@h\"";
    // Without brackets, ::1:502 is itself a valid IPv6 address, so the last group cannot be told
    // from a port.
    QTest::newRow("ipv6 without brackets") << "tcp://::1:502"
                                           << "in brackets";
    QTest::newRow("ipv6 bracket open") << "tcp://[::1:502"
                                       << "lacks \"]\"";
    QTest::newRow("ipv6 no port") << "tcp://[::1]"
                                  << "no port number";
    QTest::newRow("after bracket") << "tcp://[::1]502"
                                   << "after \"]\"";
    QTest::newRow("not ipv6 in brackets") << "tcp://[host]:502"
                                          << "\"host\" is not an IPv6 address";
}

void TestAddress::refuses() {
    QFETCH(QString, text);
    QFETCH(QString, says);
    // The fragments in says are English, so the language is set before the first parse.
    i18n::InstallLanguage(i18n::Language::English);
    QString error;
    QVERIFY(!net::ParseAddress(text, &error));
    QVERIFY2(error.contains(says), qPrintable(error));
    // In the window's language too, with a text of its own.
    i18n::InstallLanguage(i18n::Language::Chinese);
    QString chinese;
    QVERIFY(!net::ParseAddress(text, &chinese));
    QVERIFY(!chinese.isEmpty());
    // An untranslated message would come back in English and equal the first, which fails here.
    QVERIFY(chinese != error);
}

void TestAddress::toldAsNetworkName_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("network");
    QTest::newRow("tcp") << "tcp://h:1" << true;
    // The question is only whether the text has the form of a network name; refuses_data() shows
    // ParseAddress turning down this same scheme.
    QTest::newRow("unknown scheme, still meant as one") << "udp://h:1" << true;
    QTest::newRow("a com port") << "COM3" << false;
    QTest::newRow("a device path") << "/dev/ttyUSB0" << false;
    // Containing :// is not enough: what precedes it here is a file path, not a scheme.
    QTest::newRow("a path with ://") << "/tmp/a://b" << false;
    QTest::newRow("a number") << "3" << false;
}

void TestAddress::toldAsNetworkName() {
    QFETCH(QString, text);
    QFETCH(bool, network);
    QCOMPARE(net::IsNetworkName(text), network);
}

QTEST_GUILESS_MAIN(TestAddress)
#include "tst_address.moc"
