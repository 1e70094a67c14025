// SPDX-License-Identifier: GPL-3.0-or-later
// The link end to end on pseudo-terminals: both framings' main path against
// the simulated module, and the traffic signal that -v, the monitor and the
// session log read. Real time passes here, so every wait has a wide margin;
// the exact timing is tested on a fake clock (tst_batch, tst_master_clock).
#include "../support/pty.h"
#include "../tools/sim_process.h"
#include "link/link.h"
#include "master/master.h"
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

QTEST_GUILESS_MAIN(TestLink)
#include "tst_link.moc"
