// SPDX-License-Identifier: GPL-3.0-or-later
#include "timing/clock.h"

#include <QCoreApplication>
#include <QTimerEvent>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

namespace timing {

class SystemTime : public Clock {
public:
    double NowMs() const override {
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start_)
            .count();
    }
    QDateTime Wall() const override { return QDateTime::currentDateTime(); }
    void Block(double ms) override {
        if (ms > 0)
            std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(ms));
    }

protected:
    void Schedule(Timer& timer, double dueMs) override {
        Unschedule(timer);
        // Qt counts whole milliseconds; rounding up keeps a timeout a promise to
        // wait at least that long. A coarse timer may fire 5 % early or late: at
        // 300 bit/s that is a whole character.
        const int ms = static_cast<int>(std::ceil(std::max(0.0, dueMs - NowMs())));
        timer.handle_ = static_cast<std::uint64_t>(timer.startTimer(ms, Qt::PreciseTimer));
    }
    void Unschedule(Timer& timer) override {
        if (timer.handle_ != 0)
            timer.killTimer(static_cast<int>(timer.handle_));
        timer.handle_ = 0;
    }

private:
    // Small counts from the program's start keep a double's full precision.
    const std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

Clock& SystemClock() {
    static SystemTime clock;
    return clock;
}

Timer::Timer(Clock& clock, QObject* parent) : QObject(parent), clock_(clock) {}

Timer::~Timer() {
    stop();
}

void Timer::start() {
    stop();
    active_ = true;
    dueMs_ = clock_.NowMs() + intervalMs_;
    clock_.Schedule(*this, dueMs_);
}

void Timer::start(int ms) {
    intervalMs_ = ms;
    start();
}

void Timer::stop() {
    if (!active_)
        return;
    active_ = false;
    clock_.Unschedule(*this);
}

double Timer::remainingMs() const {
    return active_ ? std::max(0.0, dueMs_ - clock_.NowMs()) : -1;
}

void Timer::timerEvent(QTimerEvent* event) {
    if (handle_ == 0 || event->timerId() != static_cast<int>(handle_)) {
        QObject::timerEvent(event);
        return;
    }
    clock_.Unschedule(*this);
    Fire();
}

void Timer::Fire() {
    if (!active_)
        return;
    if (singleShot_) {
        active_ = false;
    } else {
        // From when it was due, not when it fired: a late tick does not shift the rest.
        dueMs_ = std::max(dueMs_ + intervalMs_, clock_.NowMs());
        clock_.Schedule(*this, dueMs_);
    }
    // The last use of this: a slot may delete the timer.
    emit timeout();
}

FakeClock::FakeClock(QDateTime wallAtZero) : wallAtZero_(std::move(wallAtZero)) {}

FakeClock::~FakeClock() {
    for (auto& [key, timer] : due_)
        timer->active_ = false;
}

QDateTime FakeClock::Wall() const {
    return wallAtZero_.addMSecs(static_cast<qint64>(std::floor(nowMs_)));
}

void FakeClock::Schedule(Timer& timer, double dueMs) {
    Unschedule(timer);
    timer.handle_ = ++order_;
    due_.emplace(std::pair{dueMs, timer.handle_}, &timer);
}

void FakeClock::Unschedule(Timer& timer) {
    if (timer.handle_ != 0)
        due_.erase(std::pair{timer.dueMs_, timer.handle_});
    timer.handle_ = 0;
}

bool FakeClock::FireNext(double untilMs, bool deliver) {
    if (deliver)
        QCoreApplication::processEvents();
    if (due_.empty() || due_.begin()->first.first > untilMs)
        return false;
    const auto next = due_.begin();
    Timer* timer = next->second;
    nowMs_ = std::max(nowMs_, next->first.first);
    due_.erase(next);
    timer->handle_ = 0;
    timer->Fire();
    if (deliver)
        QCoreApplication::processEvents();
    return true;
}

void FakeClock::MoveTo(double untilMs, bool deliver) {
    while (FireNext(untilMs, deliver)) {
    }
    nowMs_ = std::max(nowMs_, untilMs);
}

void FakeClock::Advance(double ms) {
    MoveTo(nowMs_ + ms, true);
}

void FakeClock::Block(double ms) {
    MoveTo(nowMs_ + ms, false);
}

double FakeClock::NextDueMs() const {
    return due_.empty() ? -1 : due_.begin()->first.first;
}

} // namespace timing
