// SPDX-License-Identifier: GPL-3.0-or-later
// qtm830ctl on network ports, as a program against real peers on loopback:
// qtm830-sim serving raw RTU over TCP and Modbus TCP itself, and Debian's
// ser2net in front of a qtm830-sim pseudo-terminal, raw and RFC 2217. Every
// command that takes a port, the line swept and followed at an RFC 2217 far
// end and refused to move where a device server's line cannot follow, the
// network's faults in words, and the ports the window keeps in `list`.
#include "../net/peers.h"
#include "../tools/sim_process.h"
#include "ctl_process.h"
#include "i18n/language.h"

#include <QElapsedTimer>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <memory>
#include <sys/types.h>

namespace {

enum class Kind { SimTcp, SimModbusTcp, Ser2netRaw, Ser2netRfc2217 };

// A module, or a bus of them, behind a network port of kind; url is empty
// when a peer did not come up (ser2net not installed: the test skips). A
// ser2net holds its pseudo-terminal at line, in its form.
struct Peer {
    Peer(Kind kind, QStringList modules, const QString& line = QStringLiteral("9600n81")) {
        const bool ownLine = kind == Kind::SimTcp || kind == Kind::SimModbusTcp;
        if (kind == Kind::SimTcp)
            modules << "--tcp"
                    << "127.0.0.1:0";
        if (kind == Kind::SimModbusTcp)
            modules << "--modbus-tcp"
                    << "127.0.0.1:0";
        sim = std::make_unique<SimProcess>(modules);
        if (sim->device.isEmpty())
            return;
        if (ownLine) {
            url = kind == Kind::SimTcp ? sim->device : "modbus-tcp://" + sim->device;
            return;
        }
        const bool rfc2217 = kind == Kind::Ser2netRfc2217;
        ser2net = std::make_unique<peers::Ser2net>(rfc2217 ? "telnet(rfc2217),tcp" : "tcp",
                                                   sim->device, line);
        if (ser2net->Port() > 0)
            url = QStringLiteral("%1://127.0.0.1:%2")
                      .arg(rfc2217 ? "rfc2217" : "tcp")
                      .arg(ser2net->Port());
    }

    std::unique_ptr<SimProcess> sim;
    std::unique_ptr<peers::Ser2net> ser2net;
    QString url;
};

void Kinds() {
    QTest::addColumn<Kind>("kind");
    QTest::newRow("tcp, qtm830-sim") << Kind::SimTcp;
    QTest::newRow("modbus-tcp, qtm830-sim") << Kind::SimModbusTcp;
    QTest::newRow("tcp, ser2net raw") << Kind::Ser2netRaw;
    QTest::newRow("rfc2217, ser2net") << Kind::Ser2netRfc2217;
}

#define START_PEER(peer)                                                                           \
    do {                                                                                           \
        if (peer.sim->device.isEmpty())                                                            \
            QFAIL("qtm830-sim did not come up");                                                   \
        if (peer.url.isEmpty())                                                                    \
            QSKIP("ser2net did not come up (Debian's package ser2net)");                           \
    } while (false)

bool Says(const Outcome& o, const QString& text) {
    return o.out.contains(text) || o.err.contains(text);
}

QString Shown(const Outcome& o) {
    return QStringLiteral("exit %1\nout: %2\nerr: %3").arg(o.exit).arg(o.out, o.err);
}

} // namespace

Q_DECLARE_METATYPE(Kind)

class TestCtlNetwork : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { i18n::RememberLanguage(i18n::Language::English); }

    // read all, a write read back, raw and watch, each on the one port.
    void commands_data() { Kinds(); }
    void commands() {
        QFETCH(Kind, kind);
        Peer peer(kind, {"--model", "N"});
        START_PEER(peer);
        const QString& url = peer.url;

        Outcome o = Ctl({"read", "all", "-m", "N", "--port", url});
        QVERIFY2(o.exit == 0, qPrintable(Shown(o)));
        QVERIFY2(o.out.startsWith(url + ": ok: ch1=25 ch2=25"), qPrintable(Shown(o)));
        QVERIFY2(o.out.contains("id=14972"), qPrintable(Shown(o)));

        o = Ctl({"write", "offset1=1.5", "-m", "N", "--port", url});
        QVERIFY2(o.exit == 0 && o.out.contains("offset1=1.5"), qPrintable(Shown(o)));
        o = Ctl({"read", "ch1", "-m", "N", "--port", url});
        QVERIFY2(o.exit == 0 && o.out.contains("ch1=26.5"), qPrintable(Shown(o)));

        o = Ctl({"raw", "read", "0x21", "1", "--port", url});
        QVERIFY2(o.exit == 0 && o.out.contains("14972"), qPrintable(Shown(o)));

        o = Ctl({"watch", "-m", "N", "--port", url, "--count", "3", "--interval", "100"});
        QVERIFY2(o.exit == 0, qPrintable(Shown(o)));
        QCOMPARE(SummaryNumber(o.err, "readings"), 3);
        QCOMPARE(SummaryNumber(o.err, "gaps"), 0);
    }

    // Two network ports side by side with a third of another kind, in one run.
    void severalPorts() {
        Peer tcp(Kind::SimTcp, {"--model", "N", "--id", "101"});
        Peer gateway(Kind::SimModbusTcp, {"--model", "N", "--id", "202"});
        START_PEER(tcp);
        START_PEER(gateway);
        const Outcome o = Ctl({"read", "id", "--port", tcp.url, "--port", gateway.url});
        QVERIFY2(o.exit == 0, qPrintable(Shown(o)));
        QVERIFY2(o.out.contains(tcp.url + ": ok: id=101"), qPrintable(Shown(o)));
        QVERIFY2(o.out.contains(gateway.url + ": ok: id=202"), qPrintable(Shown(o)));
        // The same address in another spelling is the same port.
        const Outcome twice = Ctl({"read", "id", "--port", tcp.url, "--port", tcp.url.toUpper()});
        QVERIFY2(twice.exit == 2 && twice.err.contains("named twice"), qPrintable(Shown(twice)));
    }

    // scan: at an RFC 2217 far end every line setting is tried (a module at
    // 19200 is found at no option's line); behind a device server's own line
    // only stations are, and the output says so.
    void scan_data() { Kinds(); }
    void scan() {
        QFETCH(Kind, kind);
        const bool setsLine = kind == Kind::Ser2netRfc2217;
        Peer peer(kind, {"--model", "N", "--baud", setsLine ? "19200" : "9600"});
        START_PEER(peer);
        const Outcome o = Ctl({"scan", "--port", peer.url});
        QVERIFY2(o.exit == 0, qPrintable(Shown(o)));
        QVERIFY2(o.out.startsWith(peer.url + ": station 1, " + (setsLine ? "19200" : "9600") +
                                  "-N-1, id 14972, QTM830N"),
                 qPrintable(Shown(o)));
        QCOMPARE(o.err.contains("device server's"), !setsLine);
    }

    // scan --bus finds each module of a bus by its station, behind a gateway
    // too, where station 0 draws the gateway's own answer.
    void scanBus_data() { Kinds(); }
    void scanBus() {
        QFETCH(Kind, kind);
        Peer peer(kind, {"--module", "N:1", "--module", "K:7", "--baud", "115200"}, "115200n81");
        START_PEER(peer);
        const Outcome o = Ctl({"scan", "--bus", "--port", peer.url, "--baud", "115200"});
        QVERIFY2(o.exit == 0, qPrintable(Shown(o)));
        QVERIFY2(o.out.contains(peer.url + ": station 1, 115200-N-1, id 14972, QTM830N\n"),
                 qPrintable(Shown(o)));
        QVERIFY2(o.out.contains(peer.url + ": station 7, 115200-N-1, id 14973, QTM830K\n"),
                 qPrintable(Shown(o)));
        QCOMPARE(o.err.contains("device server's"), kind != Kind::Ser2netRfc2217);
    }

    // apply moves the module to a new speed and restarts it: followed at an
    // RFC 2217 far end; refused, before anything is sent, where the line is a
    // device server's.
    void applyRestart_data() { Kinds(); }
    void applyRestart() {
        QFETCH(Kind, kind);
        const bool setsLine = kind == Kind::Ser2netRfc2217;
        Peer peer(kind, {"--model", "N"});
        START_PEER(peer);
        QTemporaryDir dir;
        const QString profile = dir.filePath("p.ini");
        QFile file(profile);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[module]\nmodel = QTM830N\nspeed = 19200\nb1 = 3900\n");
        file.close();

        const Outcome o = Ctl({"apply", profile, "--port", peer.url});
        if (!setsLine) {
            QVERIFY2(o.exit == 2 && o.err.contains("device server's") &&
                         o.err.contains("19200-N-1"),
                     qPrintable(Shown(o)));
            const Outcome b1 = Ctl({"read", "b1", "-m", "N", "--port", peer.url});
            QVERIFY2(b1.exit == 0 && b1.out.contains("b1=3950"), qPrintable(Shown(b1)));
            return;
        }
        QVERIFY2(o.exit == 0, qPrintable(Shown(o)));
        QVERIFY2(o.out.contains("restarted, now station 1 at 19200-N-1"), qPrintable(Shown(o)));
        const Outcome after =
            Ctl({"read", "speed", "b1", "-m", "N", "--port", peer.url, "--baud", "19200"});
        QVERIFY2(after.exit == 0 && after.out.contains("b1=3900"), qPrintable(Shown(after)));
    }

    // Each fault of a network in words, in every format, with the exit status
    // of a failed run, and never a warning of Qt's on standard error. A
    // connection dropped is the network's, not a device gone; a peer that
    // stops reading and answering but keeps its socket (a half-open
    // connection, as far as loopback allows) is no reply at the response
    // timeout, as a silent one.
    void faults_data() {
        QTest::addColumn<QString>("scheme");
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("words");
        QTest::newRow("refused") << "tcp"
                                 << "refused"
                                 << "text"
                                 << "the host refused the connection";
        QTest::newRow("no such host") << "tcp"
                                      << "host"
                                      << "text"
                                      << "host not found";
        QTest::newRow("accepts, sends nothing") << "tcp"
                                                << "silent"
                                                << "text"
                                                << "No reply";
        QTest::newRow("stops reading, keeps the socket") << "tcp"
                                                         << "unread"
                                                         << "text"
                                                         << "No reply";
        for (const char* format : {"text", "json", "csv"})
            QTest::newRow(qPrintable(QStringLiteral("dropped mid-exchange, %1").arg(format)))
                << "tcp"
                << "dropped" << format << "the network connection was dropped";
        QTest::newRow("rfc2217, closed at once") << "rfc2217"
                                                 << "closed"
                                                 << "text"
                                                 << "the network connection was dropped";
    }
    void faults() {
        QFETCH(QString, scheme);
        QFETCH(QString, fault);
        QFETCH(QString, format);
        QFETCH(QString, words);
        peers::ScriptedPeer peer([&](peers::ScriptedPeer& p, int fd) {
            if (fault == "closed")
                return;
            if (fault != "unread")
                p.ReadFor(fd, 1000);
            if (fault == "silent" || fault == "unread")
                p.Hold(3000);
        });
        QString url = QStringLiteral("%1://127.0.0.1:%2").arg(scheme).arg(peer.Port());
        if (fault == "refused")
            url = QStringLiteral("tcp://127.0.0.1:%1").arg(peers::FreePort());
        if (fault == "host")
            url = QStringLiteral("tcp://no-such-host.invalid:4001");
        QStringList arguments{"read", "id", "--port", url, "--timeout", "300", "--retries", "0"};
        if (format != "text")
            arguments << "--" + format;
        const Outcome o = Ctl(arguments);
        QVERIFY2(o.exit == 1, qPrintable(Shown(o)));
        QVERIFY2(Says(o, words), qPrintable(Shown(o)));
        QVERIFY2(!Says(o, "went away"), qPrintable(Shown(o)));
        static const QRegularExpression qtWarning(QStringLiteral("^Q\\w+::"),
                                                  QRegularExpression::MultilineOption);
        QVERIFY2(!o.err.contains(qtWarning), qPrintable(Shown(o)));
    }

    // SIGINT or SIGTERM while a connection is being made (to a host that does
    // not answer) ends it at once, not at the connect timeout, and the run
    // says it was interrupted, in each command that connects.
    void interruptWhileConnecting_data() {
        QTest::addColumn<QStringList>("command");
        QTest::addColumn<int>("signal");
        const QList<std::pair<const char*, QStringList>> commands{
            {"read", {"read", "id"}},
            {"watch", {"watch", "-m", "N"}},
            {"raw", {"raw", "read", "0x21", "1"}},
            {"scan", {"scan", "--json"}}};
        for (const auto& [name, command] : commands) {
            QTest::newRow(qPrintable(QStringLiteral("%1, SIGINT").arg(name))) << command << SIGINT;
            QTest::newRow(qPrintable(QStringLiteral("%1, SIGTERM").arg(name)))
                << command << SIGTERM;
        }
    }
    void interruptWhileConnecting() {
        QFETCH(QStringList, command);
        QFETCH(int, signal);
        const peers::FullListener deaf;
        QProcess ctl;
        ctl.setProgram(QStringLiteral(QTM830CTL_PATH));
        ctl.setArguments(command << "--port"
                                 << QStringLiteral("tcp://127.0.0.1:%1").arg(deaf.Port()));
        ctl.start();
        QVERIFY(ctl.waitForStarted(kWaitMs));
        // Well inside the 3 s connect timeout.
        QTest::qWait(kConnectingMs);
        QElapsedTimer took;
        took.start();
        ::kill(static_cast<pid_t>(ctl.processId()), signal);
        QVERIFY(ctl.waitForFinished(kWaitMs));
        const Outcome o{ctl.exitStatus() == QProcess::NormalExit ? ctl.exitCode() : -1,
                        QString::fromUtf8(ctl.readAllStandardOutput()),
                        QString::fromUtf8(ctl.readAllStandardError())};
        QVERIFY2(took.elapsed() < kEndedMs, qPrintable(QString::number(took.elapsed())));
        QVERIFY2(o.exit == 128 + signal, qPrintable(Shown(o)));
        QVERIFY2(Says(o, QStringLiteral("interrupted by signal %1").arg(signal)),
                 qPrintable(Shown(o)));
        QVERIFY2(!Says(o, "did not answer") && !Says(o, "network failure"), qPrintable(Shown(o)));
    }

    // A connection dropped during a watch leaves gaps and is made again, as
    // a serial port that went away is opened again.
    void watchReconnects() {
        Peer sim(Kind::SimTcp, {"--model", "N"});
        START_PEER(sim);
        const int simPort = sim.url.section(':', -1).toInt();
        // Relays the first connection's first exchanges, then drops it; every
        // later connection whole.
        peers::ScriptedPeer relay([simPort](peers::ScriptedPeer& p, int fd) {
            const int upstream = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            const sockaddr_in a = peers::Loopback(simPort);
            if (::connect(upstream, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) {
                ::close(upstream);
                return;
            }
            const bool dropping = p.Connections() == 1;
            for (int relayed = 0; !dropping || relayed < kRelayedBeforeDrop; ++relayed) {
                bool closed = false;
                const QByteArray request = p.ReadFor(fd, 5000, &closed);
                if (closed || request.isEmpty() || !p.Send(upstream, request))
                    break;
                if (!p.Send(fd, p.ReadFor(upstream, 1000)))
                    break;
            }
            ::close(upstream);
        });
        const QString url = QStringLiteral("tcp://127.0.0.1:%1").arg(relay.Port());
        const Outcome o =
            Ctl({"watch", "-m", "N", "--port", url, "--count", "12", "--interval", "250"});
        QVERIFY2(o.exit == 0, qPrintable(Shown(o)));
        QCOMPARE(SummaryNumber(o.err, "readings"), 12);
        QVERIFY2(SummaryNumber(o.err, "gaps") >= 1, qPrintable(Shown(o)));
        QVERIFY2(o.err.contains("opened again 1 time"), qPrintable(Shown(o)));
        // The reading the drop ended is a gap in the network's words.
        QVERIFY2(o.out.contains("gap: the network connection was dropped"), qPrintable(Shown(o)));
        QCOMPARE(relay.Connections(), 2);
        // The readings after the reconnect hold the module's values.
        QVERIFY2(o.out.trimmed().endsWith("ch1=25 ch2=25 module=28.5"), qPrintable(Shown(o)));
    }

    // Bad forms are refused before anything is sent, in the parser's words.
    void badForms_data() {
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("words");
        QTest::newRow("no port") << "tcp://127.0.0.1"
                                 << "no port number";
        QTest::newRow("scheme") << "udp://127.0.0.1:502"
                                << "unknown kind of network port";
        QTest::newRow("port range") << "modbus-tcp://127.0.0.1:70000"
                                    << "70000";
        QTest::newRow("bracket") << "rfc2217://[::1:5"
                                 << "lacks";
    }
    void badForms() {
        QFETCH(QString, port);
        QFETCH(QString, words);
        for (const QStringList& command :
             {QStringList{"read", "id"}, QStringList{"scan"}, QStringList{"watch", "-m", "N"},
              QStringList{"raw", "read", "0x21", "1"}}) {
            const Outcome o = Ctl(command + QStringList{"--port", port});
            QVERIFY2(o.exit == 2 && o.err.contains(words), qPrintable(Shown(o)));
        }
    }

    // list shows the network ports the window keeps, after the serial ports,
    // and connects to none; an entry that is no network port is named with why.
    void listKeptPorts() {
        QTemporaryDir config;
        {
            QSettings store(config.filePath("qtm830-config.conf"), QSettings::IniFormat);
            store.setValue("Config/NetworkPorts",
                           QStringList{"tcp://10.0.0.5:4001", "RFC2217://Gateway:2217",
                                       "modbus-tcp://10.0.0.7", "tcp://10.0.0.5:4001"});
        }
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("XDG_CONFIG_HOME", config.path());
        environment.insert("QTM830_PORTS", "");
        const Outcome o = Ctl({"list", "--lang", "en"}, environment);
        QVERIFY2(o.exit == 0, qPrintable(Shown(o)));
        const QStringList lines = o.out.split('\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 3);
        QVERIFY2(lines[0].startsWith("tcp://10.0.0.5:4001  (kept by the window"),
                 qPrintable(o.out));
        QVERIFY2(lines[1].startsWith("rfc2217://gateway:2217  (kept"), qPrintable(o.out));
        QVERIFY2(lines[2].startsWith("modbus-tcp://10.0.0.7  (") &&
                     lines[2].contains("port number"),
                 qPrintable(o.out));
    }

private:
    static constexpr int kRelayedBeforeDrop = 4;
    static constexpr int kConnectingMs = 500;
    // Half the connect timeout, however loaded the machine.
    static constexpr int kEndedMs = 1500;
    static constexpr int kWaitMs = 20000;
};

QTEST_GUILESS_MAIN(TestCtlNetwork)
#include "tst_ctl_network.moc"
