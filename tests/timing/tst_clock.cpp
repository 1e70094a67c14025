// SPDX-License-Identifier: GPL-3.0-or-later
// Timers on a fake clock fire at their own times, in order, and see what
// the timers before them queued; timers on the machine's clock keep QTimer's
// promise to wait at least their interval.
#include "../support/fakeclock.h"
#include "timing/clock.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <vector>

namespace {

// A timer that notes when it fired and under what name.
struct Noted {
    Noted(timing::Clock& clock, std::vector<std::pair<QString, double>>& log, QString name)
        : timer(clock) {
        QObject::connect(&timer, &timing::Timer::timeout,
                         [&log, name, &clock] { log.emplace_back(name, clock.NowMs()); });
    }
    timing::Timer timer;
};

using Log = std::vector<std::pair<QString, double>>;

} // namespace

Q_DECLARE_METATYPE(Log)

class TestClock : public QObject {
    Q_OBJECT

private slots:
    void firesInOrderOfDue_data();
    void firesInOrderOfDue();
    void repeatingKeepsItsRhythm();
    void restartStopAndRemaining();
    void queuedCalls_data();
    void queuedCalls();
    void advanceUntilStopsWhereDone();
    void wallFollowsTheClock();
    void timerDeletedByItsOwnSlot();
    void systemClockWaitsAtLeast();
};

void TestClock::firesInOrderOfDue_data() {
    // Timers started in the order given, each with its interval: the log of
    // what fired, in order, with the time it fired at.
    QTest::addColumn<QList<int>>("intervals");
    QTest::addColumn<double>("advanceMs");
    QTest::addColumn<Log>("fired");
    QTest::newRow("by due time") << QList<int>{30, 10, 20} << 100.0
                                 << Log{{"1", 10}, {"2", 20}, {"0", 30}};
    QTest::newRow("equal times in the order started")
        << QList<int>{10, 10, 5} << 100.0 << Log{{"2", 5}, {"0", 10}, {"1", 10}};
    QTest::newRow("not yet due stays") << QList<int>{10, 50} << 49.0 << Log{{"0", 10}};
    QTest::newRow("due at the very end fires") << QList<int>{50} << 50.0 << Log{{"0", 50}};
    QTest::newRow("zero fires on the next advance") << QList<int>{0} << 0.0 << Log{{"0", 0}};
}

void TestClock::firesInOrderOfDue() {
    QFETCH(QList<int>, intervals);
    QFETCH(double, advanceMs);
    QFETCH(Log, fired);
    timing::FakeClock clock;
    Log log;
    std::vector<std::unique_ptr<Noted>> timers;
    for (int i = 0; i < intervals.size(); ++i) {
        timers.push_back(std::make_unique<Noted>(clock, log, QString::number(i)));
        timers.back()->timer.setSingleShot(true);
        timers.back()->timer.start(intervals[i]);
    }
    clock.Advance(advanceMs);
    QCOMPARE(log, fired);
    QCOMPARE(clock.NowMs(), advanceMs);
    QCOMPARE(clock.Pending(), std::size_t(intervals.size()) - fired.size());
}

void TestClock::repeatingKeepsItsRhythm() {
    timing::FakeClock clock;
    Log log;
    Noted tick(clock, log, "t");
    tick.timer.start(10);
    clock.Advance(35);
    QCOMPARE(log, (Log{{"t", 10}, {"t", 20}, {"t", 30}}));
    QVERIFY(tick.timer.isActive());
    QCOMPARE(tick.timer.remainingMs(), 5.0);
    tick.timer.stop();
    clock.Advance(100);
    QCOMPARE(log.size(), std::size_t(3));
}

void TestClock::restartStopAndRemaining() {
    timing::FakeClock clock;
    Log log;
    Noted t(clock, log, "t");
    t.timer.setSingleShot(true);
    QCOMPARE(t.timer.remainingMs(), -1.0);
    t.timer.start(50);
    clock.Advance(30);
    // Started again: from now, not from the first start.
    t.timer.start(50);
    QCOMPARE(t.timer.remainingMs(), 50.0);
    clock.Advance(49);
    QVERIFY(log.empty());
    clock.Advance(1);
    QCOMPARE(log, (Log{{"t", 80}}));
    QVERIFY(!t.timer.isActive());
    t.timer.start(10);
    t.timer.stop();
    clock.Advance(100);
    QCOMPARE(log.size(), std::size_t(1));
    QCOMPARE(clock.Pending(), std::size_t(0));
}

void TestClock::queuedCalls_data() {
    QTest::addColumn<bool>("block");
    QTest::addColumn<QStringList>("order");
    // What the first timer queued is delivered before the second fires.
    QTest::newRow("advanced: between timers") << false << QStringList{"first", "queued", "second"};
    // A held thread: time passes and timers fire as the far end's would, but
    // what they queue waits until the thread's loop runs again.
    QTest::newRow("blocked: once the loop runs again")
        << true << QStringList{"first", "second", "queued"};
}

void TestClock::queuedCalls() {
    QFETCH(bool, block);
    QFETCH(QStringList, order);
    timing::FakeClock clock;
    QObject context;
    timing::Timer first(clock);
    timing::Timer second(clock);
    first.setSingleShot(true);
    second.setSingleShot(true);
    QStringList got;
    connect(&first, &timing::Timer::timeout, &context, [&] {
        got << "first";
        QMetaObject::invokeMethod(
            &context, [&] { got << "queued"; }, Qt::QueuedConnection);
    });
    connect(&second, &timing::Timer::timeout, &context, [&] { got << "second"; });
    first.start(10);
    second.start(20);
    if (block)
        clock.Block(30);
    else
        clock.Advance(30);
    QCOMPARE(clock.NowMs(), 30.0);
    clock.Advance(0);
    QCOMPARE(got, order);
}

void TestClock::advanceUntilStopsWhereDone() {
    timing::FakeClock clock;
    Log log;
    Noted a(clock, log, "a");
    Noted b(clock, log, "b");
    a.timer.setSingleShot(true);
    b.timer.setSingleShot(true);
    a.timer.start(10);
    b.timer.start(20);
    QVERIFY(clock.AdvanceUntil([&] { return !log.empty(); }, 1000));
    QCOMPARE(clock.NowMs(), 10.0);
    QCOMPARE(clock.NextDueMs(), 20.0);
    // Not done within the limit: the clock stands at the limit, b unfired.
    QVERIFY(!clock.AdvanceUntil([&] { return log.size() == 3; }, 5));
    QCOMPARE(clock.NowMs(), 15.0);
    QCOMPARE(log.size(), std::size_t(1));
    QVERIFY(!clock.AdvanceUntil([&] { return log.size() == 3; }, 100));
    QCOMPARE(clock.NowMs(), 115.0);
    QCOMPARE(clock.NextDueMs(), -1.0);
}

void TestClock::wallFollowsTheClock() {
    const QDateTime zero = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000);
    timing::FakeClock clock(zero);
    QCOMPARE(clock.Wall(), zero);
    clock.Advance(1500.7);
    QCOMPARE(clock.Wall(), zero.addMSecs(1500));
}

void TestClock::timerDeletedByItsOwnSlot() {
    // An owner that goes away in a timer's slot (a master whose finished slot
    // ends it) takes its timers with it while the clock fires them.
    timing::FakeClock clock;
    auto* owner = new QObject;
    auto* t = new timing::Timer(clock, owner);
    auto* other = new timing::Timer(clock, owner);
    t->setSingleShot(true);
    other->setSingleShot(true);
    connect(t, &timing::Timer::timeout, [owner] { delete owner; });
    int others = 0;
    connect(other, &timing::Timer::timeout, [&others] { ++others; });
    t->start(10);
    other->start(10);
    clock.Advance(20);
    QCOMPARE(others, 0);
    QCOMPARE(clock.Pending(), std::size_t(0));
}

void TestClock::systemClockWaitsAtLeast() {
    // Precise timers, never early: a response timeout is a promise to wait.
    timing::Clock& clock = timing::SystemClock();
    timing::Timer t(clock);
    t.setSingleShot(true);
    QSignalSpy fired(&t, &timing::Timer::timeout);
    const double start = clock.NowMs();
    t.start(30);
    QVERIFY(t.isActive());
    QVERIFY(fired.wait(5000));
    QVERIFY2(clock.NowMs() - start >= 30, qPrintable(QString::number(clock.NowMs() - start)));
    QVERIFY(!t.isActive());
    const double before = clock.NowMs();
    clock.Block(5);
    QVERIFY(clock.NowMs() - before >= 5);
    QVERIFY(std::abs(clock.Wall().msecsTo(QDateTime::currentDateTime())) < 1000);
}

QTEST_GUILESS_MAIN(TestClock)
#include "tst_clock.moc"
