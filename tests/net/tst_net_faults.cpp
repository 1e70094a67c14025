// SPDX-License-Identifier: GPL-3.0-or-later
// The faults of a network, each told in words, against peers on loopback: a
// refused connection, a name that does not resolve, a host that does not
// answer, a connection dropped mid-exchange, a server that accepts and then
// sends nothing; and a Telnet server that refuses, ignores or bends RFC 2217's
// options, which the transport tells and goes on. Real time passes: every
// bound is far above what it bounds.
#include "peers.h"

#include "i18n/language.h"
#include "link/link.h"
#include "master/master.h"
#include "net/rfc2217telnet.h"
#include "net/rfc2217transport.h"
#include "net/tcptransport.h"
#include "protocol/registers.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTest>

#include <memory>
#include <unistd.h>

Q_DECLARE_METATYPE(net::Kind)
Q_DECLARE_METATYPE(master::PortStatus)

namespace {

using master::PortStatus;
using namespace net::telnet;

constexpr master::LineSetting k9600{9600, master::Parity::None, 1};
constexpr master::LineSetting k38400E1{38400, master::Parity::Even, 1};
constexpr int kConnectMs = 500;
// Waits that must not happen are told from this one by a margin of its own size.
constexpr int kOptionMs = 1000;
constexpr int kResponseTimeoutMs = 300;
// Far beyond any wait here, also on a loaded machine.
constexpr int kWaitMs = 10000;
// The idle time before the first keepalive probe.
constexpr double kKeepAliveIdleS = 10;
// A stop asked for while connecting.
constexpr int kStopAfterMs = 200;

net::Address Loopback(net::Kind kind, int port, const QString& host = QStringLiteral("127.0.0.1")) {
    return net::Address{kind, host, static_cast<std::uint16_t>(port)};
}

std::unique_ptr<net::SocketTransport> Transport(const net::Address& address) {
    const net::Timeouts limits{kConnectMs, kOptionMs};
    if (address.kind == net::Kind::Rfc2217)
        return std::make_unique<net::Rfc2217Transport>(address, limits);
    return std::make_unique<net::TcpTransport>(address, limits);
}

ByteArray IdRequest() {
    return master::ReadRequest(1, protocol::reg::HardwareId);
}

// How a Telnet server at the far end behaves.
struct Server {
    int refuses = -1;          // an option it refuses (DONT, WONT); -1: none
    bool negotiates = true;    // answers negotiations at all
    bool answersLine = true;   // answers SET-BAUDRATE and the rest with what it set
    std::int32_t setsBaud = 0; // 0: the speed asked; otherwise this one
    ByteArray onData;          // sent back, escaped, whenever data comes
    bool dropsOnData = false;  // closes the connection when data comes
};

// A Telnet server as ser2net is, by default: it consents, answers each line
// command, never answers SET-CONTROL.
void Serve(peers::ScriptedPeer& peer, int fd, const Server& server) {
    Decoder decoder;
    bool closed = false;
    while (!peer.Stopping() && !closed) {
        const QByteArray raw = peer.ReadFor(fd, 200, &closed);
        QByteArray data;
        std::vector<Command> commands;
        decoder.Feed(raw, data, commands);
        if (!data.isEmpty() && server.dropsOnData)
            return;
        QByteArray out;
        for (const Command& c : commands) {
            if (c.kind == Command::Kind::Negotiation && server.negotiates) {
                const bool ours = c.option != server.refuses;
                if (c.verb == kWill)
                    out += Negotiation(ours ? kDo : kDont, c.option);
                else if (c.verb == kDo)
                    out += Negotiation(ours ? kWill : kWont, c.option);
            } else if (c.kind == Command::Kind::Subnegotiation && server.answersLine &&
                       !c.payload.empty() && c.payload[0] >= kSetBaudRate &&
                       c.payload[0] <= kSetStopSize) {
                ByteArray value(c.payload.begin() + 1, c.payload.end());
                if (c.payload[0] == kSetBaudRate && server.setsBaud != 0) {
                    const auto b = static_cast<std::uint32_t>(server.setsBaud);
                    value = {std::uint8_t(b >> 24), std::uint8_t(b >> 16), std::uint8_t(b >> 8),
                             std::uint8_t(b)};
                }
                out +=
                    ComPortCommand(static_cast<std::uint8_t>(c.payload[0] + kServerOffset), value);
            }
        }
        if (!data.isEmpty() && !server.onData.empty())
            out += Escape(server.onData);
        if (!out.isEmpty())
            peer.Send(fd, out);
    }
}

// What came as data to a Telnet server, out of all it received.
QByteArray DataSentTo(const peers::ScriptedPeer& peer) {
    Decoder decoder;
    QByteArray data;
    std::vector<Command> commands;
    decoder.Feed(peer.Received(), data, commands);
    return data;
}

} // namespace

class TestNetFaults : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { i18n::InstallLanguage(i18n::Language::English); }
    // No warning of Qt's from a transport, whatever the far end does: the
    // user would see it on standard error.
    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral("^Q\\w+::"))); }
    void openFails_data();
    void openFails();
    void openStops_data();
    void openStops();
    void exchangeFails_data();
    void exchangeFails();
    void droppedConnectionIsNotReopened();
    void idleConnectionIsProbed();
    void telnetServerBendsOptions_data();
    void telnetServerBendsOptions();
    void telnetEscapesBothWays();
};

void TestNetFaults::openFails_data() {
    QTest::addColumn<net::Kind>("kind");
    QTest::addColumn<QString>("fault");
    QTest::addColumn<PortStatus>("status");
    QTest::addColumn<QString>("text");
    for (const net::Kind kind : {net::Kind::RtuOverTcp, net::Kind::Rfc2217}) {
        const QString prefix = net::SchemeOf(kind) + QStringLiteral(": ");
        QTest::newRow(qPrintable(prefix + "refused"))
            << kind << "refused" << PortStatus::ConnectionRefused
            << "the host refused the connection";
        QTest::newRow(qPrintable(prefix + "does not resolve"))
            << kind << "unresolved" << PortStatus::HostNotFound << "host not found";
        QTest::newRow(qPrintable(prefix + "does not answer"))
            << kind << "silent" << PortStatus::HostNoAnswer
            << "the host did not answer in time to connect";
    }
    // Closed before the options are answered: no read of the closed socket.
    QTest::newRow("rfc2217: accepts, closes at once")
        << net::Kind::Rfc2217 << "closes" << PortStatus::ConnectionLost
        << "the network connection was dropped";
}

// Open fails with the fault's own kind and text, within the connect timeout
// (and its margin), never hanging on.
void TestNetFaults::openFails() {
    QFETCH(net::Kind, kind);
    QFETCH(QString, fault);
    QFETCH(PortStatus, status);
    QFETCH(QString, text);
    std::unique_ptr<peers::FullListener> full;
    std::unique_ptr<peers::ScriptedPeer> closes;
    net::Address address = Loopback(kind, peers::FreePort());
    if (fault == QLatin1String("closes")) {
        closes = std::make_unique<peers::ScriptedPeer>([](peers::ScriptedPeer&, int) {});
        address.port = static_cast<std::uint16_t>(closes->Port());
    }
    if (fault == QLatin1String("unresolved")) {
        // .invalid is never delegated (RFC 2606).
        address.host = QStringLiteral("qtm830-nowhere.invalid");
    } else if (fault == QLatin1String("silent")) {
        full = std::make_unique<peers::FullListener>();
        address.port = static_cast<std::uint16_t>(full->Port());
    }
    auto transport = Transport(address);
    QElapsedTimer took;
    took.start();
    QCOMPARE(transport->Open(), status);
    QVERIFY(took.elapsed() < kWaitMs);
    if (fault == QLatin1String("silent"))
        QVERIFY2(took.elapsed() >= kConnectMs - 50, qPrintable(QString::number(took.elapsed())));
    QCOMPARE(serial::PortStatusText(status), text);
    QVERIFY(!transport->FaultText().isEmpty());
    // Closed: a second try starts afresh (the silent host's once is enough).
    if (fault != QLatin1String("silent"))
        QCOMPARE(transport->Open(), status);
}

void TestNetFaults::openStops_data() {
    QTest::addColumn<net::Kind>("kind");
    for (const net::Kind kind : {net::Kind::RtuOverTcp, net::Kind::Rfc2217, net::Kind::ModbusTcp})
        QTest::newRow(qPrintable(net::SchemeOf(kind))) << kind;
}

// A connect to a host that does not answer ends as soon as the stop asks,
// long before its timeout, and leaves the transport closed.
void TestNetFaults::openStops() {
    QFETCH(net::Kind, kind);
    const peers::FullListener full;
    auto transport = net::TransportFor(Loopback(kind, full.Port()), {kWaitMs, kOptionMs});
    QElapsedTimer took;
    took.start();
    int asked = 0;
    transport->SetStop([&] {
        ++asked;
        return took.elapsed() >= kStopAfterMs;
    });
    QCOMPARE(transport->Open(), PortStatus::NetworkFailed);
    QVERIFY2(took.elapsed() < kWaitMs / 4, qPrintable(QString::number(took.elapsed())));
    QVERIFY(took.elapsed() >= kStopAfterMs);
    QVERIFY(asked > 1);
    std::uint8_t buf[8];
    QCOMPARE(transport->Read(buf, sizeof buf), master::Transport::kLost);
}

void TestNetFaults::exchangeFails_data() {
    QTest::addColumn<net::Kind>("kind");
    QTest::addColumn<bool>("drops");
    QTest::addColumn<bool>("reads"); // the peer reads what comes
    for (const net::Kind kind : {net::Kind::RtuOverTcp, net::Kind::Rfc2217}) {
        const QString prefix = net::SchemeOf(kind) + QStringLiteral(": ");
        QTest::newRow(qPrintable(prefix + "accepts, then sends nothing")) << kind << false << true;
        QTest::newRow(qPrintable(prefix + "dropped mid-exchange")) << kind << true << true;
    }
    // Half-open, as far as loopback allows: the far end keeps its socket but
    // neither reads nor answers (its system still acknowledges).
    QTest::newRow("tcp: stops reading, keeps the socket")
        << net::Kind::RtuOverTcp << false << false;
}

// Through a link, as every command reads: a server that takes the request and
// says nothing is no reply at the response timeout; one that drops the
// connection with the request out is a connection dropped, at once, in the
// network's words (on a port opened by its number, as qtm830ctl's are), and
// the link is closed.
void TestNetFaults::exchangeFails() {
    QFETCH(net::Kind, kind);
    QFETCH(bool, drops);
    QFETCH(bool, reads);
    peers::ScriptedPeer peer([kind, drops, reads](peers::ScriptedPeer& p, int fd) {
        if (kind == net::Kind::Rfc2217) {
            Server server;
            server.dropsOnData = drops;
            Serve(p, fd, server);
            return;
        }
        if (reads)
            p.ReadFor(fd, kWaitMs);
        if (!drops)
            p.Hold(kWaitMs);
    });
    const net::Address address = Loopback(kind, peer.Port());
    const int port =
        master::AddPort(net::AddressName(address), [address] { return Transport(address); });
    links::Link link(links::Framing::Length);
    QCOMPARE(link.Open(port, k9600), PortStatus::Ok);
    link.Master().SetResponseTimeoutMs(kResponseTimeoutMs);
    QElapsedTimer took;
    took.start();
    const requests::Outcome outcome = link.Ask(links::Link::Asked(IdRequest(), 0));
    QVERIFY(took.elapsed() < kWaitMs);
    const ByteArray request = IdRequest();
    const QByteArray sent(reinterpret_cast<const char*>(request.data()), request.size());
    if (reads)
        QCOMPARE(kind == net::Kind::Rfc2217 ? DataSentTo(peer) : peer.Received(), sent);
    if (drops) {
        QCOMPARE(outcome.kind, requests::Outcome::Kind::LineFault);
        QCOMPARE(outcome.lineFault, requests::Outcome::LineFault::Lost);
        QCOMPARE(outcome.fault, serial::PortStatusText(PortStatus::ConnectionLost));
        QVERIFY(!link.IsOpen());
    } else {
        QCOMPARE(outcome.kind, requests::Outcome::Kind::NoReply);
        QVERIFY(took.elapsed() >= kResponseTimeoutMs);
        QVERIFY(link.IsOpen());
    }
}

// After the drop the transport does not connect again on its own: whatever a
// new connection would bring is never taken for a reply.
void TestNetFaults::droppedConnectionIsNotReopened() {
    peers::ScriptedPeer peer([](peers::ScriptedPeer& p, int fd) {
        if (p.Connections() == 1) {
            p.ReadFor(fd, kWaitMs);
            return; // dropped with the request out
        }
        // A second connection is handed a reply at once, as a device server
        // hands what its line still brings.
        const ByteArray reply = {0x01, 0x03, 0x02, 0x3A, 0x7C, 0x00, 0x00};
        p.Send(fd, QByteArray(reinterpret_cast<const char*>(reply.data()), reply.size()));
        p.Hold(kWaitMs);
    });
    auto owned = Transport(Loopback(net::Kind::RtuOverTcp, peer.Port()));
    net::SocketTransport& transport = *owned;
    QCOMPARE(transport.Open(), PortStatus::Ok);
    int notified = 0;
    transport.SetNotify([&notified] { ++notified; });
    QVERIFY(transport.Write(IdRequest(), 100));
    std::uint8_t buf[64];
    QVERIFY(QTest::qWaitFor(
        [&] { return transport.Read(buf, sizeof buf) == master::Transport::kLost; }, kWaitMs));
    QVERIFY(notified >= 1);
    QVERIFY(!transport.Write(IdRequest(), 100));
    QTest::qWait(3 * kResponseTimeoutMs);
    QCOMPARE(transport.Read(buf, sizeof buf), master::Transport::kLost);
    QCOMPARE(peer.Connections(), 1);
}

// A half-open connection left idle (the far end gone without a FIN) is found
// by TCP keepalive, which loopback cannot show failing: its timer is seen
// running on the idle connection instead, due within the idle time (Linux's
// table of TCP sockets: timer 2, keepalive, with its time left in clock ticks).
void TestNetFaults::idleConnectionIsProbed() {
    QFile table(QStringLiteral("/proc/net/tcp"));
    if (!table.exists())
        QSKIP("no /proc/net/tcp (not Linux)");
    peers::ScriptedPeer peer([](peers::ScriptedPeer& p, int) { p.Hold(kWaitMs); });
    auto transport = Transport(Loopback(net::Kind::RtuOverTcp, peer.Port()));
    QCOMPARE(transport->Open(), PortStatus::Ok);
    QVERIFY(table.open(QIODevice::ReadOnly | QIODevice::Text));
    const QString farEnd =
        QStringLiteral(":%1").arg(peer.Port(), 4, 16, QLatin1Char('0')).toUpper();
    const QStringList lines = QString::fromLatin1(table.readAll()).split(u'\n');
    QStringList timer;
    for (const QString& line : lines) {
        const QStringList f = line.simplified().split(u' ');
        // sl, local and remote address, state (01: established), queues, timer.
        if (f.size() > 5 && f[2].endsWith(farEnd) && f[3] == QLatin1String("01"))
            timer = f[5].split(u':');
    }
    QCOMPARE(timer.size(), 2);
    QCOMPARE(timer[0], QStringLiteral("02"));
    bool read = false;
    const double leftS = static_cast<double>(timer[1].toLongLong(&read, 16)) /
                         static_cast<double>(::sysconf(_SC_CLK_TCK));
    QVERIFY(read);
    QVERIFY2(leftS > 0 && leftS <= kKeepAliveIdleS, qPrintable(QString::number(leftS)));
}

void TestNetFaults::telnetServerBendsOptions_data() {
    QTest::addColumn<int>("refuses");
    QTest::addColumn<bool>("negotiates");
    QTest::addColumn<bool>("answersLine");
    QTest::addColumn<int>("setsBaud");
    QTest::addColumn<PortStatus>("status");
    QTest::addColumn<QString>("notice");
    QTest::addColumn<bool>("setsLine");
    QTest::newRow("ser2net-like: consents, answers, never SET-CONTROL")
        << -1 << true << true << 0 << PortStatus::Ok << QString() << true;
    QTest::newRow("refuses COM-PORT-OPTION")
        << int(kOptionComPort) << true << true << 0 << PortStatus::Ok
        << "refused the Telnet option COM-PORT-OPTION" << false;
    // Told, as a CR may then reach the line as CR NUL; the line is still set.
    QTest::newRow("refuses BINARY") << int(kOptionBinary) << true << true << 0 << PortStatus::Ok
                                    << "refused the Telnet option BINARY" << true;
    QTest::newRow("ignores every option")
        << -1 << false << false << 0 << PortStatus::Ok
        << "did not answer the Telnet option COM-PORT-OPTION" << false;
    QTest::newRow("leaves the line commands unanswered")
        << -1 << true << false << 0 << PortStatus::Ok << "did not confirm the line 38400-E-1"
        << true;
    QTest::newRow("sets another speed") << -1 << true << true << 9600 << PortStatus::SettingRefused
                                        << "set the line to 9600-E-1, not 38400-E-1" << true;
}

// Open and SetLine go on where they can, and say what the server did; no wait
// is ever longer than the option timeout, and none is repeated for a server
// known to leave its answers out.
void TestNetFaults::telnetServerBendsOptions() {
    QFETCH(int, refuses);
    QFETCH(bool, negotiates);
    QFETCH(bool, answersLine);
    QFETCH(int, setsBaud);
    QFETCH(PortStatus, status);
    QFETCH(QString, notice);
    QFETCH(bool, setsLine);
    Server server{refuses, negotiates, answersLine, setsBaud, {}};
    peers::ScriptedPeer peer([server](peers::ScriptedPeer& p, int fd) { Serve(p, fd, server); });
    net::Rfc2217Transport transport(Loopback(net::Kind::Rfc2217, peer.Port()),
                                    {kConnectMs, kOptionMs});
    QStringList notices;
    transport.SetNotice([&notices](const QString& text) { notices << text; });
    QElapsedTimer took;
    took.start();
    QCOMPARE(transport.Open(), PortStatus::Ok);
    QCOMPARE(transport.SetLine(k38400E1, false), status);
    // Once over the option timeout at most, for the options or for the line.
    QVERIFY2(took.elapsed() < kOptionMs + kWaitMs / 2, qPrintable(QString::number(took.elapsed())));
    QCOMPARE(transport.SetsLine(), setsLine);
    if (notice.isEmpty()) {
        QVERIFY2(notices.isEmpty(), qPrintable(notices.join(u'\n')));
        // Nothing but consent: quick, SET-CONTROL's missing answer not waited for.
        QVERIFY2(took.elapsed() < kOptionMs, qPrintable(QString::number(took.elapsed())));
    } else {
        QCOMPARE(notices.size(), 1);
        QVERIFY2(notices.front().contains(notice), qPrintable(notices.front()));
        QVERIFY(notices.front().startsWith(QStringLiteral("rfc2217://127.0.0.1:")));
    }
    // A second line: no second wait for a server that leaves answers out,
    // and nothing told twice.
    took.restart();
    transport.SetLine(k9600, false);
    QVERIFY2(took.elapsed() < kOptionMs, qPrintable(QString::number(took.elapsed())));
    QCOMPARE(notices.size(), notice.isEmpty() ? 0 : 1);
    // Still a working connection for the data.
    QVERIFY(transport.Write(IdRequest(), 100));
}

// 0xFF is doubled on the way out and undoubled on the way in, in the middle
// of a frame and at its ends.
void TestNetFaults::telnetEscapesBothWays() {
    const ByteArray out = {0xFF, 0x03, 0xFF, 0xFF, 0x00, 0xFF};
    const ByteArray back = {0x01, 0xFF, 0xFF, 0x10, 0xFF};
    Server server;
    server.onData = back;
    peers::ScriptedPeer peer([server](peers::ScriptedPeer& p, int fd) { Serve(p, fd, server); });
    net::Rfc2217Transport transport(Loopback(net::Kind::Rfc2217, peer.Port()),
                                    {kConnectMs, kOptionMs});
    QCOMPARE(transport.Open(), PortStatus::Ok);
    QByteArray got;
    transport.SetNotify([&] {
        std::uint8_t buf[64];
        for (int n; (n = transport.Read(buf, sizeof buf)) > 0;)
            got.append(reinterpret_cast<const char*>(buf), n);
    });
    QVERIFY(transport.Write(out, 100));
    QVERIFY(QTest::qWaitFor([&] { return got.size() >= int(back.size()); }, kWaitMs));
    QCOMPARE(got.toHex(' '),
             QByteArray(reinterpret_cast<const char*>(back.data()), back.size()).toHex(' '));
    QCOMPARE(DataSentTo(peer).toHex(' '),
             QByteArray(reinterpret_cast<const char*>(out.data()), out.size()).toHex(' '));
}

QTEST_GUILESS_MAIN(TestNetFaults)
#include "tst_net_faults.moc"
