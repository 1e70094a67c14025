// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "timing/clock.h"

#include <QCoreApplication>
#include <QDateTime>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <utility>

namespace timing {

// A clock that stands still until it is moved on: Advance fires the timers
// that fall due on the way, each at its own time, in the order due (equal
// times in the order they were started), and lets the event loop deliver what
// each one queued before the next is fired. It must outlive its timers' use:
// a timer left active when it goes is never fired.
class FakeClock : public Clock {
public:
    explicit FakeClock(QDateTime wallAtZero = QDateTime::fromMSecsSinceEpoch(1'800'000'000'000))
        : wallAtZero_(std::move(wallAtZero)) {}
    ~FakeClock() override {
        for (auto& [key, timer] : due_)
            Drop(*timer);
    }

    double NowMs() const override { return nowMs_; }
    QDateTime Wall() const override {
        return wallAtZero_.addMSecs(static_cast<qint64>(std::floor(nowMs_)));
    }
    // Moves the clock on by ms, firing the timers due on the way as Advance
    // does but delivering no queued call meanwhile: the thread is held, while
    // what its timers stand for (the far end of a scripted line) goes on.
    void Block(double ms) override { MoveTo(nowMs_ + ms, false); }
    // Moves the clock on by ms, firing what falls due on the way.
    void Advance(double ms) { MoveTo(nowMs_ + ms, true); }
    // Fires the timers due next until done returns true, but no timer due
    // more than limitMs from now; then the clock stands where done came true,
    // or limitMs on. Returns whether done did.
    template <typename Done> bool AdvanceUntil(Done done, double limitMs) {
        const double until = nowMs_ + limitMs;
        while (!done()) {
            if (!FireNext(until, true)) {
                nowMs_ = until;
                return done();
            }
        }
        return true;
    }
    // The time the next timer fires; -1 when none is active.
    double NextDueMs() const { return due_.empty() ? -1 : due_.begin()->first.first; }
    // How many timers are active.
    std::size_t Pending() const { return due_.size(); }

protected:
    void Schedule(Timer& timer, double dueMs) override {
        Unschedule(timer);
        Handle(timer) = ++order_;
        due_.emplace(std::pair{dueMs, Handle(timer)}, &timer);
    }
    void Unschedule(Timer& timer) override {
        if (Handle(timer) != 0)
            due_.erase(std::pair{DueMs(timer), Handle(timer)});
        Handle(timer) = 0;
    }

private:
    // Fires the next timer due by untilMs, after moving the clock to it; false
    // when none is.
    bool FireNext(double untilMs, bool deliver) {
        if (deliver)
            QCoreApplication::processEvents();
        if (due_.empty() || due_.begin()->first.first > untilMs)
            return false;
        const auto next = due_.begin();
        Timer* timer = next->second;
        nowMs_ = std::max(nowMs_, next->first.first);
        due_.erase(next);
        Handle(*timer) = 0;
        Fire(*timer);
        if (deliver)
            QCoreApplication::processEvents();
        return true;
    }
    void MoveTo(double untilMs, bool deliver) {
        while (FireNext(untilMs, deliver)) {
        }
        nowMs_ = std::max(nowMs_, untilMs);
    }

    QDateTime wallAtZero_;
    double nowMs_ = 0;
    std::uint64_t order_ = 0;
    // Active timers by when they are due and the order they were started.
    std::map<std::pair<double, std::uint64_t>, Timer*> due_;
};

} // namespace timing
