// SPDX-License-Identifier: GPL-3.0-or-later
// The trend's sampler on a clock the test moves and a line the test plays,
// never on real time: slots on the timeline from the start, the overdue rule
// (the slots that waited for a slow reading are gaps but the last, taken
// late), each gap's reason from its request's outcome, requests dropped from
// the queue, the limits, pause and a new interval; a sampler bound to the
// module it started with.
#include "../support/frames.h"
#include "protocol/fields.h"
#include "requests/queue.h"
#include "trend/sampler.h"

#include <QSignalSpy>
#include <QTest>

#include <deque>

namespace {

using trend::State;

constexpr std::int64_t kStart = 1'700'000'000'000; // ms since the epoch
constexpr int kOwner = 7;
constexpr std::uint8_t kStation = 1;
constexpr std::size_t kCountAt = 5; // a read request's register count, low byte
constexpr std::uint16_t kModuleRegister = 0x20;
constexpr std::uint16_t kCh1Raw = 253;    // 25.3 °C
constexpr std::uint16_t kCh2Raw = 250;    // 25 °C
constexpr std::uint16_t kModuleRaw = 285; // 28.5 °C

// What the line does with a write, one step a write in turn.
enum class Step {
    Answer,      // the reply the request asks for
    SensorError, // the reply, CH2 broken
    NoReply,     // the line times it out
    BadCrc,      // the reply with its CRC broken
    Exception,   // exception 02
    OtherStation,
    Busy,   // the line ends it: chatter
    Lost,   // the line ends it: the device went away
    Refuse, // the write fails
    Silent, // nothing, until the test says
};

// A master's line played by the test: it tells the queue of each write's
// outcome from the event loop, as a master does.
class ScriptedLine : public requests::Line {
public:
    bool Write(const ByteArray& frame) override {
        written.push_back(frame);
        const Step step = script.empty() ? Step::Answer : script.front();
        if (!script.empty())
            script.pop_front();
        if (step == Step::Refuse)
            return false;
        if (step != Step::Silent)
            QMetaObject::invokeMethod(
                queue, [this, step, frame] { Play(step, frame); }, Qt::QueuedConnection);
        return true;
    }
    bool Receiving() const override { return false; }

    static ByteArray Reply(const ByteArray& request, bool sensorError) {
        const std::uint16_t address = static_cast<std::uint16_t>(request[2] << 8 | request[3]);
        const std::uint8_t count = request[kCountAt];
        ByteArray reply{request[0], request[1], static_cast<std::uint8_t>(2 * count)};
        for (std::uint8_t i = 0; i < count; ++i) {
            std::uint16_t value = address == kModuleRegister ? kModuleRaw
                                  : i == 0                   ? kCh1Raw
                                                             : kCh2Raw;
            if (sensorError && i == 1)
                value = static_cast<std::uint16_t>(protocol::kSensorError);
            reply.push_back(static_cast<std::uint8_t>(value >> 8));
            reply.push_back(static_cast<std::uint8_t>(value & 0xFF));
        }
        return WithCrc(reply);
    }

    void Play(Step step, const ByteArray& request) {
        const QDateTime now = QDateTime::currentDateTime();
        ByteArray reply = Reply(request, step == Step::SensorError);
        switch (step) {
        case Step::Answer:
        case Step::SensorError:
            queue->Received(reply, now);
            break;
        case Step::NoReply:
            queue->TimedOut();
            break;
        case Step::BadCrc:
            reply.back() ^= 0xFF;
            queue->Received(reply, now);
            break;
        case Step::Exception:
            queue->Received(WithCrc({request[0], 0x83, 0x02}), now);
            break;
        case Step::OtherStation:
            reply[0] = static_cast<std::uint8_t>(request[0] + 1);
            queue->Received(WithCrc(ByteArray(reply.begin(), reply.end() - 2)), now);
            break;
        case Step::Busy:
            queue->Fault(requests::Outcome::LineFault::Busy, QStringLiteral("busy"));
            break;
        case Step::Lost:
            queue->Fault(requests::Outcome::LineFault::Lost, QStringLiteral("gone"));
            break;
        case Step::Refuse:
        case Step::Silent:
            break;
        }
    }

    requests::Queue* queue = nullptr;
    std::deque<Step> script;
    std::vector<ByteArray> written;
};

// A sampler of a QTM830N (two requests a reading: CH1 and CH2, then the
// module temperature) at 1000 ms, on the test's clock and line.
struct Bench {
    Bench() {
        line.queue = &queue;
        sampler.SetClock([this] { return now; });
        QObject::connect(&sampler, &trend::Sampler::reading,
                         [this](const trend::Reading& r) { readings.push_back(r); });
    }

    // The clock at ms from the start; the sampler takes what is due by then,
    // and the line answers.
    void At(std::int64_t ms) {
        now = kStart + ms;
        sampler.Check();
        Settle();
    }
    // Every step the line and the sampler put off to the event loop, done.
    static void Settle() {
        for (int i = 0; i < 50; ++i)
            QCoreApplication::processEvents();
    }
    QStringList Keys() const {
        QStringList keys;
        for (const trend::Reading& r : readings)
            keys << trend::GapKey(r);
        return keys;
    }
    QList<std::int64_t> Times() const {
        QList<std::int64_t> times;
        for (const trend::Reading& r : readings)
            times << r.timeMs - kStart;
        return times;
    }

    ScriptedLine line;
    requests::Queue queue{line};
    std::int64_t now = kStart;
    trend::Target target{protocol::ModelN,       kStation, false, true, {},
                         QStringLiteral("COM1"), {},       {}};
    std::vector<trend::Budget> budgets;
    trend::Sampler sampler{queue, [this] { return target; },
                           [this](requests::Request request, const trend::Budget& budget) {
                               budgets.push_back(budget);
                               request.timeoutMs = 0; // timed by the line, as a master's
                               return queue.Submit(std::move(request));
                           },
                           kOwner};
    std::vector<trend::Reading> readings;
};

// A request of another owner, timed by the line.
requests::Request Foreign() {
    requests::Request r;
    r.frame = WithCrc({kStation, 0x03, 0x00, 0x21, 0x00, 0x01});
    r.timeoutMs = 0;
    return r;
}

} // namespace

class TestSampler : public QObject {
    Q_OBJECT

private slots:
    void slotsFollowTheTimelineFromTheStart();
    void overdueSlotsAreGapsButTheLastIsTakenLate();
    void eachGapCarriesItsRequestsVerdict_data();
    void eachGapCarriesItsRequestsVerdict();
    void aDroppedRequestIsAGap_data();
    void aDroppedRequestIsAGap();
    void limitsEndTheTimeline_data();
    void limitsEndTheTimeline();
    void pauseLetsTheReadingFinishAndAnIntervalStartsAnew();
    void boundToTheModuleItStartedWith_data();
    void boundToTheModuleItStartedWith();
};

void TestSampler::slotsFollowTheTimelineFromTheStart() {
    Bench b;
    b.sampler.Start();
    b.Settle();
    QCOMPARE(b.readings.size(), std::size_t(1));
    QCOMPARE(trend::ValueText(b.readings[0], trend::Ch1), QStringLiteral("25.3"));
    QCOMPARE(trend::ValueText(b.readings[0], trend::Ch2), QStringLiteral("25"));
    QCOMPARE(trend::ValueText(b.readings[0], trend::ModuleTemp), QStringLiteral("28.5"));
    QVERIFY(!b.readings[0].IsGap());
    // Each request may take until the next slot, with the count of those after it.
    QCOMPARE(b.budgets.size(), std::size_t(2));
    QCOMPARE(b.budgets[0].untilDueMs, std::int64_t{1000});
    QCOMPARE(b.budgets[0].after, std::size_t(1));
    QCOMPARE(b.budgets[1].after, std::size_t(0));

    b.At(999);
    QCOMPARE(b.readings.size(), std::size_t(1));
    b.At(1000);
    // A slow event loop: two slots due at once, both taken, the second as
    // soon as the first is in; no slot moves the timeline.
    b.At(3000);
    b.At(3500);
    b.At(4000);
    QCOMPARE(b.Times(), (QList<std::int64_t>{0, 1000, 3000, 3000, 4000}));
    QCOMPARE(b.Keys(), QStringList(5, QString()));
    QCOMPARE(b.line.written.size(), std::size_t(10));
}

void TestSampler::overdueSlotsAreGapsButTheLastIsTakenLate() {
    Bench b;
    b.line.script = {Step::Silent};
    b.sampler.Start();
    b.Settle();
    QVERIFY(b.sampler.Underway());
    b.At(1000);
    b.At(2000);
    b.At(3000);
    QCOMPARE(b.line.written.size(), std::size_t(1));
    QVERIFY(b.readings.empty());
    // The first request given up at last, the second answered.
    b.now = kStart + 3500;
    b.queue.TimedOut();
    b.Settle();
    QCOMPARE(b.Times(), (QList<std::int64_t>{0, 1000, 2000, 3500}));
    QCOMPARE(b.Keys(), (QStringList{QStringLiteral("no-reply"), QStringLiteral("overdue"),
                                    QStringLiteral("overdue"), QString()}));
    QCOMPARE(b.readings[0].state[trend::ModuleTemp], State::Value);
    QCOMPARE(trend::GapText(b.readings[0]), QStringLiteral("CH1: 无应答, CH2: 无应答"));
    QCOMPARE(trend::GapText(b.readings[1]), QStringLiteral("逾期未读"));
    // The timeline goes on from the start, not from the late reading.
    b.At(4000);
    QCOMPARE(b.Times().back(), 4000);
}

void TestSampler::eachGapCarriesItsRequestsVerdict_data() {
    QTest::addColumn<bool>("open");
    QTest::addColumn<QList<Step>>("script"); // for the CH1/CH2 request, then the module's
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("writes");
    QTest::addColumn<State>("ch1");
    QTest::addColumn<State>("module");

    const QList<Step> both{Step::Answer, Step::Answer};
    QTest::newRow("answered") << true << both << QString() << QString() << 2 << State::Value
                              << State::Value;
    QTest::newRow("no reply") << true << QList<Step>{Step::NoReply, Step::NoReply} << "no-reply"
                              << "无应答" << 2 << State::NoReply << State::NoReply;
    QTest::newRow("bad CRC") << true << QList<Step>{Step::BadCrc, Step::Answer} << "crc"
                             << "CH1: 校验错误, CH2: 校验错误" << 2 << State::NoReply
                             << State::Value;
    QTest::newRow("exception") << true << QList<Step>{Step::Answer, Step::Exception}
                               << "exception-02"
                               << "模块温度: 异常 02 非法数据地址" << 2 << State::Value
                               << State::NoReply;
    QTest::newRow("another station")
        << true << QList<Step>{Step::OtherStation, Step::Answer} << "wrong-reply"
        << "CH1: 应答不符, CH2: 应答不符" << 2 << State::NoReply << State::Value;
    QTest::newRow("sensor error") << true << QList<Step>{Step::SensorError, Step::Answer}
                                  << "sensor-error"
                                  << "CH2: 错误" << 2 << State::Value << State::Value;
    QTest::newRow("line busy") << true << QList<Step>{Step::Busy, Step::Busy} << "line-busy"
                               << "线路繁忙" << 2 << State::NoReply << State::NoReply;
    QTest::newRow("two reasons") << true << QList<Step>{Step::BadCrc, Step::NoReply}
                                 << "crc no-reply"
                                 << "CH1: 校验错误, CH2: 校验错误, 模块温度: 无应答" << 2
                                 << State::NoReply << State::NoReply;
    // A port gone or refusing takes no more requests of the reading.
    QTest::newRow("port lost") << true << QList<Step>{Step::Lost} << "port-closed"
                               << "串口未打开" << 1 << State::NoReply << State::NoReply;
    QTest::newRow("write refused") << true << QList<Step>{Step::Refuse} << "port-closed"
                                   << "串口未打开" << 1 << State::NoReply << State::NoReply;
    QTest::newRow("port closed") << false << both << "port-closed"
                                 << "串口未打开" << 0 << State::NoReply << State::NoReply;
}

void TestSampler::eachGapCarriesItsRequestsVerdict() {
    QFETCH(bool, open);
    QFETCH(QList<Step>, script);
    QFETCH(QString, key);
    QFETCH(QString, text);
    QFETCH(int, writes);
    QFETCH(State, ch1);
    QFETCH(State, module);

    Bench b;
    b.target.open = open;
    b.line.script.assign(script.begin(), script.end());
    b.sampler.Start();
    b.Settle();
    QCOMPARE(b.readings.size(), std::size_t(1));
    const trend::Reading& r = b.readings[0];
    QCOMPARE(trend::GapKey(r), key);
    QCOMPARE(trend::GapText(r), text);
    QCOMPARE(int(b.line.written.size()), writes);
    QCOMPARE(r.state[trend::Ch1], ch1);
    QCOMPARE(r.state[trend::ModuleTemp], module);
    QVERIFY(!b.sampler.Underway());
}

void TestSampler::aDroppedRequestIsAGap_data() {
    QTest::addColumn<bool>("withPort"); // dropped with the port, or by the user
    QTest::addColumn<QString>("key");
    QTest::newRow("port closed") << true << "port-closed";
    QTest::newRow("waiting requests cleared") << false << "cancelled";
}

void TestSampler::aDroppedRequestIsAGap() {
    QFETCH(bool, withPort);
    QFETCH(QString, key);

    Bench b;
    // Another owner's request on the line: the sampler's waits behind it.
    b.line.script = {Step::Silent};
    b.queue.Submit(Foreign());
    b.sampler.Start();
    b.Settle();
    QCOMPARE(b.queue.Waiting(), std::size_t(1));
    if (withPort) {
        b.target.open = false;
        b.queue.Abandon();
    } else {
        b.queue.ClearWaiting();
    }
    // Noticed at the next slot; the port's gap ends the reading, the user's only its request.
    b.At(1000);
    if (!withPort) {
        // The other owner's request ends, refused: its outcome is not the sampler's.
        b.queue.Received(WithCrc({kStation, 0x83, 0x02}), QDateTime::currentDateTime());
        b.Settle();
    }
    QVERIFY(b.readings.size() >= 1);
    QCOMPARE(trend::GapKey(b.readings[0]), key);
    QCOMPARE(b.readings[0].state[trend::ModuleTemp], withPort ? State::NoReply : State::Value);
    QVERIFY(!b.sampler.Underway());
}

void TestSampler::limitsEndTheTimeline_data() {
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("durationMs");
    QTest::addColumn<int>("readings");
    QTest::newRow("count") << 3 << 0 << 3;
    QTest::newRow("duration") << 0 << 2500 << 3;
    QTest::newRow("duration on a slot") << 0 << 3000 << 3;
}

void TestSampler::limitsEndTheTimeline() {
    QFETCH(int, count);
    QFETCH(int, durationMs);
    QFETCH(int, readings);

    Bench b;
    QSignalSpy finished(&b.sampler, &trend::Sampler::finished);
    b.sampler.SetLimits(count, durationMs);
    b.line.script = {Step::Answer, Step::Answer, Step::Answer, Step::Answer, Step::Silent};
    b.sampler.Start();
    b.Settle();
    b.At(1000);
    QVERIFY(finished.isEmpty());
    // The last slot's reading outlives its interval: the end waits for it.
    b.At(2000);
    QVERIFY(b.sampler.Underway());
    QVERIFY(finished.isEmpty());
    b.At(3000);
    b.At(4000);
    b.queue.TimedOut();
    b.Settle();
    QCOMPARE(int(b.readings.size()), readings);
    QCOMPARE(finished.size(), 1);
    QVERIFY(!b.sampler.Running());
    b.At(6000);
    QCOMPARE(int(b.readings.size()), readings);
    QCOMPARE(b.line.written.size(), std::size_t(2 * readings));
}

void TestSampler::pauseLetsTheReadingFinishAndAnIntervalStartsAnew() {
    Bench b;
    b.line.script = {Step::Silent};
    b.sampler.Start();
    b.Settle();
    b.At(1000); // owed to the reading underway
    b.sampler.Pause();
    b.At(2000);
    b.At(3000);
    QCOMPARE(b.line.written.size(), std::size_t(1));
    // Paused, the reading is still taken whole; the slot that waited is a gap.
    b.queue.TimedOut();
    b.Settle();
    QCOMPARE(b.Keys(), (QStringList{"no-reply", "overdue"}));
    QCOMPARE(b.Times(), (QList<std::int64_t>{0, 1000}));
    QVERIFY(!b.sampler.Underway());
    b.At(5000);
    QCOMPARE(b.readings.size(), std::size_t(2));

    // Resumed: a new timeline from now.
    b.now = kStart + 5500;
    b.sampler.Start();
    b.Settle();
    b.At(6500);
    // A new interval: the next slot one new interval from now.
    b.now = kStart + 7000;
    b.sampler.SetInterval(250);
    b.At(7000);
    b.At(7249);
    b.At(7250);
    b.At(7500);
    QCOMPARE(b.Times(), (QList<std::int64_t>{0, 1000, 5500, 6500, 7250, 7500}));
    QCOMPARE(b.sampler.IntervalMs(), 250);
}

void TestSampler::boundToTheModuleItStartedWith_data() {
    QTest::addColumn<QString>("startId"); // the ID the target has at the start
    QTest::addColumn<QString>("port");    // then, the target's
    QTest::addColumn<int>("station");
    QTest::addColumn<int>("model");
    QTest::addColumn<QString>("id");
    QTest::addColumn<bool>("stops");
    QTest::addColumn<QString>("boundId"); // the ID bound after the change

    const auto n = static_cast<int>(protocol::ModelN);
    const QString com1 = QStringLiteral("COM1");
    const QString a = QStringLiteral("0A0B0C0D");
    const QString b = QStringLiteral("01020304");
    QTest::newRow("same module") << a << com1 << 1 << n << a << false << a;
    QTest::newRow("another station") << a << com1 << 200 << n << a << true << a;
    QTest::newRow("another port") << a << QStringLiteral("COM2") << 1 << n << a << true << a;
    QTest::newRow("another model")
        << a << com1 << 1 << static_cast<int>(protocol::ModelK) << a << true << a;
    QTest::newRow("another ID") << a << com1 << 1 << n << b << true << a;
    QTest::newRow("ID learnt") << QString() << com1 << 1 << n << a << false << a;
    QTest::newRow("ID blanked") << a << com1 << 1 << n << QString() << false << a;
}

void TestSampler::boundToTheModuleItStartedWith() {
    QFETCH(QString, startId);
    QFETCH(QString, port);
    QFETCH(int, station);
    QFETCH(int, model);
    QFETCH(QString, id);
    QFETCH(bool, stops);
    QFETCH(QString, boundId);

    Bench bench;
    int changes = 0;
    int changedTo = -1;
    QObject::connect(&bench.sampler, &trend::Sampler::moduleChanged,
                     [&](const trend::Target& bound, const trend::Target& now) {
                         ++changes;
                         changedTo = bound.station == kStation ? now.station : -1;
                     });
    bench.target.id = startId;
    QVERIFY(!bench.sampler.Bound());
    bench.sampler.Start();
    bench.Settle();
    QVERIFY(bench.sampler.Bound());
    bench.At(1000);
    QCOMPARE(bench.readings.size(), std::size_t(2));

    bench.target.port = port;
    bench.target.station = station;
    bench.target.model = model;
    bench.target.id = id;
    const std::size_t written = bench.line.written.size();
    bench.At(2000);
    bench.At(3000);
    QCOMPARE(changes, stops ? 1 : 0);
    if (stops)
        QCOMPARE(changedTo, station);
    QCOMPARE(bench.sampler.Running(), !stops);
    // Stopped, nothing is asked of the other module and nothing is recorded.
    QCOMPARE(bench.readings.size(), std::size_t(stops ? 2 : 4));
    QCOMPARE(bench.line.written.size() > written, !stops);
    QCOMPARE(bench.sampler.Bound()->id, boundId);
    QCOMPARE(bench.sampler.Bound()->station, int{kStation});

    // Let go, the next reading binds to the module named now.
    bench.sampler.Unbind();
    bench.sampler.Start();
    bench.At(4000);
    QCOMPARE(bench.sampler.Bound()->station, station);
    QVERIFY(bench.sampler.Running());
    QCOMPARE(changes, stops ? 1 : 0);
}

QTEST_GUILESS_MAIN(TestSampler)
#include "tst_sampler.moc"
