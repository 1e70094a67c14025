// SPDX-License-Identifier: GPL-3.0-or-later
// The network transports against real peers on loopback: qtm830-sim serving
// RTU over TCP itself, and Debian's ser2net in front of a qtm830-sim
// pseudo-terminal, raw and with RFC 2217. A module's ID is read through a link
// opened on each; through RFC 2217 a module at 38400-E-1 answers only once the
// link has set that line at the far end. Real time passes: every wait has a
// wide margin, and none is timed.
//
// QTM830_NET_FIGURES=1 also prints how long `read all`'s exchanges take
// through each peer and on the pseudo-terminal itself, for the record only.
#include "peers.h"

#include "../tools/sim_process.h"
#include "link/link.h"
#include "master/master.h"
#include "net/address.h"
#include "net/rfc2217transport.h"
#include "net/tcptransport.h"
#include "protocol/registers.h"
#include "serial/pcomm/pcomm.h"

#include <QElapsedTimer>
#include <QTest>

#include <memory>

Q_DECLARE_METATYPE(master::LineSetting)

namespace {

using master::PortStatus;

constexpr master::LineSetting k9600{9600, master::Parity::None, 1};
constexpr master::LineSetting k38400E1{38400, master::Parity::Even, 1};
constexpr std::uint16_t kSimId = 14972; // qtm830-sim's hardware ID unless told
constexpr int kResponseTimeoutMs = 300;

enum class Peer { SimTcp, Ser2netRaw, Ser2netRfc2217 };

// ser2net holds what the line brings for some character times before it sends
// it on, unless told not to: a reply framed by its length needs no such wait.
const QString kNoCharDelay = QStringLiteral("    chardelay: false\n");

// One of the peers with a simulated module behind it, at the address a link opens.
struct Served {
    Served(Peer peer, QStringList moduleArguments, int baud = 9600,
           const QString& ser2netOptions = {}) {
        if (peer == Peer::SimTcp)
            moduleArguments << "--tcp"
                            << "127.0.0.1:0";
        sim = std::make_unique<SimProcess>(moduleArguments);
        if (sim->device.isEmpty())
            return;
        if (peer == Peer::SimTcp) {
            address = net::ParseAddress(sim->device);
            return;
        }
        const bool rfc2217 = peer == Peer::Ser2netRfc2217;
        ser2net = std::make_unique<peers::Ser2net>(
            rfc2217 ? QStringLiteral("telnet(rfc2217),tcp") : QStringLiteral("tcp"), sim->device,
            QStringLiteral("%1n81").arg(baud), ser2netOptions);
        if (ser2net->Port() != 0)
            address = net::Address{rfc2217 ? net::Kind::Rfc2217 : net::Kind::RtuOverTcp,
                                   QStringLiteral("127.0.0.1"),
                                   static_cast<std::uint16_t>(ser2net->Port())};
    }
    std::unique_ptr<master::Transport> Transport(QStringList* notices = nullptr) const {
        std::unique_ptr<net::SocketTransport> t;
        if (address->kind == net::Kind::Rfc2217)
            t = std::make_unique<net::Rfc2217Transport>(*address);
        else
            t = std::make_unique<net::TcpTransport>(*address);
        if (notices)
            t->SetNotice([notices](const QString& text) { *notices << text; });
        return t;
    }

    std::unique_ptr<SimProcess> sim;
    std::unique_ptr<peers::Ser2net> ser2net;
    std::optional<net::Address> address;
};

requests::Outcome ReadId(links::Link& link) {
    return link.Ask(links::Link::Asked(master::ReadRequest(1, protocol::reg::HardwareId), 0));
}

// The reads of `qtm830ctl read all --model N`, as its -v shows them.
const std::vector<std::pair<std::uint16_t, std::uint16_t>> kReadAllN = {
    {0x001E, 6}, {0x0028, 2}, {0x01F4, 2}, {0x0258, 2}, {0x0668, 2}};

} // namespace

Q_DECLARE_METATYPE(Peer)

class TestNetPeers : public QObject {
    Q_OBJECT

private slots:
    void readsIdThroughEachPeer_data();
    void readsIdThroughEachPeer();
    void rfc2217SetsTheLineAtTheFarEnd();
    void figures();
};

void TestNetPeers::readsIdThroughEachPeer_data() {
    QTest::addColumn<Peer>("peer");
    QTest::newRow("qtm830-sim --tcp") << Peer::SimTcp;
    QTest::newRow("ser2net raw") << Peer::Ser2netRaw;
    QTest::newRow("ser2net rfc2217") << Peer::Ser2netRfc2217;
}

void TestNetPeers::readsIdThroughEachPeer() {
    QFETCH(Peer, peer);
    const Served served(peer, {"--model", "N"});
    QVERIFY2(served.address, "the peer came up");
    links::Link link(links::Framing::Length);
    QStringList notices;
    std::unique_ptr<master::Transport> transport = served.Transport(&notices);
    // Named as typed.
    QCOMPARE(transport->Name(), net::AddressName(*served.address));
    QCOMPARE(link.Open(std::move(transport), k9600), PortStatus::Ok);
    // ser2net never answering SET-CONTROL is no fault to tell.
    QVERIFY2(notices.isEmpty(), qPrintable(notices.join(u'\n')));
    const requests::Outcome outcome = ReadId(link);
    QVERIFY2(outcome.Answered(), qPrintable(links::Link::Why(outcome)));
    QCOMPARE(outcome.Register(0), std::optional<std::uint16_t>(kSimId));
    link.Close();
}

// The module listens at 38400-E-1 only; ser2net opens its pseudo-terminal at
// 9600-N-1. Its ID (65535) is all 0xFF, doubled by ser2net and undoubled here.
void TestNetPeers::rfc2217SetsTheLineAtTheFarEnd() {
    const Served served(Peer::Ser2netRfc2217,
                        {"--model", "N", "--baud", "38400", "--parity", "even", "--id", "65535"});
    QVERIFY2(served.address, "the peer came up");
    links::Link link(links::Framing::Length);
    QStringList notices;
    QCOMPARE(link.Open(served.Transport(&notices), k9600), PortStatus::Ok);
    link.Master().SetResponseTimeoutMs(kResponseTimeoutMs);
    QCOMPARE(ReadId(link).kind, requests::Outcome::Kind::NoReply);
    QCOMPARE(link.SetLine(k38400E1), PortStatus::Ok);
    const requests::Outcome outcome = ReadId(link);
    QVERIFY2(outcome.Answered(), qPrintable(links::Link::Why(outcome)));
    QCOMPARE(outcome.Register(0), std::optional<std::uint16_t>(0xFFFF));
    // And back: the far end follows every change.
    QCOMPARE(link.SetLine(k9600), PortStatus::Ok);
    QCOMPARE(ReadId(link).kind, requests::Outcome::Kind::NoReply);
    QVERIFY2(notices.isEmpty(), qPrintable(notices.join(u'\n')));
}

void TestNetPeers::figures() {
    if (qEnvironmentVariableIsEmpty("QTM830_NET_FIGURES"))
        QSKIP("figures only with QTM830_NET_FIGURES=1");
    constexpr int kRounds = 50;
    const auto measure = [](links::Link& link) {
        QElapsedTimer took;
        took.start();
        for (int round = 0; round < kRounds; ++round) {
            for (const auto& [address, count] : kReadAllN) {
                if (!link.Ask(links::Link::Asked(master::ReadRequest(1, address, count), 0))
                         .Answered())
                    return -1.0;
            }
        }
        return double(took.nsecsElapsed()) / 1e6 / kRounds;
    };
    for (const auto& [name, baud] : {std::pair{"9600", 9600}, std::pair{"115200", 115200}}) {
        const master::LineSetting line{baud, master::Parity::None, 1};
        const QStringList module = {"--model", "N", "--baud", QString::number(baud)};
        SimProcess sim(module);
        qputenv("QTM830_PORTS", sim.device.toLocal8Bit());
        sio_ResetPortTable();
        links::Link pty(links::Framing::Length);
        QCOMPARE(pty.Open(1, line), PortStatus::Ok);
        const double onPty = measure(pty);
        pty.Close();
        QStringList row = {
            QStringLiteral("read all, N, %1: pty %2 ms").arg(name).arg(onPty, 0, 'f', 1)};
        const struct {
            const char* name;
            Peer peer;
            QString options;
        } peers[] = {{"sim --tcp", Peer::SimTcp, {}},
                     {"ser2net raw", Peer::Ser2netRaw, {}},
                     {"ser2net raw, chardelay false", Peer::Ser2netRaw, kNoCharDelay},
                     {"ser2net rfc2217", Peer::Ser2netRfc2217, {}},
                     {"ser2net rfc2217, chardelay false", Peer::Ser2netRfc2217, kNoCharDelay}};
        for (const auto& peer : peers) {
            const Served served(peer.peer, module, baud, peer.options);
            QVERIFY(served.address);
            links::Link link(links::Framing::Length);
            QCOMPARE(link.Open(served.Transport(), line), PortStatus::Ok);
            const double through = measure(link);
            row << QStringLiteral("%1 %2 ms (%3x)")
                       .arg(QLatin1String(peer.name))
                       .arg(through, 0, 'f', 1)
                       .arg(through / onPty, 0, 'f', 2);
        }
        qInfo().noquote() << row.join(QStringLiteral(", "));
    }
}

QTEST_GUILESS_MAIN(TestNetPeers)
#include "tst_net_peers.moc"
