// SPDX-License-Identifier: GPL-3.0-or-later
// The request queue on a line the test plays: what is written when, how each
// burst is cut into frames and bytes that make none, and which reply fills
// which request's fields, in the context that request was composed in.
#include "../support/fakeclock.h"
#include "../support/frames.h"
#include "protocol/commands.h"
#include "requests/queue.h"

#include <QEventLoop>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

namespace {

using protocol::Field;
using protocol::Op;

class TestLine : public requests::Line {
public:
    bool Write(const ByteArray& frame) override {
        if (refuse)
            return false;
        written.push_back(frame);
        if (clock)
            writtenAt.push_back(clock->NowMs());
        return true;
    }
    bool Receiving() const override { return receiving; }

    // With a clock, when each frame was written.
    const timing::Clock* clock = nullptr;
    std::vector<double> writtenAt;
    std::vector<ByteArray> written;
    bool refuse = false;
    bool receiving = false;
};

// A read of the request table, composed for station, model and resolution.
requests::Request Read(Op op, std::uint8_t station, int model = protocol::ModelN,
                       bool tempHigh = false, int timeoutMs = 1000) {
    requests::Request r;
    r.command = &protocol::FindRow(op);
    protocol::Inputs inputs;
    inputs.model = model;
    inputs.tempHigh = tempHigh;
    inputs.text = [station](protocol::Field field) {
        return field == protocol::Field::Station ? QString::number(station) : QString();
    };
    inputs.selection = [](protocol::Field) { return -1; };
    const protocol::Request composed = protocol::ComposeRequest(*r.command, inputs);
    r.frame = composed.frame;
    r.model = model;
    r.tempHigh = tempHigh;
    r.timeoutMs = timeoutMs;
    r.name = QStringLiteral("op %1").arg(int(op));
    return r;
}

// The text a reply put in field, or "-" when it put none.
QString Filled(const requests::Outcome& outcome, Field field) {
    for (const protocol::TextUpdate& t : outcome.effects.texts)
        if (t.field == field)
            return t.text;
    return QStringLiteral("-");
}

ByteArray Joined(std::initializer_list<ByteArray> parts) {
    ByteArray all;
    for (const ByteArray& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

} // namespace

Q_DECLARE_METATYPE(ByteArray)
Q_DECLARE_METATYPE(protocol::Op)
Q_DECLARE_METATYPE(requests::Invalid)

class TestRequests : public QObject {
    Q_OBJECT

private slots:
    void oneOnTheLineTheRestInOrder();
    void anotherOwnersRequestIsNeverReplaced();
    void decodedInTheContextItWasAskedIn();
    void stationZeroTakesAnyOneStation_data();
    void stationZeroTakesAnyOneStation();
    void burstsCutIntoFramesAndInvalidBytes_data();
    void burstsCutIntoFramesAndInvalidBytes();
    void lateReplyUntilSomethingElseIsSent();
    void noRequestWrittenInsideANestedLoop();
    void timeoutWaitsForArrivingBytesAndRetries();
    void refusedWriteEmptiesTheQueue();
    void lineTimedRequestsRetryUntilAnswered_data();
    void lineTimedRequestsRetryUntilAnswered();
    void timeoutsRetriesAndOrderOnTheClock_data();
    void timeoutsRetriesAndOrderOnTheClock();
};

void TestRequests::oneOnTheLineTheRestInOrder() {
    TestLine line;
    requests::Queue queue(line);
    QSignalSpy finished(&queue, &requests::Queue::finished);
    queue.Submit(Read(Op::ReadId, 1), true);
    queue.Submit(Read(Op::ReadStation, 1), true);
    queue.Submit(Read(Op::ReadModuleTemperature, 1), true);
    // Pressed again while waiting: the same place in the queue, the latest values.
    queue.Submit(Read(Op::ReadStation, 2), true);
    QCOMPARE(line.written.size(), std::size_t(1));
    QCOMPARE(queue.Waiting(), std::size_t(2));

    const ByteArray replies[] = {WithCrc({0x01, 0x03, 0x02, 0x3A, 0x7C}),
                                 WithCrc({0x02, 0x03, 0x02, 0x00, 0x02}),
                                 WithCrc({0x01, 0x03, 0x02, 0x00, 0xFD})};
    const Field fields[] = {Field::HardwareId, Field::NewStation, Field::ModuleTemperature};
    const char* const texts[] = {"14972", "2", "25.3"};
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(line.written.size(), std::size_t(i + 1));
        queue.Received(replies[i], QDateTime::currentDateTime());
        QCOMPARE(finished.size(), i + 1);
        const auto outcome = finished.last().at(1).value<requests::Outcome>();
        QCOMPARE(outcome.kind, requests::Outcome::Kind::Answered);
        QCOMPARE(Filled(outcome, fields[i]), QString(texts[i]));
    }
    QCOMPARE(line.written[1][0], std::uint8_t(2));
    QVERIFY(!queue.Busy());
}

void TestRequests::anotherOwnersRequestIsNeverReplaced() {
    // The trend's read of CH1 and CH2 waits; a press of the same button is a
    // request of its own behind it, not a takeover of the trend's.
    TestLine line;
    requests::Queue queue(line);
    const std::uint64_t onLine = queue.Submit(Read(Op::ReadId, 1), true);
    requests::Request trend = Read(Op::ReadStation, 1);
    trend.owner = 1;
    const std::uint64_t trendId = queue.Submit(trend);
    const std::uint64_t pressed = queue.Submit(Read(Op::ReadStation, 2), true);
    QVERIFY(pressed != trendId);
    QCOMPARE(queue.Waiting(), std::size_t(2));
    QVERIFY(queue.Holds(onLine) && queue.Holds(trendId) && queue.Holds(pressed));
    // A second press still replaces its own.
    QCOMPARE(queue.Submit(Read(Op::ReadStation, 3), true), pressed);
    queue.ClearWaiting();
    QVERIFY(queue.Holds(onLine));
    QVERIFY(!queue.Holds(trendId));
}

void TestRequests::decodedInTheContextItWasAskedIn() {
    // CH1 asked at 0.1 °C, offsets asked for model N: the resolution ticked and
    // the model changed afterwards do not reach the queue's requests.
    TestLine line;
    requests::Queue queue(line);
    QSignalSpy finished(&queue, &requests::Queue::finished);
    queue.Submit(Read(Op::ReadCh1, 1, protocol::ModelN, false));
    queue.Submit(Read(Op::ReadOffset1, 1, protocol::ModelN, false));
    queue.Submit(Read(Op::ReadOffset1, 1, protocol::ModelP, false));
    queue.Received(WithCrc({0x01, 0x03, 0x02, 0x00, 0xFA}), QDateTime::currentDateTime());
    queue.Received(WithCrc({0x01, 0x03, 0x02, 0x00, 0xFA}), QDateTime::currentDateTime());
    queue.Received(WithCrc({0x01, 0x03, 0x02, 0x00, 0xFA}), QDateTime::currentDateTime());
    QCOMPARE(finished.size(), 3);
    QCOMPARE(Filled(finished[0].at(1).value<requests::Outcome>(), Field::CH1), QString("25"));
    QCOMPARE(Filled(finished[1].at(1).value<requests::Outcome>(), Field::Offset1), QString("2.5"));
    QCOMPARE(Filled(finished[2].at(1).value<requests::Outcome>(), Field::Offset1), QString("25"));
    // The N offset and the P offset are different registers, asked as composed.
    QCOMPARE(line.written[1][3], std::uint8_t(0xF4));
    QCOMPARE(line.written[2][3], std::uint8_t(0xF8));
}

void TestRequests::stationZeroTakesAnyOneStation_data() {
    QTest::addColumn<Op>("op");
    QTest::addColumn<int>("station"); // asked (ignored by the station-00 rows)
    QTest::addColumn<int>("answeredBy");
    QTest::addColumn<bool>("answered");
    QTest::addColumn<QString>("values"); // B1|B2 or HardwareId
    QTest::newRow("station 00, from 00") << Op::ReadBValues << 0 << 0x00 << true << "3950|4100";
    QTest::newRow("station 00, from 1") << Op::ReadBValues << 0 << 0x01 << true << "3950|4100";
    QTest::newRow("station 00, from 247") << Op::ReadBValues << 0 << 0xF7 << true << "3950|4100";
    QTest::newRow("station 5, from 7") << Op::ReadId << 5 << 0x07 << false << "-";
    QTest::newRow("station 5, from 5") << Op::ReadId << 5 << 0x05 << true << "3950";
}

void TestRequests::stationZeroTakesAnyOneStation() {
    QFETCH(Op, op);
    QFETCH(int, station);
    QFETCH(int, answeredBy);
    QFETCH(bool, answered);
    QFETCH(QString, values);
    TestLine line;
    requests::Queue queue(line);
    QSignalSpy finished(&queue, &requests::Queue::finished);
    const requests::Request asked = Read(op, std::uint8_t(station));
    queue.Submit(asked);
    const bool two = asked.command->fields[1] != protocol::Field::None;
    ByteArray reply = {std::uint8_t(answeredBy), 0x03, std::uint8_t(two ? 4 : 2), 0x0F, 0x6E};
    if (two)
        reply.insert(reply.end(), {0x10, 0x04});
    queue.Received(WithCrc(reply), QDateTime::currentDateTime());
    QCOMPARE(finished.size(), 1);
    const auto outcome = finished[0].at(1).value<requests::Outcome>();
    QCOMPARE(outcome.Answered(), answered);
    const QString shown = two ? Filled(outcome, Field::B1) + "|" + Filled(outcome, Field::B2)
                              : Filled(outcome, Field::HardwareId);
    QCOMPARE(shown, values);
    // Only a station-00 request names who answered.
    QCOMPARE(outcome.station.has_value(), asked.AnyStation());
    if (asked.AnyStation())
        QCOMPARE(int(*outcome.station), answeredBy);
}

void TestRequests::burstsCutIntoFramesAndInvalidBytes_data() {
    QTest::addColumn<bool>("awaiting"); // a read of station 1's ID is on the line
    QTest::addColumn<ByteArray>("burst");
    QTest::addColumn<int>("frames");      // logged as received
    QTest::addColumn<QString>("invalid"); // the invalid pieces' reasons, in order
    QTest::addColumn<QString>("id");      // what the reply fills, "-" for nothing
    QTest::addColumn<int>("others");      // other frames the outcome names

    const ByteArray good = WithCrc({0x01, 0x03, 0x02, 0x3A, 0x7C});
    const ByteArray other = WithCrc({0x07, 0x03, 0x02, 0x00, 0x07});
    const ByteArray echo = WithCrc({0x01, 0x06, 0x00, 0x1E, 0x00, 0x03});
    ByteArray bad = good;
    bad.back() ^= 0x01;
    using I = requests::Invalid;
    const auto reasons = [](std::initializer_list<I> list) {
        QStringList out;
        for (I i : list)
            out << QString::number(int(i));
        return out.join(',');
    };
    QTest::newRow("the reply") << true << good << 1 << ""
                               << "14972" << 0;
    QTest::newRow("reply, stray bytes") << true << Joined({good, {0x00, 0x5A, 0xFF}}) << 1
                                        << reasons({I::Trailing}) << "14972" << 0;
    QTest::newRow("another station first, then the reply")
        << true << Joined({other, good}) << 2 << ""
        << "14972" << 1;
    QTest::newRow("the reply, then another station") << true << Joined({good, other}) << 2 << ""
                                                     << "14972" << 1;
    QTest::newRow("an echo and another station, none answers")
        << true << Joined({echo, other}) << 2 << ""
        << "-" << 1;
    QTest::newRow("failed check") << true << bad << 0 << reasons({I::BadCheck}) << "-" << 0;
    QTest::newRow("two bytes of noise")
        << true << ByteArray{0x5A, 0x00} << 0 << reasons({I::Noise}) << "-" << 0;
    QTest::newRow("nothing awaited: a frame") << false << good << 1 << ""
                                              << "-" << 0;
    QTest::newRow("nothing awaited: garbage")
        << false << bad << 0 << reasons({I::Unexpected}) << "-" << 0;
}

void TestRequests::burstsCutIntoFramesAndInvalidBytes() {
    QFETCH(bool, awaiting);
    QFETCH(ByteArray, burst);
    QFETCH(int, frames);
    QFETCH(QString, invalid);
    QFETCH(QString, id);
    QFETCH(int, others);
    TestLine line;
    requests::Queue queue(line);
    QSignalSpy framed(&queue, &requests::Queue::frameReceived);
    QSignalSpy broken(&queue, &requests::Queue::invalidReceived);
    QSignalSpy finished(&queue, &requests::Queue::finished);
    if (awaiting)
        queue.Submit(Read(Op::ReadId, 1));
    const QDateTime lastByte = QDateTime::currentDateTime().addMSecs(-40);
    queue.Received(burst, lastByte);

    QCOMPARE(framed.size(), frames);
    QStringList reasons;
    std::size_t bytes = 0;
    for (const auto& f : framed) {
        bytes += f.at(0).value<ByteArray>().size();
        QCOMPARE(f.at(1).toDateTime(), lastByte);
    }
    for (const auto& b : broken) {
        reasons << QString::number(int(b.at(1).value<requests::Invalid>()));
        bytes += b.at(0).value<ByteArray>().size();
    }
    QCOMPARE(reasons.join(','), invalid);
    QCOMPARE(bytes, burst.size()); // every byte is told, once
    QCOMPARE(finished.size(), awaiting ? 1 : 0);
    if (awaiting) {
        const auto outcome = finished[0].at(1).value<requests::Outcome>();
        QCOMPARE(Filled(outcome, Field::HardwareId), id);
        QCOMPARE(int(outcome.others.size()), others);
        QCOMPARE(outcome.at, lastByte);
    }
}

void TestRequests::lateReplyUntilSomethingElseIsSent() {
    TestLine line;
    requests::Queue queue(line);
    QSignalSpy finished(&queue, &requests::Queue::finished);
    QSignalSpy late(&queue, &requests::Queue::late);
    const ByteArray reply = WithCrc({0x01, 0x03, 0x02, 0x3A, 0x7C});
    for (const bool sendBetween : {false, true}) {
        finished.clear();
        late.clear();
        queue.Submit(Read(Op::ReadId, 1, protocol::ModelN, false, 50));
        QVERIFY(finished.wait(2000));
        QCOMPARE(finished[0].at(1).value<requests::Outcome>().kind,
                 requests::Outcome::Kind::NoReply);
        const QDateTime gaveUp = QDateTime::currentDateTime();
        if (sendBetween) {
            queue.Submit(Read(Op::ReadStation, 1));
            queue.Abandon();
        }
        // Another station's frame is no reply to it, late or not.
        queue.Received(WithCrc({0x07, 0x03, 0x02, 0x00, 0x07}), gaveUp.addMSecs(100));
        queue.Received(reply, gaveUp.addMSecs(250));
        QCOMPARE(late.size(), sendBetween ? 0 : 1);
        if (!sendBetween) {
            const auto outcome = late[0].at(1).value<requests::Outcome>();
            QCOMPARE(outcome.kind, requests::Outcome::Kind::Late);
            QCOMPARE(Filled(outcome, Field::HardwareId), QString("14972"));
            QVERIFY2(outcome.lateMs >= 240 && outcome.lateMs < 400,
                     qPrintable(QString::number(outcome.lateMs)));
            // Once.
            queue.Received(reply, gaveUp.addMSecs(300));
            QCOMPARE(late.size(), 1);
        }
    }
}

void TestRequests::noRequestWrittenInsideANestedLoop() {
    // A slot of finished that opens a box (a nested event loop): no waiting
    // request is written, nor judged, before it returns, and each request
    // finishes exactly once.
    TestLine line;
    requests::Queue queue(line);
    std::vector<std::size_t> writtenInside;
    int finishedCount = 0;
    connect(&queue, &requests::Queue::finished, this, [&] {
        ++finishedCount;
        if (finishedCount > 1)
            return;
        QEventLoop box;
        QTimer::singleShot(1300, &box, &QEventLoop::quit);
        box.exec();
        writtenInside.push_back(line.written.size());
    });
    queue.Submit(Read(Op::CommReset, 1, protocol::ModelN, false, 200));
    queue.Submit(Read(Op::ReadId, 1, protocol::ModelN, false, 200));
    queue.Submit(Read(Op::ReadStation, 1, protocol::ModelN, false, 200));
    QCOMPARE(line.written.size(), std::size_t(1));
    queue.Received(WithCrc({0x01, 0x06, 0x01, 0x09, 0x12, 0x34}), QDateTime::currentDateTime());
    QCOMPARE(writtenInside, std::vector<std::size_t>{1});
    QCOMPARE(line.written.size(), std::size_t(2));
    // The same with the queue held around a box outside any request.
    queue.Hold();
    queue.Received(WithCrc({0x01, 0x03, 0x02, 0x3A, 0x7C}), QDateTime::currentDateTime());
    QCOMPARE(line.written.size(), std::size_t(2));
    queue.Release();
    QCOMPARE(line.written.size(), std::size_t(3));
    QTRY_COMPARE_WITH_TIMEOUT(finishedCount, 3, 2000);
    QTest::qWait(300);
    QCOMPARE(finishedCount, 3);
}

void TestRequests::timeoutWaitsForArrivingBytesAndRetries() {
    TestLine line;
    requests::Queue queue(line);
    QSignalSpy finished(&queue, &requests::Queue::finished);
    requests::Request r = Read(Op::ReadId, 1, protocol::ModelN, false, 100);
    r.extendMs = 400;
    r.retries = 1;
    line.receiving = true;
    QElapsedTimer clock;
    clock.start();
    queue.Submit(r);
    // Bytes arriving at the timeout: waited once more; then one retry.
    QTRY_COMPARE_WITH_TIMEOUT(line.written.size(), std::size_t(2), 3000);
    QVERIFY2(clock.elapsed() >= 500, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(finished.isEmpty());
    QVERIFY(finished.wait(3000));
    QCOMPARE(finished[0].at(1).value<requests::Outcome>().kind, requests::Outcome::Kind::NoReply);
    QCOMPARE(line.written.size(), std::size_t(2));
}

void TestRequests::refusedWriteEmptiesTheQueue() {
    TestLine line;
    requests::Queue queue(line);
    QSignalSpy finished(&queue, &requests::Queue::finished);
    QSignalSpy started(&queue, &requests::Queue::started);
    queue.Submit(Read(Op::ReadId, 1));
    queue.Submit(Read(Op::ReadStation, 1));
    line.refuse = true;
    queue.Received(WithCrc({0x01, 0x03, 0x02, 0x3A, 0x7C}), QDateTime::currentDateTime());
    QCOMPARE(finished.size(), 2);
    QCOMPARE(finished[1].at(1).value<requests::Outcome>().kind, requests::Outcome::Kind::NotSent);
    QCOMPARE(started.size(), 2);
    QVERIFY(!queue.Busy());
    queue.Submit(Read(Op::ReadModuleTemperature, 1));
    QCOMPARE(finished.size(), 3);
}

void TestRequests::lineTimedRequestsRetryUntilAnswered_data() {
    // What the line tells of each write, in turn: T no reply, D a damaged
    // reply, 1 a single byte, X an exception, F a fault of the line, G the reply.
    QTest::addColumn<QString>("events");
    QTest::addColumn<int>("writes");
    QTest::addColumn<requests::Outcome::Kind>("kind");
    QTest::newRow("answered") << "G" << 1 << requests::Outcome::Kind::Answered;
    QTest::newRow("no reply, then answered") << "TG" << 2 << requests::Outcome::Kind::Answered;
    QTest::newRow("no reply to every try") << "TT" << 2 << requests::Outcome::Kind::NoReply;
    QTest::newRow("damaged, then answered") << "DG" << 2 << requests::Outcome::Kind::Answered;
    QTest::newRow("one byte, then answered") << "1G" << 2 << requests::Outcome::Kind::Answered;
    QTest::newRow("damaged every try") << "DD" << 2 << requests::Outcome::Kind::Refused;
    QTest::newRow("an exception is an answer") << "X" << 1 << requests::Outcome::Kind::Refused;
    QTest::newRow("a line fault is final") << "F" << 1 << requests::Outcome::Kind::LineFault;
}

void TestRequests::lineTimedRequestsRetryUntilAnswered() {
    QFETCH(QString, events);
    QFETCH(int, writes);
    QFETCH(requests::Outcome::Kind, kind);
    TestLine line;
    requests::Queue queue(line);
    QSignalSpy finished(&queue, &requests::Queue::finished);
    requests::Request r = Read(Op::ReadId, 1, protocol::ModelN, false, 0);
    r.retries = 1;
    queue.Submit(r);
    // Timed by the line: the queue gives up on nothing by itself.
    QTest::qWait(100);
    QVERIFY(finished.isEmpty());
    for (const QChar event : events) {
        QVERIFY(finished.isEmpty());
        const QDateTime now = QDateTime::currentDateTime();
        switch (event.toLatin1()) {
        case 'T':
            queue.TimedOut();
            break;
        case 'D':
            queue.Received({0x01, 0x03, 0x02, 0x3A, 0x7C, 0x00, 0x00}, now);
            break;
        case '1':
            queue.Received({0x01}, now);
            break;
        case 'X':
            queue.Received(WithCrc({0x01, 0x83, 0x02}), now);
            break;
        case 'F':
            queue.Fault(requests::Outcome::LineFault::Lost, QStringLiteral("gone"));
            break;
        case 'G':
            queue.Received(WithCrc({0x01, 0x03, 0x02, 0x3A, 0x7C}), now);
            break;
        }
    }
    QCOMPARE(finished.size(), 1);
    QCOMPARE(int(line.written.size()), writes);
    const auto outcome = finished[0].at(1).value<requests::Outcome>();
    QCOMPARE(outcome.kind, kind);
    QCOMPARE(outcome.Register(0), kind == requests::Outcome::Kind::Answered
                                      ? std::optional<std::uint16_t>(0x3A7C)
                                      : std::nullopt);
    QCOMPARE(outcome.Register(1), std::nullopt);
    // The fault's kind comes with it, and only with a fault.
    QCOMPARE(outcome.lineFault, kind == requests::Outcome::Kind::LineFault
                                    ? requests::Outcome::LineFault::Lost
                                    : requests::Outcome::LineFault::None);
    if (kind == requests::Outcome::Kind::LineFault)
        QCOMPARE(outcome.fault, QStringLiteral("gone"));
    QVERIFY(!queue.Busy());
}

void TestRequests::timeoutsRetriesAndOrderOnTheClock_data() {
    // Request A, a read of the ID with a timeout of 100 ms, and optionally B
    // behind it, a read of the station that gets no reply, on a fake clock.
    QTest::addColumn<int>("extendMs");
    QTest::addColumn<int>("retries");
    QTest::addColumn<bool>("receiving"); // bytes are arriving at every timeout
    QTest::addColumn<int>("replyAt");    // A's reply comes then; -1 never
    QTest::addColumn<bool>("withB");
    QTest::addColumn<QStringList>("writes"); // each frame written, and when
    QTest::addColumn<requests::Outcome::Kind>("kind");
    QTest::addColumn<int>("endAt");  // A's outcome, stamped on the clock's wall time
    QTest::addColumn<int>("lateMs"); // A's reply after it was given up; -1 none

    using K = requests::Outcome::Kind;
    QTest::newRow("answered within its timeout")
        << 0 << 0 << false << 40 << false << QStringList{"A@0"} << K::Answered << 40 << -1;
    QTest::newRow("given up at its timeout")
        << 0 << 0 << false << -1 << false << QStringList{"A@0"} << K::NoReply << 100 << -1;
    QTest::newRow("written again at each timeout")
        << 0 << 2 << false << -1 << false << QStringList{"A@0", "A@100", "A@200"} << K::NoReply
        << 300 << -1;
    QTest::newRow("answered on a retry") << 0 << 2 << false << 150 << false
                                         << QStringList{"A@0", "A@100"} << K::Answered << 150 << -1;
    // Bytes arriving at the timeout: waited once more, then once per retry.
    QTest::newRow("waits once more for arriving bytes")
        << 400 << 1 << true << -1 << false << QStringList{"A@0", "A@500"} << K::NoReply << 1000
        << -1;
    QTest::newRow("nothing arriving: no extension")
        << 400 << 1 << false << -1 << false << QStringList{"A@0", "A@100"} << K::NoReply << 200
        << -1;
    // The reply after giving up, before anything else was written, is late.
    QTest::newRow("late") << 0 << 0 << false << 130 << false << QStringList{"A@0"} << K::NoReply
                          << 100 << 30;
    // One on the line at a time, the next written as the one before is over.
    QTest::newRow("the next once it is answered")
        << 0 << 0 << false << 40 << true << QStringList{"A@0", "B@40"} << K::Answered << 40 << -1;
    QTest::newRow("the next once it is given up")
        << 0 << 1 << false << -1 << true << QStringList{"A@0", "A@100", "B@200"} << K::NoReply
        << 200 << -1;
    // Written after A was given up: a reply that comes then is B's to judge, never A's late one.
    QTest::newRow("no late reply once the next is written")
        << 0 << 0 << false << 130 << true << QStringList{"A@0", "B@100"} << K::NoReply << 100 << -1;
}

void TestRequests::timeoutsRetriesAndOrderOnTheClock() {
    QFETCH(int, extendMs);
    QFETCH(int, retries);
    QFETCH(bool, receiving);
    QFETCH(int, replyAt);
    QFETCH(bool, withB);
    QFETCH(QStringList, writes);
    QFETCH(requests::Outcome::Kind, kind);
    QFETCH(int, endAt);
    QFETCH(int, lateMs);

    timing::FakeClock clock;
    const QDateTime zero = clock.Wall();
    TestLine line;
    line.clock = &clock;
    line.receiving = receiving;
    requests::Queue queue(line, clock);
    QSignalSpy finished(&queue, &requests::Queue::finished);
    QSignalSpy late(&queue, &requests::Queue::late);
    QSignalSpy sent(&queue, &requests::Queue::sent);
    requests::Request a = Read(Op::ReadId, 1, protocol::ModelN, false, 100);
    a.extendMs = extendMs;
    a.retries = retries;
    queue.Submit(a);
    if (withB)
        queue.Submit(Read(Op::ReadStation, 1, protocol::ModelN, false, 100));
    timing::Timer reply(clock);
    reply.setSingleShot(true);
    connect(&reply, &timing::Timer::timeout, this, [&] {
        queue.Received(WithCrc({0x01, 0x03, 0x02, 0x3A, 0x7C}), clock.Wall());
    });
    if (replyAt >= 0)
        reply.start(replyAt);
    clock.Advance(5'000);

    QStringList got;
    for (std::size_t i = 0; i < line.written.size(); ++i)
        got << QStringLiteral("%1@%2")
                   .arg(line.written[i] == a.frame ? "A" : "B")
                   .arg(line.writtenAt[i]);
    QCOMPARE(got, writes);
    QCOMPARE(sent.size(), writes.size());
    QCOMPARE(sent.last().at(1).toDateTime(), zero.addMSecs(qint64(line.writtenAt.back())));
    QCOMPARE(finished.size(), withB ? 2 : 1);
    const auto outcome = finished[0].at(1).value<requests::Outcome>();
    QCOMPARE(outcome.kind, kind);
    QCOMPARE(outcome.at, zero.addMSecs(endAt));
    QCOMPARE(outcome.Register(0), kind == requests::Outcome::Kind::Answered
                                      ? std::optional<std::uint16_t>(0x3A7C)
                                      : std::nullopt);
    QCOMPARE(late.size(), lateMs >= 0 ? 1 : 0);
    if (lateMs >= 0)
        QCOMPARE(late[0].at(1).value<requests::Outcome>().lateMs, lateMs);
    QVERIFY(!queue.Busy());
}

QTEST_MAIN(TestRequests)
#include "tst_requests.moc"
