// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Time as the line and its users reckon it. Everything that frames bytes,
// times a reply out or orders requests takes a Clock, so that a test can run
// it on a clock of its own (FakeClock) against a scripted line: no test of
// timing then depends on how busy the machine is.

#include <QDateTime>
#include <QObject>

#include <cstdint>
#include <map>
#include <utility>

namespace timing {

class Timer;

class Clock {
public:
    virtual ~Clock() = default;
    // Milliseconds on a steady count: differences are durations, whatever the
    // system clock is set to meanwhile.
    virtual double NowMs() const = 0;
    // The wall time that readings and logs are stamped with.
    virtual QDateTime Wall() const = 0;
    // Holds the calling thread for ms, its event loop with it: for the rare
    // wait that must end before the caller goes on (a port kept until a reply
    // due can no longer come, so that the next owner is not handed it).
    virtual void Block(double ms) = 0;

protected:
    friend class Timer;
    // A timer of this clock asks to fire at dueMs (on NowMs), or no more.
    virtual void Schedule(Timer& timer, double dueMs) = 0;
    virtual void Unschedule(Timer& timer) = 0;
};

// The machine's clock: a steady clock for durations, the system's own time
// for stamps, as the user sees it on the desktop. Timers on it are Qt's
// precise timers, on the event loop of the thread they live in.
Clock& SystemClock();

// A single-shot or repeating timer on a clock, with QTimer's few calls.
class Timer : public QObject {
    Q_OBJECT

public:
    explicit Timer(Clock& clock = SystemClock(), QObject* parent = nullptr);
    ~Timer() override;

    void setInterval(int ms) { intervalMs_ = ms; }
    int interval() const { return intervalMs_; }
    void setSingleShot(bool single) { singleShot_ = single; }
    bool isSingleShot() const { return singleShot_; }
    // Starts, or starts again, interval ms from now.
    void start();
    void start(int ms);
    void stop();
    bool isActive() const { return active_; }
    // Milliseconds until it fires; -1 when stopped.
    double remainingMs() const;
    Clock& clock() const { return clock_; }

signals:
    void timeout();

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    friend class SystemTime;
    friend class FakeClock;
    void Fire();

    Clock& clock_;
    int intervalMs_ = 0;
    bool singleShot_ = false;
    bool active_ = false;
    double dueMs_ = 0;
    // The clock's own handle: a Qt timer's id, or a fake clock's start order.
    std::uint64_t handle_ = 0;
};

// A clock that stands still until it is moved on: Advance fires the timers
// that fall due on the way, each at its own time, in the order due (equal
// times in the order they were started), and lets the event loop deliver what
// each one queued before the next is fired. It must outlive its timers' use:
// a timer left active when it goes is never fired.
class FakeClock : public Clock {
public:
    explicit FakeClock(QDateTime wallAtZero = QDateTime::fromMSecsSinceEpoch(1'800'000'000'000));
    ~FakeClock() override;

    double NowMs() const override { return nowMs_; }
    QDateTime Wall() const override;
    // Moves the clock on by ms, firing the timers due on the way as Advance
    // does but delivering no queued call meanwhile: the thread is held, while
    // what its timers stand for (the far end of a scripted line) goes on.
    void Block(double ms) override;
    // Moves the clock on by ms, firing what falls due on the way.
    void Advance(double ms);
    // Fires the timers due next until done returns true, but no timer due
    // more than limitMs from now; then the clock stands where done came true,
    // or limitMs on. Returns whether done did.
    template <typename Done> bool AdvanceUntil(Done done, double limitMs);
    // The time the next timer fires; -1 when none is active.
    double NextDueMs() const;
    // How many timers are active.
    std::size_t Pending() const { return due_.size(); }

protected:
    void Schedule(Timer& timer, double dueMs) override;
    void Unschedule(Timer& timer) override;

private:
    // Fires the next timer due by untilMs, after moving the clock to it; false
    // when none is.
    bool FireNext(double untilMs, bool deliver);
    void MoveTo(double untilMs, bool deliver);

    QDateTime wallAtZero_;
    double nowMs_ = 0;
    std::uint64_t order_ = 0;
    // Active timers by when they are due and the order they were started.
    std::map<std::pair<double, std::uint64_t>, Timer*> due_;
};

template <typename Done> bool FakeClock::AdvanceUntil(Done done, double limitMs) {
    const double until = nowMs_ + limitMs;
    while (!done()) {
        if (!FireNext(until, true)) {
            nowMs_ = until;
            return done();
        }
    }
    return true;
}

} // namespace timing
