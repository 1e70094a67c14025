// SPDX-License-Identifier: GPL-3.0-or-later
// The master against a scripted device and the simulated module: replies framed
// by their length, the two timeouts as limits, the port's refusals, and what one
// owner of a port leaves on the line for the next.
#include "../support/ptypeer.h"
#include "../tools/sim_process.h"
#include "master/master.h"
#include "protocol/frame.h"
#include "protocol/registers.h"
#include "serial/pcomm/pcomm.h"

#include <QSerialPort>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <poll.h>
#include <thread>

Q_DECLARE_METATYPE(std::vector<Chunk>)
Q_DECLARE_METATYPE(master::Exchange::Outcome)
Q_DECLARE_METATYPE(protocol::Verdict)

namespace {

using master::Exchange;
using master::LineSetting;
using master::Parity;
using master::PortStatus;
using protocol::Verdict;

constexpr LineSetting k9600{9600, Parity::None, 1};
constexpr int kResponseMs = 300;

void SetPorts(const QStringList& paths) {
    qputenv("QTM830_PORTS", paths.join(u':').toLocal8Bit());
    sio_ResetPortTable();
}

ByteArray Spoiled(ByteArray frame) {
    frame.back() ^= 0xFF;
    return frame;
}

ByteArray WithTrailing(ByteArray frame, std::uint8_t extra) {
    frame.push_back(extra);
    return frame;
}

ByteArray Part(const ByteArray& frame, std::size_t from, std::size_t count) {
    return ByteArray(frame.begin() + from, frame.begin() + std::min(frame.size(), from + count));
}

// Waits for the one finished signal and hands over its exchange.
bool WaitExchange(QSignalSpy& spy, Exchange& out, int ms = 5000) {
    if (spy.isEmpty() && !spy.wait(ms)) {
        return false;
    }
    out = spy.takeFirst().at(0).value<Exchange>();
    return true;
}

// The master on the device at path, numbered the only port, with a response timeout.
bool OpenOn(master::Master& m, const QString& path, const LineSetting& line, double responseMs) {
    SetPorts({path});
    m.SetResponseTimeoutMs(responseMs);
    return m.Open(1, line) == PortStatus::Ok;
}

double MsSince(const QElapsedTimer& clock) {
    return static_cast<double>(clock.nsecsElapsed()) / 1e6;
}

// A module on a thread of its own, so that it answers while the test's thread
// is held in a close: it answers the first request lateMs after it, every other
// at once, each read with the register's address as its value.
class ThreadedModule {
public:
    explicit ThreadedModule(int lateMs) : thread_([this, lateMs] { Serve(lateMs); }) {}
    ~ThreadedModule() {
        stop_ = true;
        thread_.join();
    }
    bool Ok() const { return line_.Ok(); }
    const QString& Path() const { return line_.Path(); }

private:
    void Serve(int lateMs) {
        bool first = true;
        while (!stop_) {
            pollfd watched{line_.MasterFd(), POLLIN, 0};
            if (::poll(&watched, 1, 10) <= 0) {
                continue;
            }
            if (watched.revents & POLLHUP) {
                // No port has the line open: nothing to hear.
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                continue;
            }
            const ByteArray request = line_.ReadNow();
            if (request.size() < protocol::kRequestSize) {
                continue;
            }
            if (first) {
                std::this_thread::sleep_for(std::chrono::milliseconds(lateMs));
                first = false;
            }
            const ByteArray reply = PtyPeer::ReadReply(request[0], PtyPeer::Address(request));
            line_.WriteSome(reply);
        }
    }

    Pty line_;
    std::atomic<bool> stop_ = false;
    std::thread thread_;
};

} // namespace

class TestMaster : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void replies_data();
    void replies();
    void openAndLine();
    void sendRefusals();
    void cancelDropsLateReply();
    void lostPort();
    void againstSimulator();
    void lateRepliesNeverAnswerAnother_data();
    void lateRepliesNeverAnswerAnother();
    void retryTakesLateReply();
    void chatteringLine_data();
    void chatteringLine();
    void drainOnOpen_data();
    void drainOnOpen();
    void closeWaitsOutReplyDue_data();
    void closeWaitsOutReplyDue();
    void nextOwnerHearsNoLateReply_data();
    void nextOwnerHearsNoLateReply();
};

void TestMaster::initTestCase() {
    qRegisterMetaType<Exchange>();
}

void TestMaster::cleanup() {
    qunsetenv("QTM830_PORTS");
    sio_ResetPortTable();
}

void TestMaster::replies_data() {
    QTest::addColumn<std::vector<Chunk>>("chunks");
    QTest::addColumn<double>("interCharMs");
    QTest::addColumn<Exchange::Outcome>("outcome");
    QTest::addColumn<Verdict>("verdict");
    QTest::addColumn<int>("trailing");

    const ByteArray reply = PtyPeer::ReadReply(1, 0x1234);
    const auto R = Exchange::Outcome::Reply;
    QTest::newRow("whole") << std::vector<Chunk>{{0, reply}} << 150.0 << R << Verdict::Accepted
                           << 0;
    // Framed by its length: done with the last byte, long before a 2 s silence.
    QTest::newRow("split, framed by length")
        << std::vector<Chunk>{{0, Part(reply, 0, 3)}, {100, Part(reply, 3, 4)}} << 2000.0 << R
        << Verdict::Accepted << 0;
    QTest::newRow("trailing byte") << std::vector<Chunk>{{0, WithTrailing(reply, 0xFF)}} << 150.0
                                   << R << Verdict::Accepted << 1;
    QTest::newRow("exception") << std::vector<Chunk>{{0, PtyPeer::ExceptionReply(1, 0x03, 0x02)}}
                               << 150.0 << R << Verdict::Exception << 0;
    QTest::newRow("bad CRC") << std::vector<Chunk>{{0, Spoiled(reply)}} << 150.0 << R
                             << Verdict::BadCheck << 0;
    QTest::newRow("other station") << std::vector<Chunk>{{0, PtyPeer::ReadReply(2, 0x1234)}}
                                   << 150.0 << R << Verdict::Mismatch << 0;
    QTest::newRow("stops short") << std::vector<Chunk>{{0, Part(reply, 0, 4)}} << 150.0 << R
                                 << Verdict::Incomplete << 0;
    QTest::newRow("gap beyond the inter-character timeout")
        << std::vector<Chunk>{{0, Part(reply, 0, 3)}, {400, Part(reply, 3, 4)}} << 150.0 << R
        << Verdict::Incomplete << 0;
    QTest::newRow("garbage") << std::vector<Chunk>{{0, {0x55, 0xAA, 0x13}}} << 150.0 << R
                             << Verdict::BadCheck << 0;
    QTest::newRow("nothing") << std::vector<Chunk>{} << 150.0 << Exchange::Outcome::NoReply
                             << Verdict::Incomplete << 0;
    QTest::newRow("too late") << std::vector<Chunk>{{kResponseMs + 400, reply}} << 150.0
                              << Exchange::Outcome::NoReply << Verdict::Incomplete << 0;
}

void TestMaster::replies() {
    QFETCH(std::vector<Chunk>, chunks);
    QFETCH(double, interCharMs);
    QFETCH(Exchange::Outcome, outcome);
    QFETCH(Verdict, verdict);
    QFETCH(int, trailing);

    PtyPeer peer([&](const ByteArray&, const termios&) { return chunks; });
    QVERIFY(peer.Ok());
    SetPorts({peer.Path()});
    master::Master m;
    QCOMPARE(m.Open(1, k9600), PortStatus::Ok);
    m.SetResponseTimeoutMs(kResponseMs);
    m.SetInterCharTimeoutMs(interCharMs);
    QSignalSpy spy(&m, &master::Master::finished);
    const ByteArray request = master::ReadRequest(1, 0x0021);
    QVERIFY(m.Send(request));
    QVERIFY(m.Busy());
    Exchange e;
    QVERIFY(WaitExchange(spy, e));
    QVERIFY(!m.Busy());
    QCOMPARE(peer.Requests(), std::vector<ByteArray>{request});
    QCOMPARE(e.request, request);
    QCOMPARE(e.outcome, outcome);
    QCOMPARE(e.check.verdict, verdict);
    QCOMPARE(int(e.check.Trailing()), trailing);
    QCOMPARE(e.requestMs, 8 * 10 * 1000.0 / 9600);
    if (outcome == Exchange::Outcome::NoReply) {
        QVERIFY(e.received.empty());
        QCOMPARE(e.firstByteMs, -1.0);
        QVERIFY2(e.elapsedMs >= kResponseMs, qPrintable(QString::number(e.elapsedMs)));
    } else {
        QVERIFY(e.firstByteMs >= 0 && e.lastByteMs >= e.firstByteMs);
        QVERIFY(e.elapsedMs >= e.lastByteMs);
    }
    if (verdict == Verdict::Accepted) {
        QCOMPARE(e.Register(0), std::optional<std::uint16_t>(0x1234));
        QVERIFY2(e.elapsedMs < 1000, qPrintable(QString::number(e.elapsedMs)));
    } else {
        QCOMPARE(e.Register(0), std::nullopt);
    }
    QTest::qWait(50);
    QCOMPARE(spy.count(), 0);
}

void TestMaster::openAndLine() {
    QTemporaryDir dir;
    Pty free, held;
    QVERIFY(dir.isValid() && free.Ok() && held.Ok());
    QSerialPort holder;
    holder.setPortName(held.Path());
    QVERIFY(holder.open(QIODevice::ReadWrite));
    SetPorts({dir.filePath("missing"), held.Path(), free.Path()});

    master::Master m;
    QCOMPARE(m.Open(1, k9600), PortStatus::NoDevice);
    QCOMPARE(m.Open(2, k9600), PortStatus::Busy);
    QVERIFY(!m.IsOpen());
    QVERIFY(holder.isOpen());
    QCOMPARE(m.SetLine(k9600), PortStatus::NotOpen);

    QCOMPARE(m.Open(3, {19200, Parity::None, 2}), PortStatus::Ok);
    QCOMPARE(m.Port(), 3);
    QVERIFY(free.Attr().c_cflag & CSTOPB);
    // A pseudo-terminal carries no parity: refused, unless the master may send without.
    QCOMPARE(m.SetLine({9600, Parity::Even, 1}), PortStatus::ParityNotHeld);
    QCOMPARE(m.SetLine({9600, Parity::Odd, 1}), PortStatus::ParityNotHeld);
    m.SetExactParity(false);
    QCOMPARE(m.SetLine({9600, Parity::Odd, 1}), PortStatus::Ok);
    QCOMPARE(m.SetLine({43000, Parity::None, 1}), PortStatus::SpeedNotInTable);
    QCOMPARE(m.SetLine({9600, Parity::None, 3}), PortStatus::SettingRefused);
    QCOMPARE(m.SetLine({300, Parity::None, 1}), PortStatus::Ok);
    const termios line = free.Attr();
    QCOMPARE(cfgetospeed(&line), speed_t(B300));

    // A port refused at open is closed again.
    QCOMPARE(m.Open(3, {9600, Parity::Even, 1}), PortStatus::Ok);
    m.SetExactParity(true);
    QCOMPARE(m.Open(3, {9600, Parity::Even, 1}), PortStatus::ParityNotHeld);
    QVERIFY(!m.IsOpen());
    QCOMPARE(sio_open(3), int(Sio::Ok));
    sio_close(3);
}

void TestMaster::sendRefusals() {
    PtyPeer peer([](const ByteArray&, const termios&) { return std::vector<Chunk>{}; });
    QVERIFY(peer.Ok());
    SetPorts({peer.Path()});
    master::Master m;
    const ByteArray request = master::ReadRequest(1, 0x001E);
    QVERIFY(!m.Send(request));
    QCOMPARE(m.Open(1, k9600), PortStatus::Ok);
    QVERIFY(!m.Send(Spoiled(request)));
    QVERIFY(!m.Send({0x01, 0x03}));
    QVERIFY(!m.Send(PtyPeer::Frame({0x01, 0x04, 0x00, 0x00, 0x00, 0x01})));
    QVERIFY(m.Send(request));
    QVERIFY(!m.Send(request));
    QTRY_COMPARE_WITH_TIMEOUT(peer.Requests().size(), std::size_t{1}, 5000);
}

void TestMaster::cancelDropsLateReply() {
    int requests = 0;
    PtyPeer peer([&](const ByteArray& request, const termios&) {
        // The first answer comes late, after the request was abandoned.
        ++requests;
        const std::uint16_t value = requests == 1 ? 0x0BAD : 0x600D;
        return std::vector<Chunk>{{requests == 1 ? 200 : 0, PtyPeer::ReadReply(request[0], value)}};
    });
    QVERIFY(peer.Ok());
    SetPorts({peer.Path()});
    master::Master m;
    QCOMPARE(m.Open(1, k9600), PortStatus::Ok);
    m.SetResponseTimeoutMs(1000);
    QSignalSpy spy(&m, &master::Master::finished);
    QVERIFY(m.Send(master::ReadRequest(1, 0x0021)));
    QTRY_COMPARE_WITH_TIMEOUT(requests, 1, 5000);
    m.Cancel();
    QVERIFY(!m.Busy());
    QTest::qWait(400);
    QCOMPARE(spy.count(), 0);

    QVERIFY(m.Send(master::ReadRequest(1, 0x0021)));
    Exchange e;
    QVERIFY(WaitExchange(spy, e));
    QCOMPARE(e.Register(0), std::optional<std::uint16_t>(0x600D));
    QCOMPARE(e.check.Trailing(), std::size_t{0});
}

void TestMaster::lostPort() {
    auto peer = std::make_unique<PtyPeer>(
        [](const ByteArray&, const termios&) { return std::vector<Chunk>{}; });
    QVERIFY(peer->Ok());
    SetPorts({peer->Path()});
    master::Master m;
    QCOMPARE(m.Open(1, k9600), PortStatus::Ok);
    m.SetResponseTimeoutMs(3000);
    QSignalSpy spy(&m, &master::Master::finished);
    QVERIFY(m.Send(master::ReadRequest(1, 0x0021)));
    QTRY_COMPARE_WITH_TIMEOUT(peer->Requests().size(), std::size_t{1}, 5000);
    peer.reset();
    Exchange e;
    QVERIFY(WaitExchange(spy, e, 2000));
    QCOMPARE(e.outcome, Exchange::Outcome::Lost);
    QVERIFY(!m.IsOpen());
    QCOMPARE(spy.count(), 0);
}

void TestMaster::againstSimulator() {
    SimProcess sim(
        {"--model", "K", "--baud", "19200", "--stop", "2", "--address", "17", "--id", "0x4D2"});
    QVERIFY(!sim.device.isEmpty());
    SetPorts({sim.device});
    master::Master m;
    QCOMPARE(m.Open(1, {19200, Parity::None, 2}), PortStatus::Ok);
    m.SetResponseTimeoutMs(1000);
    QSignalSpy spy(&m, &master::Master::finished);
    Exchange e;
    for (const auto& [station, address, value] :
         {std::tuple{0, 0x001E, 17}, std::tuple{17, 0x0021, 0x4D2}, std::tuple{17, 0x00DC, 16}}) {
        QVERIFY(m.Send(master::ReadRequest(std::uint8_t(station), std::uint16_t(address))));
        QVERIFY(WaitExchange(spy, e));
        QCOMPARE(e.Register(0), std::optional<std::uint16_t>(value));
    }
    // The module does not understand another stop bit setting.
    QCOMPARE(m.SetLine({19200, Parity::None, 1}), PortStatus::Ok);
    m.SetResponseTimeoutMs(200);
    QVERIFY(m.Send(master::ReadRequest(0, 0x001E)));
    QVERIFY(WaitExchange(spy, e));
    QCOMPARE(e.outcome, Exchange::Outcome::NoReply);
}

void TestMaster::lateRepliesNeverAnswerAnother_data() {
    QTest::addColumn<int>("delayMs");
    QTest::addColumn<int>("retries");
    QTest::addColumn<bool>("allRead");
    // Every read is answered with its own address, after the delay, whatever
    // else was sent meanwhile (a module that hears each request apart); the
    // response timeout is 300 ms.
    QTest::newRow("prompt") << 20 << 2 << true;
    QTest::newRow("just late, retried") << 350 << 2 << true;
    QTest::newRow("late beyond one retry") << 700 << 2 << true;
    QTest::newRow("late beyond every retry") << 1300 << 2 << false;
    QTest::newRow("late, not retried") << 450 << 0 << false;
}

// Reads three registers one after the other as a command-line read does, each
// retried when unanswered, and stops at the first that stays unanswered: every
// value taken must be its own register's.
void TestMaster::lateRepliesNeverAnswerAnother() {
    QFETCH(int, delayMs);
    QFETCH(int, retries);
    QFETCH(bool, allRead);
    PtyPeer peer([&](const ByteArray& request, const termios&) {
        return std::vector<Chunk>{
            {delayMs, PtyPeer::ReadReply(request[0], PtyPeer::Address(request))}};
    });
    QVERIFY(peer.Ok());
    SetPorts({peer.Path()});
    master::Master m;
    QCOMPARE(m.Open(1, k9600), PortStatus::Ok);
    m.SetResponseTimeoutMs(kResponseMs);
    QSignalSpy spy(&m, &master::Master::finished);
    int right = 0;
    for (const std::uint16_t address : {0x0010, 0x0020, 0x0030}) {
        std::optional<std::uint16_t> value;
        for (int attempt = 0; attempt <= retries && !value; ++attempt) {
            QVERIFY(m.Send(master::ReadRequest(1, address)));
            Exchange e;
            QVERIFY(WaitExchange(spy, e, 20000));
            value = e.Register(0);
        }
        if (!value) {
            break;
        }
        QCOMPARE(*value, address);
        ++right;
    }
    QCOMPARE(right == 3, allRead);
}

void TestMaster::retryTakesLateReply() {
    int requests = 0;
    PtyPeer peer([&](const ByteArray& request, const termios&) {
        // Only the first try is answered, late; the same request again may take it.
        ++requests;
        if (requests > 1) {
            return std::vector<Chunk>{};
        }
        return std::vector<Chunk>{{kResponseMs + 100, PtyPeer::ReadReply(request[0], 0x0021)}};
    });
    QVERIFY(peer.Ok());
    SetPorts({peer.Path()});
    master::Master m;
    QCOMPARE(m.Open(1, k9600), PortStatus::Ok);
    m.SetResponseTimeoutMs(kResponseMs);
    QSignalSpy spy(&m, &master::Master::finished);
    const ByteArray request = master::ReadRequest(1, 0x0021);
    Exchange e;
    QVERIFY(m.Send(request));
    QVERIFY(WaitExchange(spy, e));
    QCOMPARE(e.outcome, Exchange::Outcome::NoReply);
    QVERIFY(m.Send(request));
    QVERIFY(WaitExchange(spy, e));
    QCOMPARE(e.quietMs, 0.0);
    QCOMPARE(e.Register(0), std::optional<std::uint16_t>(0x0021));

    // A different request after it waits until a second late reply could have come.
    QVERIFY(m.Send(master::ReadRequest(1, 0x001E)));
    QVERIFY(WaitExchange(spy, e));
    QVERIFY2(e.quietMs >= kResponseMs, qPrintable(QString::number(e.quietMs)));
    QCOMPARE(e.outcome, Exchange::Outcome::NoReply);
}

void TestMaster::chatteringLine_data() {
    QTest::addColumn<int>("everyMs");
    QTest::addColumn<int>("bytesEach");
    QTest::addColumn<bool>("overflows");
    // A random byte every 20 ms never lets the inter-character timeout end the reply.
    QTest::newRow("a byte every 20 ms") << 20 << 1 << false;
    // A flood: far more than a frame, all but a few KiB only counted.
    QTest::newRow("flood") << 1 << 512 << true;
}

void TestMaster::chatteringLine() {
    QFETCH(int, everyMs);
    QFETCH(int, bytesEach);
    QFETCH(bool, overflows);
    Pty line;
    QVERIFY(line.Ok());
    SetPorts({line.Path()});
    QTimer chatter;
    quint32 seed = 7;
    connect(&chatter, &QTimer::timeout, &chatter, [&] {
        ByteArray bytes(static_cast<std::size_t>(bytesEach));
        for (std::uint8_t& b : bytes) {
            seed = seed * 1103515245u + 12345u;
            // Never a read's function code: the bytes must begin no reply.
            b = static_cast<std::uint8_t>((seed >> 16) | 0x40);
        }
        line.WriteSome(bytes);
    });
    master::Master m;
    QCOMPARE(m.Open(1, k9600), PortStatus::Ok);
    m.SetResponseTimeoutMs(500);
    // Room for a loaded machine's late timers between the chatter's bytes.
    m.SetInterCharTimeoutMs(100);
    chatter.start(everyMs);
    QSignalSpy spy(&m, &master::Master::finished);
    const ByteArray request = master::ReadRequest(1, 0x0021);
    QElapsedTimer clock;
    clock.start();
    QVERIFY(m.Send(request));
    Exchange e;
    QVERIFY(WaitExchange(spy, e, 10000));
    const qint64 took = clock.elapsed();
    chatter.stop();
    QVERIFY(e.Busy());
    QCOMPARE(e.receivedCount > master::Master::kKeptBytes, overflows);
    QVERIFY(!e.Answered());
    QVERIFY(e.received.size() <= master::Master::kKeptBytes);
    QVERIFY(e.receivedCount >= e.received.size());
    // Bound by the deadline, with room for a loaded machine.
    QVERIFY2(took < m.DeadlineMs(request) + 1000, qPrintable(QString::number(took)));
    const QString text = master::LineBusyText(e);
    QVERIFY2(text.contains(QString::number(e.receivedCount % 1000)), qPrintable(text));
}

void TestMaster::drainOnOpen_data() {
    QTest::addColumn<int>("baud");
    // Bytes on the line once the port is open, before its first request, with
    // the pause before each chunk; the last owner's reply to a read of B1.
    QTest::addColumn<std::vector<Chunk>>("stale");
    QTest::addColumn<bool>("quiet"); // whether the line falls quiet before the drain's bound

    // At 300 bit/s the drain's quiet is 128 ms of frame gap and 20 ms of
    // adapter latency: room for a loaded machine's timers around the chunks.
    const ByteArray reply = PtyPeer::ReadReply(1, 3950);
    QTest::newRow("quiet line") << 300 << std::vector<Chunk>{} << true;
    QTest::newRow("a reply on its way") << 300 << std::vector<Chunk>{{10, reply}} << true;
    // Each piece within the quiet of the one before: one frame arriving slowly.
    QTest::newRow("a reply in pieces") << 300
                                       << std::vector<Chunk>{{10, Part(reply, 0, 3)},
                                                             {90, Part(reply, 3, 2)},
                                                             {90, Part(reply, 5, 2)}}
                                       << true;
    // A byte every 5 ms for 0.4 s never lets it fall quiet: bounded by the
    // time of the request's own reply (7 bytes, 8 ms at 9600 bit/s), as long as
    // anything left on the line that could pass for it.
    std::vector<Chunk> chatter;
    for (int i = 0; i < 80; ++i)
        chatter.push_back({5, {0x55}});
    QTest::newRow("chattering line") << 9600 << chatter << false;
}

// What is on the line when a port opens is the last owner's, and a reply on
// its way may arrive after the first request was written, taken for its reply:
// the first request waits for a quiet line and throws away what came before.
void TestMaster::drainOnOpen() {
    QFETCH(int, baud);
    QFETCH(std::vector<Chunk>, stale);
    QFETCH(bool, quiet);
    constexpr std::uint16_t kOwn = 1;
    PtyPeer peer([](const ByteArray& request, const termios&) {
        return std::vector<Chunk>{{20, PtyPeer::ReadReply(request[0], kOwn)}};
    });
    QVERIFY(peer.Ok());
    master::Master m;
    const LineSetting line{baud, Parity::None, 1};
    QVERIFY(OpenOn(m, peer.Path(), line, kResponseMs));
    int at = 0;
    std::size_t staleBytes = 0;
    for (const Chunk& chunk : stale) {
        at += chunk.afterMs;
        staleBytes += chunk.bytes.size();
        QTimer::singleShot(at, Qt::PreciseTimer, &peer,
                           [&peer, bytes = chunk.bytes] { peer.Line().WriteSome(bytes); });
    }
    QSignalSpy spy(&m, &master::Master::finished);
    QVERIFY(m.Send(master::ReadRequest(1, protocol::reg::Station)));
    Exchange e;
    QVERIFY(WaitExchange(spy, e));
    QCOMPARE(peer.Requests().size(), std::size_t{1});
    const double drainMs = master::FrameGapMs(line) + master::Master::kAdapterLatencyMs;
    QCOMPARE(m.DrainQuietMs(), drainMs);
    if (!quiet) {
        // Cut short at the time of the request's own reply. (A loaded machine
        // may stall the chatter long enough to look quiet: only the bound is
        // certain.)
        const std::size_t replyBytes = protocol::kReadReplyOverhead + protocol::kRegisterSize;
        const double boundMs = drainMs + master::CharactersMs(line, double(replyBytes));
        QVERIFY2(e.quietMs < boundMs + 200, qPrintable(QString::number(e.quietMs)));
        QVERIFY2(e.quietReached || e.quietMs >= boundMs - 1,
                 qPrintable(QString::number(e.quietMs)));
        QVERIFY(e.discarded > 0);
        return;
    }
    QVERIFY(e.quietReached);
    QCOMPARE(e.Register(0), std::optional<std::uint16_t>(kOwn));
    QCOMPARE(e.discarded, staleBytes);
    // The quiet counts from the last stale byte (the port reads it a little after).
    const double lastAt = at;
    QVERIFY2(e.quietMs >= lastAt + drainMs - 1 && e.quietMs < lastAt + drainMs + 200,
             qPrintable(QString::number(e.quietMs)));
}

void TestMaster::closeWaitsOutReplyDue_data() {
    QTest::addColumn<int>("answerMs"); // when the device answers; -1 never
    QTest::addColumn<bool>("abandon"); // the request abandoned on the line
    QTest::addColumn<int>("closeAfterMs");
    QTest::addColumn<double>("dueMs"); // what the close waits, about

    // 9600 bit/s, response timeout 300 ms: a late reply may begin within the
    // module's silence and turnaround (104 ms) after the timeout, and takes its
    // own time (7 characters, 7.3 ms) and the silence that ends it (24 ms).
    const double late = master::FrameGapMs(k9600) + master::Master::kTurnaroundAllowanceMs +
                        master::CharactersMs(k9600, 7) + master::FrameGapMs(k9600) +
                        master::Master::kAdapterLatencyMs;
    QTest::newRow("answered") << 20 << false << 0 << 0.0;
    QTest::newRow("no reply") << -1 << false << 0 << late;
    QTest::newRow("no reply, closed after the allowance") << -1 << false << 200 << 0.0;
    // Given up at once: its reply may still come for the whole response timeout.
    QTest::newRow("abandoned on the line")
        << -1 << true << 0 << master::CharactersMs(k9600, 8) + kResponseMs + late;
}

// A port closed while a reply given up may still come would leave it on the
// line for the next owner: Close waits it out, and only then.
void TestMaster::closeWaitsOutReplyDue() {
    QFETCH(int, answerMs);
    QFETCH(bool, abandon);
    QFETCH(int, closeAfterMs);
    QFETCH(double, dueMs);
    PtyPeer peer([&](const ByteArray& request, const termios&) {
        if (answerMs < 0)
            return std::vector<Chunk>{};
        return std::vector<Chunk>{{answerMs, PtyPeer::ReadReply(request[0], 1)}};
    });
    QVERIFY(peer.Ok());
    master::Master m;
    QVERIFY(OpenOn(m, peer.Path(), k9600, kResponseMs));
    QSignalSpy spy(&m, &master::Master::finished);
    QElapsedTimer sent;
    QVERIFY(m.Send(master::ReadRequest(1, protocol::reg::Station)));
    QCOMPARE(m.ReplyDueMs(), 0.0);
    if (abandon) {
        QTRY_COMPARE_WITH_TIMEOUT(peer.Requests().size(), std::size_t{1}, 5000);
        sent.start(); // the request was written a little before it was heard
        m.Cancel();
    } else {
        Exchange e;
        QVERIFY(WaitExchange(spy, e));
        QCOMPARE(e.Answered(), answerMs >= 0);
        sent.start(); // an unanswered one is reckoned from its end
    }
    QTest::qWait(closeAfterMs);
    const double due = m.ReplyDueMs();
    const double since = MsSince(sent);
    // What is left of the allowance, give or take the time since it was reckoned from.
    QVERIFY2(due <= std::max(0.0, dueMs - since) + 1 &&
                 due >= std::max(0.0, dueMs - since - (abandon ? 50 : 20)),
             qPrintable(QStringLiteral("%1 of %2 after %3 ms").arg(due).arg(dueMs).arg(since)));
    QElapsedTimer closing;
    closing.start();
    m.Close();
    const double took = MsSince(closing);
    QVERIFY(!m.IsOpen());
    QCOMPARE(m.ReplyDueMs(), 0.0);
    QVERIFY2(took >= due - 1 && took < due + 100, qPrintable(QString::number(took)));
}

// One owner of a port gives a read up, the module answers it late, and the
// next owner (the next run of qtm830ctl) reads another register: it must get
// that register's value, not the late reply, which says nothing of which
// register it holds.
void TestMaster::nextOwnerHearsNoLateReply_data() {
    QTest::addColumn<bool>("handOn");
    // The first owner holds the port until the reply can no longer come.
    QTest::newRow("waited out") << false;
    // The first owner lets go at once (a cancelled sweep); the next one's
    // first request waits out what was left due.
    QTest::newRow("handed on") << true;
}

void TestMaster::nextOwnerHearsNoLateReply() {
    QFETCH(bool, handOn);
    // Late by 40 ms after the first owner's 200 ms, well within the 104 ms a
    // late reply is allowed.
    ThreadedModule module(240);
    QVERIFY(module.Ok());
    constexpr std::uint16_t kFirst = protocol::reg::HardwareId;
    constexpr std::uint16_t kNext = protocol::reg::Station;
    Exchange e;
    {
        master::Master first;
        QVERIFY(OpenOn(first, module.Path(), k9600, 200));
        QSignalSpy spy(&first, &master::Master::finished);
        QVERIFY(first.Send(master::ReadRequest(1, kFirst)));
        QVERIFY(WaitExchange(spy, e));
        QCOMPARE(e.outcome, Exchange::Outcome::NoReply);
        if (handOn)
            first.CloseNow();
        else
            first.Close();
    }
    master::Master next;
    QVERIFY(OpenOn(next, module.Path(), k9600, 1000));
    QSignalSpy spy(&next, &master::Master::finished);
    QVERIFY(next.Send(master::ReadRequest(1, kNext)));
    QVERIFY(WaitExchange(spy, e));
    QCOMPARE(e.Register(0), std::optional<std::uint16_t>(kNext));
    // Handed on, the late reply reaches the next owner while it drains, and is
    // thrown away whole.
    const std::size_t lateReply = protocol::kReadReplyOverhead + protocol::kRegisterSize;
    QCOMPARE(e.discarded, handOn ? lateReply : std::size_t{0});
}

QTEST_GUILESS_MAIN(TestMaster)
#include "tst_master.moc"
