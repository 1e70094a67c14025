// SPDX-License-Identifier: GPL-3.0-or-later
// The master on a fake clock against a scripted line: framing by length and
// its timeouts to the millisecond, the deadline of a chattering line, late
// replies, the drain of a port just opened and the wait at its close. No real
// time passes, so no margin is needed and none of this can fail under load.
// The end-to-end cases on pseudo-terminals are in tst_master.
#include "../support/frames.h"
#include "../support/scriptedline.h"
#include "master/master.h"

#include <QTest>

#include <cmath>
#include <optional>

Q_DECLARE_METATYPE(std::vector<ScriptedLine::Chunk>)
Q_DECLARE_METATYPE(master::Exchange::Outcome)
Q_DECLARE_METATYPE(protocol::Verdict)

namespace {

using master::Exchange;
using master::LineSetting;
using master::Parity;
using master::PortStatus;
using protocol::Verdict;
using Chunks = std::vector<ScriptedLine::Chunk>;

constexpr LineSetting k9600{9600, Parity::None, 1};
constexpr std::uint16_t kB1 = 0x0258;
constexpr std::uint16_t kStation = 0x001E;
constexpr std::uint16_t kStationValue = 1;
constexpr std::uint16_t kB1Value = 3950;

ByteArray ReadReply(std::uint8_t station, std::uint16_t value) {
    return WithCrc({station, 0x03, 0x02, static_cast<std::uint8_t>(value >> 8),
                    static_cast<std::uint8_t>(value & 0xFF)});
}

ByteArray Part(const ByteArray& frame, std::size_t from, std::size_t count) {
    return ByteArray(frame.begin() + static_cast<std::ptrdiff_t>(from),
                     frame.begin() +
                         static_cast<std::ptrdiff_t>(std::min(frame.size(), from + count)));
}

std::uint16_t Address(const ByteArray& request) {
    return static_cast<std::uint16_t>(request[2] << 8 | request[3]);
}

// A register's value as the module holds it: B1 its coefficient, the station
// its address, any other its own address.
std::uint16_t Held(std::uint16_t address) {
    return address == kB1 ? kB1Value : address == kStation ? kStationValue : address;
}

// A module that answers one request after the other, the first after
// firstMs, each later one afterMs after it (or after the answer before).
ScriptedLine::Script Module(timing::FakeClock& clock, double firstMs, double afterMs = 5) {
    return [&clock, firstMs, afterMs, busyUntil = 0.0](const ByteArray& request,
                                                       int index) mutable -> Chunks {
        const double now = clock.NowMs();
        busyUntil = std::max(now + (index == 0 ? firstMs : afterMs), busyUntil + 1);
        return {{busyUntil - now, ReadReply(request[0], Held(Address(request)))}};
    };
}

// Bytes that begin no reply, whatever came before them.
ByteArray Noise(std::size_t count) {
    ByteArray bytes(count);
    quint32 seed = 7;
    for (std::uint8_t& b : bytes) {
        seed = seed * 1103515245u + 12345u;
        b = static_cast<std::uint8_t>((seed >> 16) | 0x40);
    }
    return bytes;
}

// Sends request and moves the clock on until it is over.
std::optional<Exchange> Ask(master::Master& m, timing::FakeClock& clock, const ByteArray& request) {
    std::optional<Exchange> done;
    const QMetaObject::Connection c =
        QObject::connect(&m, &master::Master::finished, [&](const Exchange& e) { done = e; });
    if (m.Send(request))
        clock.AdvanceUntil([&] { return done.has_value(); }, 60'000);
    QObject::disconnect(c);
    return done;
}

// A master on a fake clock with a scripted line behind it.
struct Bench {
    timing::FakeClock clock;
    ScriptedLine line{clock};
    master::Master master{clock};

    explicit Bench(double responseMs = 300) { master.SetResponseTimeoutMs(responseMs); }
    std::optional<Exchange> Ask(const ByteArray& request) { return ::Ask(master, clock, request); }
};

} // namespace

class TestMasterClock : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void framing_data();
    void framing();
    void chatteringLine_data();
    void chatteringLine();
    void lateReply_data();
    void lateReply();
    void drainOnOpen_data();
    void drainOnOpen();
    void closeWaitsOutReplyDue_data();
    void closeWaitsOutReplyDue();
    void deviceGone_data();
    void deviceGone();
};

void TestMasterClock::initTestCase() {
    qRegisterMetaType<Exchange>();
}

void TestMasterClock::framing_data() {
    QTest::addColumn<Chunks>("chunks");
    QTest::addColumn<double>("interCharMs"); // -1: automatic, 24 ms at 9600 bit/s
    QTest::addColumn<Exchange::Outcome>("outcome");
    QTest::addColumn<Verdict>("verdict");
    QTest::addColumn<double>("endMs"); // from the write

    // At 9600-N-1 the request takes 8.3 ms: the response timeout of 300 ms
    // ends at 309 ms, the automatic inter-character timeout is 24 ms.
    const ByteArray reply = ReadReply(1, 0x1234);
    const auto R = Exchange::Outcome::Reply;
    const auto None = Exchange::Outcome::NoReply;
    QTest::newRow("whole") << Chunks{{20, reply}} << -1.0 << R << Verdict::Accepted << 20.0;
    QTest::newRow("split, framed by length at its last byte, not by silence")
        << Chunks{{20, Part(reply, 0, 3)}, {120, Part(reply, 3, 4)}} << 2000.0 << R
        << Verdict::Accepted << 120.0;
    QTest::newRow("byte by byte within the inter-character timeout")
        << Chunks{{20, Part(reply, 0, 1)},
                  {43, Part(reply, 1, 1)},
                  {66, Part(reply, 2, 1)},
                  {89, Part(reply, 3, 4)}}
        << -1.0 << R << Verdict::Accepted << 89.0;
    QTest::newRow("a gap beyond the inter-character timeout ends it short")
        << Chunks{{20, Part(reply, 0, 3)}, {45, Part(reply, 3, 4)}} << -1.0 << R
        << Verdict::Incomplete << 44.0;
    QTest::newRow("begun before the response timeout, ended after it")
        << Chunks{{305, Part(reply, 0, 3)}, {320, Part(reply, 3, 4)}} << -1.0 << R
        << Verdict::Accepted << 320.0;
    QTest::newRow("trailing byte") << Chunks{{20,
                                              [&] {
                                                  ByteArray b = reply;
                                                  b.push_back(0xFF);
                                                  return b;
                                              }()}}
                                   << -1.0 << R << Verdict::Accepted << 20.0;
    QTest::newRow("exception") << Chunks{{20, WithCrc({0x01, 0x83, 0x02})}} << -1.0 << R
                               << Verdict::Exception << 20.0;
    QTest::newRow("bad CRC") << Chunks{{20,
                                        [&] {
                                            ByteArray b = reply;
                                            b.back() ^= 0xFF;
                                            return b;
                                        }()}}
                             << -1.0 << R << Verdict::BadCheck << 20.0;
    QTest::newRow("other station")
        << Chunks{{20, ReadReply(2, 0x1234)}} << -1.0 << R << Verdict::Mismatch << 20.0;
    QTest::newRow("stops short") << Chunks{{20, Part(reply, 0, 4)}} << -1.0 << R
                                 << Verdict::Incomplete << 44.0;
    // Bytes that begin no reply: one may still begin until the response timeout.
    QTest::newRow("garbage") << Chunks{{20, {0x55, 0xAA, 0x13}}} << -1.0 << R << Verdict::BadCheck
                             << 309.0;
    QTest::newRow("nothing") << Chunks{} << -1.0 << None << Verdict::Incomplete << 309.0;
    QTest::newRow("too late") << Chunks{{310, reply}} << -1.0 << None << Verdict::Incomplete
                              << 309.0;
}

void TestMasterClock::framing() {
    QFETCH(Chunks, chunks);
    QFETCH(double, interCharMs);
    QFETCH(Exchange::Outcome, outcome);
    QFETCH(Verdict, verdict);
    QFETCH(double, endMs);

    Bench b;
    b.line.SetScript([&](const ByteArray&, int index) { return index == 0 ? chunks : Chunks{}; });
    QCOMPARE(b.master.Open(b.line.Port(), k9600), PortStatus::Ok);
    if (interCharMs >= 0)
        b.master.SetInterCharTimeoutMs(interCharMs);
    // The first request after Open drains the line first: past it, times are the exchange's.
    const ByteArray request = master::ReadRequest(1, 0x0021);
    const std::optional<Exchange> e = b.Ask(request);
    QVERIFY(e);
    QCOMPARE(b.line.Requests().size(), std::size_t(1));
    QCOMPARE(b.line.Requests()[0].bytes, request);
    QCOMPARE(e->quietMs, std::ceil(b.master.DrainQuietMs()));
    QCOMPARE(e->outcome, outcome);
    QCOMPARE(e->check.verdict, verdict);
    QCOMPARE(e->elapsedMs, endMs);
    QCOMPARE(e->requestMs, 8 * 10 * 1000.0 / 9600);
    if (outcome == Exchange::Outcome::NoReply) {
        QVERIFY(e->received.empty());
        QCOMPARE(e->firstByteMs, -1.0);
    } else {
        QCOMPARE(e->firstByteMs, chunks.front().atMs);
    }
    QCOMPARE(e->Register(0),
             verdict == Verdict::Accepted ? std::optional<std::uint16_t>(0x1234) : std::nullopt);
}

void TestMasterClock::chatteringLine_data() {
    QTest::addColumn<double>("everyMs");
    QTest::addColumn<double>("untilMs"); // when the chatter stops, from the write
    QTest::addColumn<int>("bytesEach");
    QTest::addColumn<Exchange::Outcome>("outcome");
    QTest::addColumn<double>("endMs");

    // Chatter from 1 ms after the write; the response timeout ends at 309 ms.
    // A byte every 20 ms: each within the inter-character timeout, so no
    // silence ever ends the reply; the response timeout does, the bytes
    // having come through more than half of it.
    QTest::newRow("a byte every 20 ms")
        << 20.0 << 5000.0 << 1 << Exchange::Outcome::LineBusy << 309.0;
    // A flood: far more than a frame, all but a few KiB only counted.
    QTest::newRow("flood") << 1.0 << 5000.0 << 512 << Exchange::Outcome::LineBusy << 309.0;
    // Noise that stops within half the response timeout is a damaged reply:
    // retrying may help, unlike on a busy line.
    QTest::newRow("a burst that stops") << 5.0 << 100.0 << 1 << Exchange::Outcome::Reply << 309.0;
}

void TestMasterClock::chatteringLine() {
    QFETCH(double, everyMs);
    QFETCH(double, untilMs);
    QFETCH(int, bytesEach);
    QFETCH(Exchange::Outcome, outcome);
    QFETCH(double, endMs);

    Bench b(500);
    QCOMPARE(b.master.Open(b.line.Port(), k9600), PortStatus::Ok);
    b.master.SetResponseTimeoutMs(300);
    const double writeAt = std::ceil(b.master.DrainQuietMs());
    b.line.Chatter(writeAt + 1, writeAt + untilMs, everyMs,
                   Noise(static_cast<std::size_t>(bytesEach)));
    const ByteArray request = master::ReadRequest(1, 0x0021);
    const std::optional<Exchange> e = b.Ask(request);
    QVERIFY(e);
    QCOMPARE(e->outcome, outcome);
    QVERIFY(!e->Answered());
    QCOMPARE(e->elapsedMs, endMs);
    QVERIFY(e->elapsedMs <= b.master.DeadlineMs(request));
    QVERIFY(e->received.size() <= master::Master::kKeptBytes);
    QVERIFY(e->receivedCount >= e->received.size());
    QCOMPARE(e->receivedCount > master::Master::kKeptBytes, bytesEach * (endMs - 1) > 4096);
    if (e->Busy()) {
        // No wait at the close for a reply such a line would have garbled.
        QCOMPARE(b.master.ReplyDueMs() > 0, true);
        const double before = b.clock.NowMs();
        b.master.Close();
        QCOMPARE(b.clock.NowMs(), before);
    }
}

void TestMasterClock::lateReply_data() {
    QTest::addColumn<std::uint16_t>("second"); // the register the next request reads
    QTest::addColumn<int>("baud");             // the line it goes out at
    QTest::addColumn<double>("quietMs");       // it waited before it was written
    QTest::addColumn<int>("discarded");
    QTest::addColumn<int>("value"); // the register its exchange yields; -1 none

    // The first read, of B1, gets its reply 400 ms after the write: 91 ms after
    // its 309 ms response timeout. The module answers the next 5 ms after it.
    // A retry reads the same register: the late reply is as good as its own.
    QTest::newRow("a retry of the same request takes it")
        << kB1 << 9600 << 0.0 << 0 << int(kB1Value);
    // Nothing in a read's reply names its register: B1's value would pass for
    // the station. The quiet span (3.6 ms of gap and 100 ms of turnaround)
    // after the give-up, then the reply that began within it is let finish
    // and its silence pass: 115 ms, and the reply thrown away.
    QTest::newRow("another request waits for quiet and throws it away")
        << kStation << 9600 << 115.0 << 7 << int(kStationValue);
    // At another speed a late reply arrives garbled: nothing to wait for.
    QTest::newRow("at another speed, no wait") << kStation << 19200 << 0.0 << 0 << -1;
}

void TestMasterClock::lateReply() {
    QFETCH(std::uint16_t, second);
    QFETCH(int, baud);
    QFETCH(double, quietMs);
    QFETCH(int, discarded);
    QFETCH(int, value);

    Bench b;
    b.line.SetScript(Module(b.clock, 400));
    QCOMPARE(b.master.Open(b.line.Port(), k9600), PortStatus::Ok);
    const std::optional<Exchange> first = b.Ask(master::ReadRequest(1, kB1));
    QVERIFY(first);
    QCOMPARE(first->outcome, Exchange::Outcome::NoReply);
    const double gaveUp = b.clock.NowMs();
    if (baud != k9600.baud)
        QCOMPARE(b.master.SetLine({baud, Parity::None, 1}), PortStatus::Ok);

    const std::optional<Exchange> e = b.Ask(master::ReadRequest(1, second));
    QVERIFY(e);
    QCOMPARE(e->quietMs, quietMs);
    QCOMPARE(b.line.Requests().at(1).atMs, gaveUp + quietMs);
    QCOMPARE(int(e->discarded), discarded);
    if (discarded > 0)
        QCOMPARE(e->discardedFromMs, 400.0); // from the first request's write
    QCOMPARE(e->Register(0),
             value < 0 ? std::nullopt : std::optional<std::uint16_t>(std::uint16_t(value)));
}

void TestMasterClock::drainOnOpen_data() {
    QTest::addColumn<double>("lateMs"); // the last owner's reply, after its write; -1 none
    QTest::addColumn<bool>("handedOn"); // let go by a master of this program, not another's
    QTest::addColumn<bool>("chatter");  // the line chatters once the next owner opens it
    QTest::addColumn<double>("quietMs");
    QTest::addColumn<bool>("quietReached");
    QTest::addColumn<int>("discarded");
    QTest::addColumn<int>("value"); // the station read by the next owner; -1 none

    // The run before read B1 with a response timeout of 500 ms, gave up at
    // 509 ms and let the port go at once; the next run opens it 1 ms later and
    // reads the station. The module answers B1 lateMs after its request, and
    // the station 5 ms after its own. A reply that comes as the port opens is
    // waited for no longer than the next request's own reply would take
    // (24 ms of quiet and 7 bytes' time), then thrown away.
    QTest::newRow("its reply comes during the drain")
        << 520.0 << false << false << 31.0 << false << 7 << int(kStationValue);
    // 72 ms late: past the drain's quiet, within what the master left due.
    QTest::newRow("later, but left due within the program")
        << 580.0 << true << false << 134.0 << true << 7 << int(kStationValue);
    QTest::newRow("a quiet line: the drain's quiet alone")
        << -1.0 << false << false << 24.0 << true << 0 << int(kStationValue);
    // Bytes without end, one every 2 ms: the drain stops where the request's
    // own reply would have ended, throwing away the 16 that came, and the
    // request then finds a busy line.
    QTest::newRow("a chattering line") << -1.0 << false << true << 31.0 << false << 16 << -1;
}

void TestMasterClock::drainOnOpen() {
    QFETCH(double, lateMs);
    QFETCH(bool, handedOn);
    QFETCH(bool, chatter);
    QFETCH(double, quietMs);
    QFETCH(bool, quietReached);
    QFETCH(int, discarded);
    QFETCH(int, value);

    Bench before(500);
    before.line.SetScript(Module(before.clock, lateMs >= 0 ? lateMs : 5));
    QCOMPARE(before.master.Open(before.line.Port(), k9600), PortStatus::Ok);
    // Open and asked before this test's time begins: its own drain is no concern here.
    std::optional<Exchange> given;
    if (lateMs >= 0) {
        given = before.Ask(master::ReadRequest(1, kB1));
        QVERIFY(given);
        QCOMPARE(given->outcome, Exchange::Outcome::NoReply);
        QCOMPARE(given->elapsedMs, 509.0);
    }
    before.master.CloseNow();
    if (!handedOn)
        before.line.ForgetDue();
    before.clock.Advance(1);
    const double openedAt = before.clock.NowMs();

    master::Master next(before.clock);
    next.SetResponseTimeoutMs(1000);
    QCOMPARE(next.Open(before.line.Port(), k9600), PortStatus::Ok);
    if (chatter)
        before.line.Chatter(openedAt + 1, openedAt + 5000, 2, Noise(1));
    const std::optional<Exchange> e = Ask(next, before.clock, master::ReadRequest(1, kStation));
    QVERIFY(e);
    QCOMPARE(e->quietMs, quietMs);
    QCOMPARE(e->quietReached, quietReached);
    QCOMPARE(int(e->discarded), discarded);
    QCOMPARE(e->Register(0),
             value < 0 ? std::nullopt : std::optional<std::uint16_t>(std::uint16_t(value)));
    // Never the last owner's value in place of the station.
    QVERIFY(e->Register(0) != std::optional<std::uint16_t>(kB1Value));
    if (chatter)
        QCOMPARE(e->outcome, Exchange::Outcome::LineBusy);
    next.CloseNow();
}

void TestMasterClock::closeWaitsOutReplyDue_data() {
    QTest::addColumn<double>("lateMs");  // the reply to the first read, after its write
    QTest::addColumn<bool>("chatter");   // the line chatters through the first read
    QTest::addColumn<double>("blockMs"); // how long the close holds the port

    // Given up at 309 ms: a reply may begin within the quiet span (3.6 ms of
    // gap and 100 ms of turnaround) and takes 7.3 ms and 23.6 ms of silence to
    // end: the close holds the port 134.6 ms, and its bytes are thrown away.
    QTest::newRow("12 ms late") << 321.0 << false << 443.58 - 309;
    QTest::newRow("120 ms late") << 429.0 << false << 443.58 - 309;
    QTest::newRow("answered: closes at once") << 20.0 << false << 0.0;
    // A chattering line garbles any reply still due: nothing to wait out.
    QTest::newRow("a line that chattered") << -1.0 << true << 0.0;
}

void TestMasterClock::closeWaitsOutReplyDue() {
    QFETCH(double, lateMs);
    QFETCH(bool, chatter);
    QFETCH(double, blockMs);

    Bench b;
    if (lateMs >= 0)
        b.line.SetScript(Module(b.clock, lateMs));
    QCOMPARE(b.master.Open(b.line.Port(), k9600), PortStatus::Ok);
    const double writeAt = std::ceil(b.master.DrainQuietMs());
    if (chatter)
        b.line.Chatter(writeAt + 1, writeAt + 400, 2, Noise(1));
    const std::optional<Exchange> first = b.Ask(master::ReadRequest(1, kB1));
    QVERIFY(first);
    QCOMPARE(first->Answered(), lateMs >= 0 && lateMs < 309);
    const std::size_t heard = b.line.Heard();
    const double due = b.master.ReplyDueMs();
    const double before = b.clock.NowMs();
    b.master.Close();
    const double blocked = b.clock.NowMs() - before;
    QVERIFY2(std::abs(blocked - blockMs) < 0.01, qPrintable(QString::number(blocked)));
    QVERIFY(!b.master.IsOpen());
    QVERIFY(!b.line.Held());
    if (blockMs > 0) {
        QCOMPARE(blocked, due);
        // The reply came to the closing port, not to whoever opens it next.
        QCOMPARE(b.line.Heard(), heard + 7);
        QCOMPARE(b.line.Unheard(), std::size_t(0));
    }
    b.clock.Advance(1'000); // the chatter is over
    // The next owner hears nothing of it: the drain's quiet alone, then its own reply.
    master::Master next(b.clock);
    QCOMPARE(next.Open(b.line.Port(), k9600), PortStatus::Ok);
    const std::optional<Exchange> e = Ask(next, b.clock, master::ReadRequest(1, kStation));
    QVERIFY(e);
    QCOMPARE(e->discarded, std::size_t(0));
    QCOMPARE(e->quietMs, std::ceil(next.DrainQuietMs()));
    if (!chatter)
        QCOMPARE(e->Register(0), std::optional<std::uint16_t>(kStationValue));
}

void TestMasterClock::deviceGone_data() {
    QTest::addColumn<double>("goneMs"); // after the port was opened
    QTest::addColumn<double>("lateMs"); // the module's first reply; -1 none

    // While the request waits for its reply (written at 24 ms, after the drain).
    QTest::newRow("awaiting the reply") << 100.0 << -1.0;
    // While it waits for the line to fall quiet before it is written: a
    // request left unanswered leaves the next one waiting.
    QTest::newRow("waiting for quiet") << 24.0 + 309 + 50 << 400.0;
}

void TestMasterClock::deviceGone() {
    QFETCH(double, goneMs);
    QFETCH(double, lateMs);

    Bench b;
    b.line.SetScript(Module(b.clock, lateMs >= 0 ? lateMs : 1e6));
    QCOMPARE(b.master.Open(b.line.Port(), k9600), PortStatus::Ok);
    b.line.LoseAt(goneMs);
    if (lateMs >= 0) {
        const std::optional<Exchange> first = b.Ask(master::ReadRequest(1, kB1));
        QVERIFY(first);
        QCOMPARE(first->outcome, Exchange::Outcome::NoReply);
    }
    const std::optional<Exchange> e = b.Ask(master::ReadRequest(1, kStation));
    QVERIFY(e);
    QCOMPARE(e->outcome, Exchange::Outcome::Lost);
    QCOMPARE(b.clock.NowMs(), goneMs);
    QVERIFY(!b.master.IsOpen());
    QVERIFY(!b.line.Held());
    // Gone: no device to open again, and nothing to wait out at the close.
    QCOMPARE(b.master.Open(b.line.Port(), k9600), PortStatus::NoDevice);
}

QTEST_GUILESS_MAIN(TestMasterClock)
#include "tst_master_clock.moc"
