// SPDX-License-Identifier: GPL-3.0-or-later
// Modbus TCP end to end on loopback: a link on the Modbus TCP transport reads
// and writes qtm830-sim --modbus-tcp, as one native device and as a gateway in
// front of a bus of two modules, and mbpoll, an independent Modbus TCP
// client, reads the same servers. Each simulator listens on a port the system
// picks, so no test shares one. Real time passes: every wait has a margin far
// above the replies, which come at once.
#include "../support/frames.h"
#include "../tools/sim_process.h"
#include "i18n/language.h"
#include "link/link.h"
#include "master/master.h"
#include "net/address.h"
#include "net/modbustcp.h"
#include "protocol/registers.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include <memory>

namespace {

constexpr master::LineSetting k9600{9600, master::Parity::None, 1};
constexpr std::uint16_t kFirstId = 14972; // qtm830-sim's first hardware ID unless told
constexpr int kResponseTimeoutMs = 1000;
constexpr int kWaitMs = 10000;

const QStringList kDevice{"--model", "N", "--address", "5"};
const QStringList kGateway{"--module", "N:1", "--module", "K:7"};

// The simulator serving Modbus TCP on a port of its own.
struct TcpSim {
    explicit TcpSim(const QStringList& arguments)
        : sim(arguments + QStringList{"--modbus-tcp", "127.0.0.1:0"}) {}
    QString Url() const { return QStringLiteral("modbus-tcp://") + sim.device; }
    QString Port() const { return sim.device.section(u':', 1); }
    SimProcess sim;
};

// A link on a Modbus TCP connection to url.
struct TcpLink {
    explicit TcpLink(const QString& url) {
        link.Master().SetResponseTimeoutMs(kResponseTimeoutMs);
        if (const std::optional<net::Address> address = net::ParseAddress(url))
            status = link.Open(std::make_unique<net::ModbusTcpTransport>(*address), k9600);
    }
    requests::Outcome Read(std::uint8_t station, std::uint16_t address) {
        return link.Ask(links::Link::Asked(master::ReadRequest(station, address), 0));
    }
    links::Link link{links::Framing::Length};
    serial::PortStatus status = serial::PortStatus::NotOpen;
};

} // namespace

class TestModbusTcpSim : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { i18n::InstallLanguage(i18n::Language::English); }

    // The unit id is the station: the native device answers its own and 0,
    // and keeps silent for any other, as on its line; the gateway's unit id
    // picks the module and the gateway tells in words what it cannot reach.
    void readsThroughALink_data() {
        QTest::addColumn<QStringList>("simulator");
        QTest::addColumn<int>("station");
        QTest::addColumn<int>("id"); // -1: not answered
        QTest::addColumn<QString>("why");
        QTest::newRow("device, its station") << kDevice << 5 << int(kFirstId) << QString();
        QTest::newRow("device, station 0") << kDevice << 0 << int(kFirstId) << QString();
        QTest::newRow("device, another station") << kDevice << 7 << -1 << "No reply";
        QTest::newRow("device, each reply in two segments")
            << kDevice + QStringList{"--split", "100"} << 5 << int(kFirstId) << QString();
        QTest::newRow("gateway, the first module") << kGateway << 1 << int(kFirstId) << QString();
        QTest::newRow("gateway, the second module")
            << kGateway << 7 << int(kFirstId + 1) << QString();
        QTest::newRow("gateway, a station no module answers")
            << kGateway << 5 << -1 << "gateway: no reply from station 5";
        QTest::newRow("gateway, station 0 where both answer")
            << kGateway << 0 << -1 << "gateway: no reply from station 0";
        QTest::newRow("gateway, a unit id beyond the line's stations")
            << kGateway << 250 << -1 << "gateway: no path to station 250";
    }
    void readsThroughALink() {
        QFETCH(QStringList, simulator);
        QFETCH(int, station);
        QFETCH(int, id);
        QFETCH(QString, why);
        TcpSim sim(simulator);
        QVERIFY(!sim.sim.device.isEmpty());
        TcpLink link(sim.Url());
        QCOMPARE(link.status, serial::PortStatus::Ok);
        const requests::Outcome outcome =
            link.Read(static_cast<std::uint8_t>(station), protocol::reg::HardwareId);
        QCOMPARE(outcome.Answered(), id >= 0);
        if (id >= 0)
            QCOMPARE(outcome.Register(0), std::optional<std::uint16_t>(id));
        else
            QCOMPARE(links::Link::Why(outcome), why);
    }

    // A write goes through the gateway to the module its unit id picks (the
    // QTM830N at 1: the K at 7 has no B value) and is read back there.
    void writesThroughTheGateway() {
        TcpSim sim(kGateway);
        TcpLink link(sim.Url());
        QCOMPARE(link.status, serial::PortStatus::Ok);
        constexpr std::uint16_t written = 3800;
        const ByteArray write =
            WithCrc({1, 0x06, protocol::reg::BValue1 >> 8, protocol::reg::BValue1 & 0xFF,
                     written >> 8, written & 0xFF});
        QVERIFY(link.link.Ask(links::Link::Asked(write, 0)).Answered());
        QCOMPARE(link.Read(1, protocol::reg::BValue1).Register(0),
                 std::optional<std::uint16_t>(written));
    }

    // The reply to a read given up comes while the next read is out, and is as
    // long as its reply: on a serial line only the quiet wait keeps it out.
    // Here the transaction id does, however late it comes: the station read
    // gets the station, never B1's 3950, and the late reply is reported thrown
    // away, by the master or by the transport.
    void lateReplyIsNotTaken() {
        TcpSim sim(kDevice + QStringList{"--delay", "600"});
        TcpLink link(sim.Url());
        QCOMPARE(link.status, serial::PortStatus::Ok);
        std::size_t discarded = 0;
        QObject::connect(&link.link, &links::Link::traffic, [&](const links::Traffic& entry) {
            if (entry.kind == links::Traffic::Kind::Discarded)
                discarded += entry.count;
        });
        link.link.Master().SetResponseTimeoutMs(100);
        QCOMPARE(link.Read(5, protocol::reg::BValue1).kind, requests::Outcome::Kind::NoReply);
        link.link.Master().SetResponseTimeoutMs(kWaitMs);
        QCOMPARE(link.Read(5, protocol::reg::Station).Register(0), std::optional<std::uint16_t>(5));
        QVERIFY2(discarded > 0, "the late reply was not reported thrown away");
    }

    // mbpoll, a Modbus TCP client of its own, reads what the link reads.
    void mbpollReadsIt_data() {
        QTest::addColumn<QStringList>("simulator");
        QTest::addColumn<int>("station");
        QTest::addColumn<QString>("expected"); // in mbpoll's output
        QTest::newRow("device") << kDevice << 5 << QStringLiteral("[33]: \t%1").arg(kFirstId);
        QTest::newRow("gateway, second module")
            << kGateway << 7 << QStringLiteral("[33]: \t%1").arg(kFirstId + 1);
        QTest::newRow("gateway, no such module")
            << kGateway << 5 << QStringLiteral("Target device failed to respond");
        QTest::newRow("gateway, no path")
            << kGateway << 250 << QStringLiteral("Gateway path unavailable");
    }
    void mbpollReadsIt() {
        QFETCH(QStringList, simulator);
        QFETCH(int, station);
        QFETCH(QString, expected);
        TcpSim sim(simulator);
        QVERIFY(!sim.sim.device.isEmpty());
        QProcess mbpoll;
        mbpoll.start(QStringLiteral("mbpoll"),
                     {"-m", "tcp", "-p", sim.Port(), "-a", QString::number(station), "-t", "4",
                      "-0", "-r", QString::number(protocol::reg::HardwareId), "-1", "-o", "2",
                      "127.0.0.1"});
        QVERIFY2(mbpoll.waitForFinished(kWaitMs), "mbpoll did not end");
        const QString output =
            QString::fromLocal8Bit(mbpoll.readAllStandardOutput() + mbpoll.readAllStandardError());
        QVERIFY2(output.contains(expected), qPrintable(output));
    }

    // Bad addresses to listen on are refused in words, before anything is served.
    void simulatorRefusesBadOptions_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("told");
        QTest::newRow("a name, not an address")
            << QStringList{"--modbus-tcp", "localhost:1502"} << "--modbus-tcp expects";
        QTest::newRow("no port") << QStringList{"--modbus-tcp", "127.0.0.1"}
                                 << "--modbus-tcp expects";
        QTest::newRow("port too big")
            << QStringList{"--modbus-tcp", "127.0.0.1:65536"} << "--modbus-tcp expects";
        QTest::newRow("noise, which needs a serial line")
            << QStringList{"--modbus-tcp", "127.0.0.1:0", "--noise"} << "--noise acts on";
    }
    void simulatorRefusesBadOptions() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, told);
        QProcess sim;
        sim.start(QStringLiteral(QTM830_SIM_PATH), kDevice + arguments);
        QVERIFY(sim.waitForFinished(kWaitMs));
        QCOMPARE(sim.exitCode(), 2);
        QVERIFY2(QString::fromLocal8Bit(sim.readAllStandardError()).contains(told),
                 qPrintable(told));
    }
};

QTEST_MAIN(TestModbusTcpSim)
#include "tst_modbustcp_sim.moc"
