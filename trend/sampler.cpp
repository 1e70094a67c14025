// SPDX-License-Identifier: GPL-3.0-or-later
#include "trend/sampler.h"

#include <QDateTime>
#include <QElapsedTimer>

#include <algorithm>
#include <limits>
#include <memory>
#include <utility>

namespace trend {

namespace {

Sampler::Clock SteadyWallClock() {
    auto steady = std::make_shared<QElapsedTimer>();
    steady->start();
    const std::int64_t start = QDateTime::currentMSecsSinceEpoch();
    return [steady, start] { return start + steady->elapsed(); };
}

} // namespace

bool OtherModule(const Target& bound, const Target& now) {
    if (bound.port != now.port || bound.station != now.station || bound.model != now.model)
        return true;
    return !bound.id.isEmpty() && !now.id.isEmpty() && bound.id != now.id;
}

Gap GapOf(const requests::Outcome& outcome) {
    using Kind = requests::Outcome::Kind;
    switch (outcome.kind) {
    case Kind::NoReply:
        return {Cause::NoReply};
    case Kind::NotSent:
        return {Cause::PortClosed};
    case Kind::LineFault:
        return {outcome.lineFault == requests::Outcome::LineFault::Lost ? Cause::PortClosed
                                                                        : Cause::LineBusy};
    case Kind::Answered:
    case Kind::Late:
    case Kind::Refused:
        break;
    }
    switch (outcome.check.verdict) {
    case protocol::Verdict::Exception:
        return {Cause::Exception, outcome.check.exceptionCode};
    case protocol::Verdict::BadCheck:
        return {Cause::Crc};
    case protocol::Verdict::Incomplete:
        if (outcome.check.received == 0)
            return {Cause::NoReply};
        break;
    default:
        break;
    }
    return {Cause::WrongReply};
}

Sampler::Sampler(const requests::Queue& queue, TargetFunction target, SubmitFunction submit,
                 int owner, QObject* parent)
    : QObject(parent), queue_(queue), target_(std::move(target)), submit_(std::move(submit)),
      owner_(owner), clock_(SteadyWallClock()) {
    timer_.setSingleShot(true);
    // A coarse timer may fire 5 % early, a slot's reading before its time.
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &Sampler::Check);
    connect(&queue_, &requests::Queue::finished, this, &Sampler::OnFinished);
}

void Sampler::Start() {
    running_ = true;
    startMs_ = originMs_ = clock_();
    next_ = 0;
    slots_ = 0;
    Check();
}

void Sampler::Pause() {
    running_ = false;
    Schedule();
}

void Sampler::Stop() {
    running_ = false;
    pending_.reset();
    awaiting_ = false;
    owed_.clear();
    timer_.stop();
}

void Sampler::SetInterval(int ms) {
    intervalMs_ = std::max(1, ms);
    if (!running_)
        return;
    originMs_ = clock_();
    next_ = 1;
    Schedule();
}

void Sampler::SetLimits(std::int64_t count, std::int64_t durationMs) {
    count_ = count;
    durationMs_ = durationMs;
}

bool Sampler::MoreDue() const {
    if (count_ > 0 && slots_ >= count_)
        return false;
    if (durationMs_ > 0 && DueMs(next_) - startMs_ >= durationMs_)
        return false;
    return true;
}

void Sampler::Schedule() {
    if (running_ && MoreDue()) {
        const std::int64_t wait = DueMs(next_) - clock_();
        timer_.start(
            static_cast<int>(std::clamp<std::int64_t>(wait, 0, std::numeric_limits<int>::max())));
    } else if (pending_) {
        // No slot falls due, yet a request dropped from the queue must still end the reading.
        timer_.start(intervalMs_);
    } else {
        timer_.stop();
    }
}

void Sampler::Check() {
    if (pending_ && awaiting_ && pending_->id != 0 && !queue_.Holds(pending_->id)) {
        // Dropped without an end of its own: by the user while the port
        // stayed open, or with the port.
        awaiting_ = false;
        Missed({target_().open ? Cause::Cancelled : Cause::PortClosed});
        SubmitNext();
    }
    const std::int64_t now = clock_();
    while (running_ && MoreDue() && DueMs(next_) <= now) {
        const std::int64_t due = DueMs(next_);
        ++next_;
        ++slots_;
        if (pending_)
            owed_.push_back(due);
        else
            Take();
    }
    Complete();
    Schedule();
}

void Sampler::Take() {
    const Target target = target_();
    if (!target.problem.isEmpty()) {
        emit skipped(target.problem);
        return;
    }
    if (!bound_) {
        bound_ = target;
    } else if (OtherModule(*bound_, target)) {
        // Readings of two modules on one line would read as one that jumped.
        Stop();
        emit moduleChanged(*bound_, target);
        return;
    } else if (bound_->id.isEmpty()) {
        bound_->id = target.id;
    }
    if (!target.open) {
        // Nothing can be asked: a gap, in its place on the timeline.
        emit reading(EmptyReading(target.model, clock_(), {Cause::PortClosed}));
        return;
    }
    Pending pending;
    pending.reading = EmptyReading(target.model, clock_());
    pending.requests = ReadingRequests(target.model, target.station, target.fine);
    pending.model = target.model;
    pending.fine = target.fine;
    pending_ = std::move(pending);
    SubmitNext();
}

void Sampler::SubmitNext() {
    if (!pending_ || awaiting_)
        return;
    if (pending_->next >= pending_->requests.size()) {
        Finish();
        return;
    }
    const Request& next = pending_->requests[pending_->next++];
    requests::Request asked;
    asked.command = next.row;
    asked.frame = next.frame;
    asked.model = pending_->model;
    asked.tempHigh = pending_->fine;
    asked.owner = owner_;
    const Budget budget{DueMs(next_) - clock_(), pending_->requests.size() - pending_->next};
    pending_->id = 0;
    awaiting_ = true;
    submitting_ = true;
    const std::uint64_t id = submit_(std::move(asked), budget);
    submitting_ = false;
    // Refused at once (the line would not take it), the request is over already.
    if (awaiting_ && pending_)
        pending_->id = id;
}

void Sampler::OnFinished(const requests::Request& request, const requests::Outcome& outcome) {
    if (request.owner != owner_ || !pending_ || !awaiting_)
        return;
    if (!submitting_ && request.id != pending_->id)
        return;
    awaiting_ = false;
    if (outcome.Answered())
        TakeReply(pending_->reading, *request.command, *outcome.check.registers, request.model,
                  request.tempHigh);
    else
        Missed(GapOf(outcome));
    // From the event loop: the queue is still inside its own signal, and a
    // request of another owner waiting goes between two of the sampler's.
    QMetaObject::invokeMethod(this, &Sampler::SubmitNext, Qt::QueuedConnection);
}

void Sampler::Missed(Gap gap) {
    MarkGap(pending_->reading, *pending_->requests[pending_->next - 1].row, gap);
    if (gap.cause != Cause::PortClosed)
        return;
    // Nothing more goes through a port that is gone.
    for (; pending_->next < pending_->requests.size(); ++pending_->next)
        MarkGap(pending_->reading, *pending_->requests[pending_->next].row, gap);
}

void Sampler::Finish() {
    const Pending done = std::move(*pending_);
    pending_.reset();
    emit reading(done.reading);
    // The slots that fell due meanwhile: all but the last were never taken;
    // the last is taken now, late, unless no slot is due any more.
    const std::vector<std::int64_t> owed = std::exchange(owed_, {});
    const auto overdue = [&](std::int64_t dueMs) {
        emit reading(EmptyReading(done.model, dueMs, {Cause::Overdue}));
    };
    for (std::size_t i = 0; i + 1 < owed.size(); ++i)
        overdue(owed[i]);
    if (!owed.empty()) {
        if (running_)
            Take();
        else
            overdue(owed.back());
    }
    Complete();
    Schedule();
}

void Sampler::Complete() {
    if (!running_ || pending_ || MoreDue())
        return;
    running_ = false;
    timer_.stop();
    emit finished();
}

} // namespace trend
