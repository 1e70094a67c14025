// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "master/master.h"
#include "requests/queue.h"
#include "trend/reading.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

// Readings taken on a timeline, through a request queue someone else owns:
// the window's trend through the main window's queue, qtm830ctl watch through
// its master's line. A reading is due every interval from the start, whatever
// happened before. A slot that falls due while the reading before is still
// out waits for it; when that reading is in, the slots that waited are gaps
// ("overdue") but the last, which is taken then, late. A slot that could not
// be taken for another reason (the port closed) is a gap too, with that
// reason: every slot is a record.
namespace trend {

// What a reading is taken of, asked for before each one.
struct Target {
    int model = protocol::ModelNone;
    int station = -1;
    bool fine = false; // 0.01 °C resolution
    bool open = false; // closed: the reading is a gap, nothing is asked
    master::LineSetting line;
    // Which module: the port's name as the user knows it, and the module's ID
    // where it is known (empty: not read yet). With the station and model they
    // tell one module from another.
    QString port;
    QString id;
    // Why no request can be composed now (no model chosen, a station that is
    // no number): the slot passes without a record. Empty otherwise.
    QString problem;
};

// What a request of a reading may take: the time until the next reading is
// due, and how many of the reading's requests come after it.
struct Budget {
    std::int64_t untilDueMs = 0;
    std::size_t after = 0;
};

// Whether now names another module than bound: another port, station or
// model, or another ID where both are known. An ID learnt later is no other module.
bool OtherModule(const Target& bound, const Target& now);

// Why a request's outcome left its channels without values.
Gap GapOf(const requests::Outcome& outcome);

class Sampler : public QObject {
    Q_OBJECT

public:
    using TargetFunction = std::function<Target()>;
    // Submits a request to the queue, with the timeouts and name its owner
    // gives it; returns the queue's id.
    using SubmitFunction = std::function<std::uint64_t(requests::Request, const Budget&)>;
    // Milliseconds since the epoch; the timeline and the readings' times follow it.
    using Clock = std::function<std::int64_t()>;

    // owner marks the sampler's requests in queue; only theirs are taken.
    Sampler(const requests::Queue& queue, TargetFunction target, SubmitFunction submit, int owner,
            QObject* parent = nullptr);

    // By default the wall time at the sampler's making, carried on by a steady
    // clock: a system clock set back or forward during a run moves no slot.
    void SetClock(Clock clock) { clock_ = std::move(clock); }
    std::int64_t Now() const { return clock_(); }

    // A new timeline: the first slot due now, and the limits counted from now.
    // The first reading binds the sampler to the module it reads: once the
    // target names another, no slot is taken and moduleChanged says so.
    void Start();
    // No further slot; a reading underway is taken whole, and the slots that
    // waited for it are gaps.
    void Pause();
    // No further slot, and a reading underway is forgotten: its requests are
    // the queue owner's to drop.
    void Stop();
    bool Running() const { return running_; }
    // The next slot due one interval from now, the timeline on from there.
    void SetInterval(int ms);
    int IntervalMs() const { return intervalMs_; }
    // After count slots, or once the next slot would fall at or after
    // durationMs from the start; 0 for no limit.
    void SetLimits(std::int64_t count, std::int64_t durationMs);
    // A reading asked for and not yet whole.
    bool Underway() const { return pending_.has_value(); }
    // The module the readings are of: the target at the first reading, with
    // its ID once one is known. None before the first, and after Unbind.
    const std::optional<Target>& Bound() const { return bound_; }
    // The next reading binds anew: the readings before are let go by their owner.
    void Unbind() { bound_.reset(); }

    // Takes the slots due by now and notices a request the queue dropped
    // (Esc, a port closed). The sampler's timer calls it at each slot; a test
    // on a clock of its own calls it after moving the clock on.
    void Check();

signals:
    void reading(const trend::Reading& reading);
    // A slot passed without a reading: problem is the target's.
    void skipped(const QString& problem);
    // The limits are reached and the last reading is in.
    void finished();
    // The target names another module than the one bound: the sampler stopped
    // before reading it.
    void moduleChanged(const trend::Target& bound, const trend::Target& now);

private:
    struct Pending {
        Reading reading;
        std::vector<Request> requests;
        std::size_t next = 0; // the request to submit next
        std::uint64_t id = 0; // the request in the queue
        int model = protocol::ModelNone;
        bool fine = false;
    };

    std::int64_t DueMs(std::int64_t slot) const { return originMs_ + slot * intervalMs_; }
    bool MoreDue() const;
    void Schedule();
    void Take();
    void SubmitNext();
    void OnFinished(const requests::Request& request, const requests::Outcome& outcome);
    // The request awaited is over with gap: its channels are gaps, and all the
    // reading's others too when the port is gone.
    void Missed(Gap gap);
    void Finish();
    void Complete();

    const requests::Queue& queue_;
    TargetFunction target_;
    SubmitFunction submit_;
    int owner_;
    Clock clock_;
    QTimer timer_;
    int intervalMs_ = 1000;
    std::int64_t count_ = 0;
    std::int64_t durationMs_ = 0;
    bool running_ = false;
    std::int64_t startMs_ = 0;  // the start, for the limits
    std::int64_t originMs_ = 0; // slot 0 of the timeline now followed
    std::int64_t next_ = 0;     // the next slot of that timeline
    std::int64_t slots_ = 0;    // slots since the start
    std::optional<Pending> pending_;
    std::optional<Target> bound_;
    bool awaiting_ = false;          // a request of the pending reading is in the queue
    bool submitting_ = false;        // inside submit_: its outcome may come before its id
    std::vector<std::int64_t> owed_; // the times of the slots waiting for the pending reading
};

} // namespace trend
