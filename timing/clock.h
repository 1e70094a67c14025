// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Time as the line and its users reckon it. Everything that frames bytes,
// times a reply out or orders requests takes a Clock, so that a test can run
// it on a fake clock against a scripted line, whatever the machine's load.

#include <QDateTime>
#include <QObject>

#include <cstdint>

namespace timing {

class Timer;

class Clock {
public:
    virtual ~Clock() = default;
    // Milliseconds on a steady count, whatever the system clock is set to meanwhile.
    virtual double NowMs() const = 0;
    virtual QDateTime Wall() const = 0; // what readings and logs are stamped with
    // Holds the calling thread for ms, its event loop with it: for the rare
    // wait that must end before the caller goes on (a port kept until a reply
    // due can no longer come, so that the next owner is not handed it).
    virtual void Block(double ms) = 0;

protected:
    friend class Timer;
    // A timer of this clock asks to fire at dueMs (on NowMs), or no more.
    virtual void Schedule(Timer& timer, double dueMs) = 0;
    virtual void Unschedule(Timer& timer) = 0;
    // A clock's own hold on its timers: its handle for one, when it is due,
    // firing it, and letting it go unfired when the clock goes first.
    static std::uint64_t& Handle(Timer& timer);
    static double DueMs(const Timer& timer);
    static void Fire(Timer& timer);
    static void Drop(Timer& timer);
};

// The machine's clock: steady for durations, the desktop's time for stamps.
// Timers on it are Qt's precise timers, on their thread's event loop.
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
    void start(); // again, if active: interval ms from now
    void start(int ms);
    void stop();
    bool isActive() const { return active_; }
    double remainingMs() const; // -1 when stopped
    Clock& clock() const { return clock_; }

signals:
    void timeout();

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    friend class Clock;
    // repeats: the clock's own timer goes on repeating; otherwise it is asked again.
    void Fire(bool repeats = false);

    Clock& clock_;
    int intervalMs_ = 0;
    bool singleShot_ = false;
    bool active_ = false;
    double dueMs_ = 0;
    // The clock's own handle: a Qt timer's id, or a fake clock's start order.
    std::uint64_t handle_ = 0;
};

} // namespace timing
