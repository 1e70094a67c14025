// SPDX-License-Identifier: GPL-3.0-or-later
#include "timing/clock.h"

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
        Handle(timer) = static_cast<std::uint64_t>(timer.startTimer(ms, Qt::PreciseTimer));
    }
    void Unschedule(Timer& timer) override {
        if (Handle(timer) != 0)
            timer.killTimer(static_cast<int>(Handle(timer)));
        Handle(timer) = 0;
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
    setInterval(ms);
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
    if (singleShot_) {
        clock_.Unschedule(*this);
        Fire();
        return;
    }
    // Qt's own timer repeats in its steady phase, as a QTimer does (the window's
    // poll was one): started again at each tick, its whole milliseconds would
    // move each tick by up to one more.
    Fire(true);
}

void Timer::Fire(bool repeats) {
    if (!active_)
        return;
    if (singleShot_) {
        active_ = false;
    } else if (repeats) {
        dueMs_ += intervalMs_;
    } else {
        // From when it was due, not when it fired: a late tick does not shift the rest.
        dueMs_ = std::max(dueMs_ + intervalMs_, clock_.NowMs());
        clock_.Schedule(*this, dueMs_);
    }
    // The last use of this: a slot may delete the timer.
    emit timeout();
}

std::uint64_t& Clock::Handle(Timer& timer) {
    return timer.handle_;
}

double Clock::DueMs(const Timer& timer) {
    return timer.dueMs_;
}

void Clock::Fire(Timer& timer) {
    timer.Fire();
}

void Clock::Drop(Timer& timer) {
    timer.active_ = false;
}

} // namespace timing
