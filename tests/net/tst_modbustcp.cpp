// SPDX-License-Identifier: GPL-3.0-or-later
// Modbus TCP under a link, against a scripted gateway on loopback: each test
// says what the gateway writes back for a request, byte for byte, and checks
// what the link makes of it. The requests go on the wire as MBAP frames, the
// replies are matched by transaction id (another transaction's is thrown away
// and counted), and a gateway's 0A and 0B are told in words. Nothing waits on
// a timer but the one test of no reply.
#include "../support/frames.h"
#include "i18n/language.h"
#include "link/link.h"
#include "master/master.h"
#include "net/address.h"
#include "net/modbustcp.h"
#include "protocol/registers.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <functional>
#include <memory>

namespace {

constexpr master::LineSetting k9600{9600, master::Parity::None, 1};
constexpr std::uint8_t kStation = 5;
constexpr std::uint16_t kValue = 3950;
constexpr std::uint16_t kOtherValue = 1111;
constexpr int kMbapSize = 7;
// For replies that are not coming; every other reply is on its way at once.
constexpr int kResponseTimeoutMs = 300;
constexpr int kWaitMs = 10000;

// An MBAP frame: transaction, protocol, the length of what follows, unit, PDU.
QByteArray Mbap(std::uint16_t transaction, std::uint8_t unit, const QByteArray& pdu,
                std::uint16_t protocol = 0) {
    QByteArray adu;
    for (const std::uint16_t word :
         {transaction, protocol, static_cast<std::uint16_t>(1 + pdu.size())}) {
        adu.append(static_cast<char>(word >> 8));
        adu.append(static_cast<char>(word & 0xFF));
    }
    adu.append(static_cast<char>(unit));
    return adu + pdu;
}

QByteArray ReadPdu(std::uint16_t value) {
    return QByteArray("\x03\x02", 2) + static_cast<char>(value >> 8) + static_cast<char>(value);
}

QByteArray ExceptionPdu(std::uint8_t code) {
    return QByteArray("\x83", 1) + static_cast<char>(code);
}

std::uint16_t WordAt(const QByteArray& bytes, int at) {
    return static_cast<std::uint16_t>(static_cast<std::uint8_t>(bytes[at]) << 8 |
                                      static_cast<std::uint8_t>(bytes[at + 1]));
}

// A gateway that hands each request whole to its script; the script answers
// with the writes to make (each sent as it is) or closes the connection.
class ScriptedGateway : public QObject {
public:
    struct Answer {
        QList<QByteArray> writes;
        bool close = false;
    };
    // The request's MBAP frame, the transaction id in it.
    using Script = std::function<Answer(const QByteArray& request, std::uint16_t transaction)>;

    ScriptedGateway() {
        server_.listen(QHostAddress::LocalHost, 0);
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = server_.nextPendingConnection()) {
                ++connections;
                connect(s, &QTcpSocket::readyRead, this, [this, s] { OnRequest(s); });
            }
        });
    }
    QString Url() const {
        return QStringLiteral("modbus-tcp://127.0.0.1:%1").arg(server_.serverPort());
    }

    Script script;
    QList<QByteArray> requests;
    int connections = 0;

private:
    void OnRequest(QTcpSocket* s) {
        pending_ += s->readAll();
        while (pending_.size() >= kMbapSize) {
            const int size = kMbapSize - 1 + WordAt(pending_, 4);
            if (pending_.size() < size)
                return;
            const QByteArray request = pending_.left(size);
            pending_.remove(0, size);
            requests << request;
            const Answer answer = script ? script(request, WordAt(request, 0)) : Answer{};
            for (const QByteArray& write : answer.writes) {
                s->write(write);
                s->flush();
                s->waitForBytesWritten(kWaitMs);
            }
            if (answer.close)
                s->disconnectFromHost();
        }
    }

    QTcpServer server_;
    QByteArray pending_;
};

std::unique_ptr<net::ModbusTcpTransport> TransportTo(const QString& url) {
    const std::optional<net::Address> address = net::ParseAddress(url);
    return address ? std::make_unique<net::ModbusTcpTransport>(*address) : nullptr;
}

// Bytes a link's traffic reported thrown away.
struct Discards {
    explicit Discards(links::Link& link) {
        QObject::connect(&link, &links::Link::traffic, [this](const links::Traffic& entry) {
            if (entry.kind == links::Traffic::Kind::Discarded)
                bytes += static_cast<int>(entry.count);
        });
    }
    int bytes = 0;
};

} // namespace

Q_DECLARE_METATYPE(ScriptedGateway::Script)

class TestModbusTcp : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        // The gateway's texts as qtm830ctl shows them.
        i18n::InstallLanguage(i18n::Language::English);
    }

    // The RTU frame the master builds goes out as one MBAP frame: a transaction
    // id of its own, protocol 0, the length of the unit id and PDU, the station
    // as the unit id, and the PDU without the CRC.
    void requestOnTheWire_data() {
        QTest::addColumn<QByteArray>("rtu");
        const auto rtu = [](const ByteArray& frame) {
            const ByteArray withCrc = WithCrc(frame);
            return QByteArray(reinterpret_cast<const char*>(withCrc.data()),
                              static_cast<qsizetype>(withCrc.size()));
        };
        QTest::newRow("read at station 5") << rtu({5, 0x03, 0x00, 0x21, 0x00, 0x01});
        QTest::newRow("write at station 247") << rtu({247, 0x06, 0x02, 0x58, 0x0F, 0x6E});
        QTest::newRow("station 0 as unit 0") << rtu({0, 0x03, 0x00, 0x1E, 0x00, 0x01});
    }
    void requestOnTheWire() {
        QFETCH(QByteArray, rtu);
        ScriptedGateway gateway;
        links::Link link(links::Framing::Length);
        link.Master().SetResponseTimeoutMs(kResponseTimeoutMs);
        QCOMPARE(link.Open(TransportTo(gateway.Url()), k9600), serial::PortStatus::Ok);
        const ByteArray frame(rtu.begin(), rtu.end());
        link.Ask(links::Link::Asked(frame, 0));
        link.Ask(links::Link::Asked(frame, 0));
        QCOMPARE(gateway.requests.size(), 2);
        const QByteArray pdu = rtu.mid(1, rtu.size() - 3);
        const std::uint16_t first = WordAt(gateway.requests[0], 0);
        QCOMPARE(gateway.requests[0], Mbap(first, static_cast<std::uint8_t>(rtu[0]), pdu));
        // Each try its own transaction.
        QCOMPARE(gateway.requests[1], Mbap(first + 1, static_cast<std::uint8_t>(rtu[0]), pdu));
    }

    // What the gateway sends back and what the link makes of it.
    void replies_data() {
        using Answer = ScriptedGateway::Answer;
        QTest::addColumn<ScriptedGateway::Script>("script");
        QTest::addColumn<bool>("answered");
        QTest::addColumn<int>("discarded"); // bytes the link reported thrown away
        QTest::addColumn<QString>("why");   // of an unanswered request; empty: any

        const auto own = [](std::uint16_t t, std::uint16_t value = kValue) {
            return Mbap(t, kStation, ReadPdu(value));
        };
        const int frame = own(0).size();
        QTest::newRow("whole") << ScriptedGateway::Script([&](const QByteArray&, std::uint16_t t) {
            return Answer{{own(t)}};
        }) << true << 0 << QString();
        QTest::newRow("split within the header")
            << ScriptedGateway::Script([=](const QByteArray&, std::uint16_t t) {
                   return Answer{{own(t).left(3), own(t).mid(3)}};
               })
            << true << 0 << QString();
        QTest::newRow("another transaction's reply first, one segment")
            << ScriptedGateway::Script([=](const QByteArray&, std::uint16_t t) {
                   return Answer{{own(t - 1, kOtherValue) + own(t)}};
               })
            << true << frame << QString();
        QTest::newRow("another transaction's reply first, split across both")
            << ScriptedGateway::Script([=](const QByteArray&, std::uint16_t t) {
                   const QByteArray both = own(t + 7, kOtherValue) + own(t);
                   return Answer{{both.left(frame + 2), both.mid(frame + 2)}};
               })
            << true << frame << QString();
        QTest::newRow("its reply twice")
            << ScriptedGateway::Script([=](const QByteArray&, std::uint16_t t) {
                   return Answer{{own(t) + own(t, kOtherValue)}};
               })
            << true << frame << QString();
        QTest::newRow("only another transaction's reply")
            << ScriptedGateway::Script(
                   [=](const QByteArray&, std::uint16_t t) { return Answer{{own(t + 1)}}; })
            << false << frame << QStringLiteral("No reply");
        QTest::newRow("another unit id")
            << ScriptedGateway::Script([=](const QByteArray&, std::uint16_t t) {
                   return Answer{{Mbap(t, kStation + 1, ReadPdu(kValue))}};
               })
            << false << 0 << QStringLiteral("Station mismatch: expected 05, got 06");
        QTest::newRow("protocol id not Modbus")
            << ScriptedGateway::Script([=](const QByteArray&, std::uint16_t t) {
                   return Answer{{Mbap(t, kStation, ReadPdu(kValue), 1)}};
               })
            << false << 0 << QString();
        QTest::newRow("gateway: no reply from the station")
            << ScriptedGateway::Script([=](const QByteArray&, std::uint16_t t) {
                   return Answer{{Mbap(t, kStation, ExceptionPdu(0x0B))}};
               })
            << false << 0 << QStringLiteral("gateway: no reply from station 5");
        QTest::newRow("gateway: no path to the station")
            << ScriptedGateway::Script([=](const QByteArray&, std::uint16_t t) {
                   return Answer{{Mbap(t, kStation, ExceptionPdu(0x0A))}};
               })
            << false << 0 << QStringLiteral("gateway: no path to station 5");
        QTest::newRow("the module's own exception")
            << ScriptedGateway::Script([=](const QByteArray&, std::uint16_t t) {
                   return Answer{{Mbap(t, kStation, ExceptionPdu(0x02))}};
               })
            << false << 0 << QStringLiteral("Exception 02 illegal data address");
        QTest::newRow("connection dropped")
            << ScriptedGateway::Script([=](const QByteArray&, std::uint16_t) {
                   return Answer{{}, true};
               })
            << false << 0 << QString();
    }
    void replies() {
        QFETCH(ScriptedGateway::Script, script);
        QFETCH(bool, answered);
        QFETCH(int, discarded);
        QFETCH(QString, why);
        ScriptedGateway gateway;
        gateway.script = script;
        links::Link link(links::Framing::Length);
        link.Master().SetResponseTimeoutMs(kResponseTimeoutMs);
        Discards discards(link);
        QCOMPARE(link.Open(TransportTo(gateway.Url()), k9600), serial::PortStatus::Ok);
        const requests::Outcome outcome =
            link.Ask(links::Link::Asked(master::ReadRequest(kStation, protocol::reg::BValue1), 0));
        QCOMPARE(outcome.Answered(), answered);
        if (answered)
            QCOMPARE(outcome.Register(0), std::optional<std::uint16_t>(kValue));
        else if (!why.isEmpty())
            QCOMPARE(links::Link::Why(outcome), why);
        QCOMPARE(discards.bytes, discarded);
    }

    // The fault of a serial line that Modbus TCP removes: the reply to a read
    // given up (B1, 3950) comes while the next read (the station) is out, and
    // is as long as that read's. Its transaction id keeps it out.
    void lateReplyToAnEarlierRead() {
        ScriptedGateway gateway;
        QByteArray late;
        gateway.script = [&](const QByteArray& request, std::uint16_t t) {
            if (WordAt(request, 8) == protocol::reg::BValue1) {
                late = Mbap(t, kStation, ReadPdu(kValue));
                return ScriptedGateway::Answer{};
            }
            return ScriptedGateway::Answer{{late, Mbap(t, kStation, ReadPdu(kStation))}};
        };
        links::Link link(links::Framing::Length);
        link.Master().SetResponseTimeoutMs(kResponseTimeoutMs);
        Discards discards(link);
        QCOMPARE(link.Open(TransportTo(gateway.Url()), k9600), serial::PortStatus::Ok);
        const auto read = [&](std::uint16_t address) {
            return link.Ask(links::Link::Asked(master::ReadRequest(kStation, address), 0));
        };
        QCOMPARE(read(protocol::reg::BValue1).kind, requests::Outcome::Kind::NoReply);
        const requests::Outcome station = read(protocol::reg::Station);
        QCOMPARE(station.Register(0), std::optional<std::uint16_t>(kStation));
        QCOMPARE(discards.bytes, late.size());
    }

    // A reply is never taken across a reconnect: the transaction ids run on
    // from one connection (and transport) to the next, so a reply numbered for
    // the first connection matches nothing on the second, even from a gateway
    // that sends it there.
    void noReplyAcrossAReconnect() {
        ScriptedGateway gateway;
        std::optional<std::uint16_t> first;
        gateway.script = [&](const QByteArray&, std::uint16_t t) {
            if (!first) {
                first = t;
                return ScriptedGateway::Answer{};
            }
            return ScriptedGateway::Answer{
                {Mbap(*first, kStation, ReadPdu(kOtherValue)), Mbap(t, kStation, ReadPdu(kValue))}};
        };
        links::Link link(links::Framing::Length);
        link.Master().SetResponseTimeoutMs(kResponseTimeoutMs);
        Discards discards(link);
        const auto read = [&] {
            return link.Ask(
                links::Link::Asked(master::ReadRequest(kStation, protocol::reg::BValue1), 0));
        };
        QCOMPARE(link.Open(TransportTo(gateway.Url()), k9600), serial::PortStatus::Ok);
        QCOMPARE(read().kind, requests::Outcome::Kind::NoReply);
        link.CloseNow();
        QCOMPARE(link.Open(TransportTo(gateway.Url()), k9600), serial::PortStatus::Ok);
        QCOMPARE(read().Register(0), std::optional<std::uint16_t>(kValue));
        QCOMPARE(gateway.connections, 2);
        QCOMPARE(discards.bytes, Mbap(0, kStation, ReadPdu(0)).size());
    }

    // What Modbus TCP cannot carry is refused before it goes out.
    void refusesWhatIsNoFrame_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("bad CRC") << QByteArray("\x05\x03\x00\x21\x00\x01\x00\x00", 8);
        QTest::newRow("station and CRC only") << QByteArray("\x05\x41\x80", 3);
        QTest::newRow("nothing") << QByteArray();
    }
    void refusesWhatIsNoFrame() {
        QFETCH(QByteArray, bytes);
        ScriptedGateway gateway;
        const std::unique_ptr<net::ModbusTcpTransport> transport = TransportTo(gateway.Url());
        QCOMPARE(transport->Open(), serial::PortStatus::Ok);
        QVERIFY(!transport->Write(ByteArray(bytes.begin(), bytes.end()), kWaitMs));
        QVERIFY(transport->Write(WithCrc({kStation, 0x03, 0x00, 0x21, 0x00, 0x01}), kWaitMs));
        QTRY_COMPARE_WITH_TIMEOUT(gateway.requests.size(), 1, kWaitMs);
    }
};

QTEST_MAIN(TestModbusTcp)
#include "tst_modbustcp.moc"
