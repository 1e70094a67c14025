// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A batch of requests over a link's queue, with one summary: the window's F5
// (every read) and 写入全部参数 (every write of a profile, each read back), and
// qtm830ctl's read, write and apply. Each item is a read, or a write with the
// read that checks it; each ends in one state and, where it did not go as
// asked, why.
//
// Two ways to run:
//  - Queued: every request goes to the queue at once, and the queue writes
//    them in turn (the window: a press meanwhile waits behind them, and Esc
//    drops what still waits, Dropped below). A read back goes with its write.
//  - OneByOne: the next request goes once the one before is over, a read back
//    only after its write was answered; no reply, a line fault or a port that
//    took nothing ends the batch, and what is left ends as not done, with that
//    reason (qtm830ctl: a module that stopped answering is not written on).

#include "link/link.h"
#include "protocol/parameters.h"
#include "requests/queue.h"

#include <QObject>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace links {

struct BatchItem {
    requests::Request request; // the read, or the write, as for Link::Submit
    // A write's read back: a read of the row that holds parameter, whose value
    // there is compared with the write's (WrittenValue of its frame).
    std::optional<requests::Request> readBack;
    const protocol::Parameter* parameter = nullptr;
    bool replaceSame = false; // as for Link::Submit: a press of the window's button
};

struct ItemResult {
    enum class State {
        Pending,    // not over yet
        Answered,   // a read: answered; values holds what it read
        Verified,   // a write: written and read back the same
        Differs,    // a write: written, but read back another value (got)
        Unverified, // a write: written (answered), not read back: why
        Unwritten,  // a write never sent: why
        Failed,     // a read not answered, a write refused or never answered: why
        Cancelled,  // dropped from the queue before it was sent
    };
    State state = State::Pending;
    QString why; // empty for Answered and Verified
    // The write, or the read: whether it went to the queue, whether it was
    // sent, and what came of it.
    bool submitted = false;
    bool sent = false;
    requests::Outcome outcome;
    bool written = false; // a write: answered
    std::optional<requests::Outcome> readBack;
    // From the read, or the read back (a request without a row: its owner's to decode).
    std::vector<protocol::ParameterValue> values;
    std::optional<std::uint16_t> wanted; // a write's value as sent
    std::optional<std::uint16_t> got;    // as read back
    QString gotText;                     // as the window shows it

    bool Over() const { return state != State::Pending; }
    bool IsWrite() const { return wanted.has_value(); }
};

class Batch : public QObject {
    Q_OBJECT

public:
    enum class Mode { Queued, OneByOne };
    struct Summary {
        int answered = 0; // reads answered
        int verified = 0;
        int differs = 0;
        int unverified = 0;
        int unwritten = 0;
        int failed = 0;
        int cancelled = 0;
    };

    Batch(Link& link, Mode mode, QObject* parent = nullptr);
    ~Batch() override; // what still waits in the queue stays there: Stop first

    // Before Start; OneByOne also while it runs (a read split after an
    // exception), to go after the items already there. Returns its index.
    std::size_t Add(BatchItem item);
    // Submits (Queued) or begins (OneByOne); finished comes once every item is
    // over, also when none was given (from the event loop then).
    void Start();
    // Ends it now: what waits in the queue is dropped (Queued: all that waits,
    // as Esc drops it), its request on the line abandoned, and what is not over
    // ends as not done with why.
    void Stop(const QString& why);
    // Queued: the items whose requests the queue no longer holds though they
    // never finished (dropped by Esc) end as Cancelled; returns how many.
    std::size_t Dropped();

    // How an outcome is told in why; qtm830ctl's words (Link::Why) unless set.
    void SetWhy(std::function<QString(const requests::Outcome&)> why) { why_ = std::move(why); }

    bool Running() const { return started_ && !done_; }
    bool Done() const { return done_; }
    const std::vector<BatchItem>& Items() const { return items_; }
    const std::vector<ItemResult>& Results() const { return results_; }
    Summary Counts() const;
    // Why the batch ended before its end, empty when it did not.
    const QString& StoppedBy() const { return stoppedBy_; }
    bool Holds(std::uint64_t id) const; // a request's id is one of this batch's

signals:
    // A request of the item goes to the queue: its write or read, or its read back.
    void itemSubmitted(std::size_t index, bool readBack);
    // Every item once, as it ends, in the order they end.
    void itemFinished(std::size_t index, const links::ItemResult& result);
    void finished();

private:
    struct Pending {
        std::size_t index = 0;
        bool readBack = false;
    };

    void OnFinished(const requests::Request& request, const requests::Outcome& outcome);
    void Take(std::size_t index, bool readBack, const requests::Request& request,
              const requests::Outcome& outcome);
    void Submit(std::size_t index, bool readBack);
    void Next();
    void End(std::size_t index, ItemResult::State state, const QString& why = {});
    // What is left ends as not done, with why.
    void Undo(const QString& why);
    void MaybeFinish();
    // Ends the items whose requests the queue no longer holds, each as end says;
    // returns how many.
    std::size_t
    EndDropped(const std::function<std::pair<ItemResult::State, QString>(const ItemResult&)>& end);

    Link& link_;
    Mode mode_;
    std::vector<BatchItem> items_;
    std::vector<ItemResult> results_;
    std::map<std::uint64_t, Pending> ids_; // requests submitted and not over
    std::size_t next_ = 0;                 // OneByOne: the next item to begin
    std::function<QString(const requests::Outcome&)> why_;
    QString stoppedBy_;
    QString refused_; // Queued: why the port took a frame of it not
    // Submitting: a request that finishes before its id is known is this one.
    std::optional<Pending> submitting_;
    bool started_ = false;
    bool starting_ = false; // Queued: submitting; an item over meanwhile waits for the end
    bool done_ = false;
};

} // namespace links
