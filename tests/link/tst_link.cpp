// SPDX-License-Identifier: GPL-3.0-or-later
// The link end to end on pseudo-terminals: both framings' main path against
// the simulated module, and the traffic signal that -v, the monitor and the
// session log read. Real time passes there, so every wait has a wide margin.
// The window's rhythm is timed exactly on a fake clock against a scripted
// module (as the master's and the batch's are in tst_master_clock, tst_batch).
#include "../support/frames.h"
#include "../support/pty.h"
#include "../support/scriptedline.h"
#include "../tools/sim_process.h"
#include "link/link.h"
#include "master/master.h"
#include "protocol/commands.h"
#include "protocol/frame.h"
#include "protocol/registers.h"
#include "serial/ccomm.h"
#include "serial/pcomm/pcomm.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

Q_DECLARE_METATYPE(links::Framing)

namespace {

using Kind = links::Traffic::Kind;

constexpr master::LineSetting k9600{9600, master::Parity::None, 1};
constexpr std::uint8_t kSimStation = 1;
constexpr std::uint8_t kAbsentStation = 9;
constexpr std::uint16_t kSimId = 14972; // qtm830-sim's hardware ID unless told
// Far beyond any reply here, also on a loaded machine.
constexpr int kWaitMs = 10000;
constexpr int kResponseTimeoutMs = 300;

void SetPorts(const QStringList& paths) {
    qputenv("QTM830_PORTS", paths.join(u':').toLocal8Bit());
    sio_ResetPortTable();
}

QString Kinds(const std::vector<links::Traffic>& traffic) {
    QStringList names;
    for (const links::Traffic& entry : traffic) {
        switch (entry.kind) {
        case Kind::Sent:
            names << QStringLiteral("sent");
            break;
        case Kind::Received:
            names << QStringLiteral("received");
            break;
        case Kind::Frame:
            names << QStringLiteral("frame");
            break;
        case Kind::Invalid:
            names << QStringLiteral("invalid");
            break;
        case Kind::NoReply:
            names << QStringLiteral("no-reply");
            break;
        case Kind::Discarded:
            names << QStringLiteral("discarded");
            break;
        }
    }
    return names.join(u' ');
}

// What a link's traffic signal carried.
struct Recorder {
    explicit Recorder(links::Link& link) {
        QObject::connect(&link, &links::Link::traffic, [this](const links::Traffic& entry) {
            links::Traffic kept = entry;
            kept.request = nullptr;                             // valid only while delivered
            kept.count = entry.request ? entry.request->id : 0; // reused: who it belongs to
            traffic.push_back(kept);
        });
    }
    std::vector<links::Traffic> traffic;
};

} // namespace

class TestLink : public QObject {
    Q_OBJECT

private slots:
    void readsThroughEitherFraming_data();
    void readsThroughEitherFraming();
    void bytesBeforeARequestAreDiscarded();
    void windowRhythmOnAFakeClock_data();
    void windowRhythmOnAFakeClock();
    void responseTimeoutsWithinBounds_data();
    void responseTimeoutsWithinBounds();
};

void TestLink::readsThroughEitherFraming_data() {
    QTest::addColumn<links::Framing>("framing");
    QTest::addColumn<int>("station");
    QTest::addColumn<QString>("traffic");
    QTest::newRow("length, answered")
        << links::Framing::Length << int(kSimStation) << "sent received frame";
    QTest::newRow("length, no reply")
        << links::Framing::Length << int(kAbsentStation) << "sent no-reply";
    QTest::newRow("silence, answered")
        << links::Framing::Silence << int(kSimStation) << "sent received frame";
    QTest::newRow("silence, no reply")
        << links::Framing::Silence << int(kAbsentStation) << "sent no-reply";
}

// A read of the hardware ID: the outcome, and the traffic in the order it
// happened, each entry stamped and tied to the request on the line.
void TestLink::readsThroughEitherFraming() {
    QFETCH(links::Framing, framing);
    QFETCH(int, station);
    QFETCH(QString, traffic);

    SimProcess sim({"--model", "N"});
    QVERIFY(!sim.device.isEmpty());
    SetPorts({sim.device});
    links::Link link(framing);
    Recorder recorder(link);
    QSignalSpy settled(&link, &links::Link::settled);
    QCOMPARE(link.Open(1, k9600), serial::PortStatus::Ok);
    QCOMPARE(link.Name(), QStringLiteral("COM1"));
    if (framing == links::Framing::Length)
        link.Master().SetResponseTimeoutMs(kResponseTimeoutMs);
    const ByteArray frame =
        master::ReadRequest(static_cast<std::uint8_t>(station), protocol::reg::HardwareId);

    QElapsedTimer clock;
    clock.start();
    const QDateTime before = QDateTime::currentDateTime();
    const requests::Outcome outcome = link.Ask(links::Link::Asked(frame, 0));
    const qint64 tookMs = clock.elapsed();

    QCOMPARE(Kinds(recorder.traffic), traffic);
    const bool answered = station == kSimStation;
    QCOMPARE(outcome.Answered(), answered);
    if (answered)
        QCOMPARE(outcome.Register(0), std::optional<std::uint16_t>(kSimId));
    else
        QCOMPARE(outcome.kind, requests::Outcome::Kind::NoReply);
    QCOMPARE(recorder.traffic.front().bytes, frame);
    for (const links::Traffic& entry : recorder.traffic) {
        QVERIFY(entry.count != 0); // each tied to the request
        QVERIFY(entry.at.addMSecs(1) >= before && entry.at <= QDateTime::currentDateTime());
    }
    if (framing == links::Framing::Silence) {
        // The window's rhythm: a burst waits out its settle before it is judged,
        // and a request unanswered its whole response timeout.
        QCOMPARE(settled.isEmpty(), !answered);
        QVERIFY(tookMs >=
                (answered ? links::Link::kSettleIntervalMs : links::Link::kMinResponseTimeoutMs));
    } else {
        QVERIFY(tookMs < kWaitMs);
        if (answered)
            QVERIFY(recorder.traffic[1].ms > 0); // from the write to the last byte
    }
    link.Close();
    QVERIFY(!link.IsOpen());
}

// Bytes the line brought before a request cannot be its reply: the window's
// framing throws them away as it writes, and the traffic says so.
void TestLink::bytesBeforeARequestAreDiscarded() {
    Pty pty;
    QVERIFY(pty.Ok());
    SetPorts({pty.Path()});
    links::Link link(links::Framing::Silence);
    Recorder recorder(link);
    QCOMPARE(link.Open(1, k9600), serial::PortStatus::Ok);
    const ByteArray noise{0x55, 0xAA, 0x01};
    QVERIFY(pty.Write(noise));
    QTRY_VERIFY_WITH_TIMEOUT(link.Comm().DataLen() > 0, kWaitMs);
    const ByteArray frame = master::ReadRequest(kSimStation, protocol::reg::HardwareId);
    link.Submit(links::Link::Asked(frame, 0));
    QCOMPARE(Kinds(recorder.traffic), QStringLiteral("discarded sent"));
    QCOMPARE(recorder.traffic[0].bytes, noise);
    QCOMPARE(recorder.traffic[0].why, requests::Invalid::Unexpected);
    ByteArray written;
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            const ByteArray more = pty.ReadNow();
            written.insert(written.end(), more.begin(), more.end());
            return written.size() >= frame.size();
        }(),
        kWaitMs);
    QCOMPARE(written, frame);
    link.CloseNow();
    QVERIFY(!link.Queue().Busy());
}

void TestLink::windowRhythmOnAFakeClock_data() {
    QTest::addColumn<int>("firstMs"); // the reply's first half, after the write; -1 none
    QTest::addColumn<int>("restMs");  // its second half; -1 with the first
    QTest::addColumn<bool>("damagedFirst");
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<int>("endMs");
    QTest::addColumn<QString>("traffic");
    // Polls every 50 ms from the open; a burst ends at the first poll more than
    // 100 ms after the last that read bytes, and settles 300 ms. The response
    // timeout at 9600-N-1 for a read of one register is 1016 ms.
    QTest::newRow("prompt") << 20 << -1 << false << "answered" << 500 << "sent received frame";
    QTest::newRow("split within the burst gap")
        << 20 << 110 << false << "answered" << 600 << "sent received frame";
    QTest::newRow("split beyond the gap, within the settle")
        << 20 << 260 << false << "answered" << 750 << "sent received frame";
    QTest::newRow("no reply") << -1 << -1 << false << "no-reply" << 1016 << "sent no-reply";
    QTest::newRow("arriving at the timeout")
        << 990 << -1 << false << "answered" << 1450 << "sent received frame";
    QTest::newRow("late") << 1030 << -1 << false << "late" << 1500
                          << "sent no-reply received frame";
    QTest::newRow("damaged, then retried")
        << 20 << -1 << true << "answered" << 1000 << "sent received invalid sent received frame";
}

// The window's framing on its link's clock: poll, burst gap, settle, response
// timeout, its extension and a late reply, each at its exact time.
void TestLink::windowRhythmOnAFakeClock() {
    QFETCH(int, firstMs);
    QFETCH(int, restMs);
    QFETCH(bool, damagedFirst);
    QFETCH(QString, outcome);
    QFETCH(int, endMs);
    QFETCH(QString, traffic);

    const ByteArray reply = WithCrc({kSimStation, protocol::kReadHolding, 2, 0x3A, 0x7C});
    timing::FakeClock clock;
    ScriptedLine line(clock, [&](const ByteArray&, int index) {
        std::vector<ScriptedLine::Chunk> chunks;
        if (firstMs < 0)
            return chunks;
        ByteArray bytes = reply;
        if (damagedFirst && index == 0)
            bytes.back() ^= 0xFF;
        const auto half = bytes.begin() + (restMs < 0 ? 0 : std::ptrdiff_t(bytes.size() / 2));
        chunks.push_back(
            {double(firstMs), ByteArray(bytes.begin(), restMs < 0 ? bytes.end() : half)});
        if (restMs >= 0)
            chunks.push_back({double(restMs), ByteArray(half, bytes.end())});
        return chunks;
    });
    links::Link link(links::Framing::Silence, clock);
    Recorder recorder(link);
    QCOMPARE(link.Open(line.Port(), k9600), serial::PortStatus::Ok);
    QString got;
    double gotAt = -1;
    requests::Outcome result;
    const auto take = [&](const QString& kind, const requests::Outcome& o) {
        got = kind;
        gotAt = clock.NowMs();
        result = o;
    };
    connect(&link.Queue(), &requests::Queue::finished, this,
            [&](const requests::Request&, const requests::Outcome& o) {
                take(o.kind == requests::Outcome::Kind::NoReply ? "no-reply" : "answered", o);
            });
    connect(&link.Queue(), &requests::Queue::late, this,
            [&](const requests::Request&, const requests::Outcome& o) { take("late", o); });
    link.Submit(links::Link::Asked(master::ReadRequest(kSimStation, protocol::reg::HardwareId),
                                   damagedFirst ? 1 : 0));
    QVERIFY(clock.AdvanceUntil([&] { return got == outcome; }, 10000));
    QCOMPARE(gotAt, double(endMs));
    QCOMPARE(result.Register(0), firstMs < 0 ? std::nullopt : std::optional<std::uint16_t>(kSimId));
    // Nothing follows.
    clock.Advance(5000);
    QCOMPARE(Kinds(recorder.traffic), traffic);
    QCOMPARE(line.Requests().size(), std::size_t(damagedFirst ? 2 : 1));
    for (const links::Traffic& entry : recorder.traffic)
        QVERIFY(entry.at <= clock.Wall());
    link.Close();
    QVERIFY(!link.IsOpen());
    QVERIFY(!line.Held());
}

void TestLink::responseTimeoutsWithinBounds_data() {
    QTest::addColumn<int>("baud");
    for (const std::int32_t baud : protocol::kPortSpeeds)
        QTest::newRow(qPrintable(QString::number(baud))) << int(baud);
}

// Every request the window sends, at every line setting of every port speed:
// the wire time and the rhythm fit within the design's 1 s to 3 s unclamped.
void TestLink::responseTimeoutsWithinBounds() {
    QFETCH(int, baud);
    for (const protocol::Command& row : protocol::CommandTable()) {
        const std::size_t data = protocol::kRegisterSize * row.count;
        const bool read = row.function == protocol::kReadHolding;
        const std::size_t request = row.function == protocol::kWriteMultiple
                                        ? protocol::kRequestSize + 1 + data
                                        : protocol::kRequestSize;
        const std::size_t reply =
            read ? protocol::kReadReplyOverhead + data : protocol::kWriteReplySize;
        for (const master::Parity parity : {master::Parity::None, master::Parity::Even})
            for (const int stopBits : {1, 2}) {
                const master::LineSetting line{baud, parity, stopBits};
                const int ms = links::Link::ResponseTimeoutMs(line, request, reply);
                QVERIFY2(ms > links::Link::kMinResponseTimeoutMs &&
                             ms < links::Link::kMaxResponseTimeoutMs,
                         qPrintable(QStringLiteral("%1 bytes and %2 at %3: %4 ms")
                                        .arg(request)
                                        .arg(reply)
                                        .arg(master::SettingText(line))
                                        .arg(ms)));
            }
    }
    // The line's own bits: 15 characters of 10 bits at 9600 bit/s take 15.6 ms.
    QCOMPARE(links::Link::ResponseTimeoutMs(k9600, 8, 7), 1016);
}

QTEST_GUILESS_MAIN(TestLink)
#include "tst_link.moc"
