// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/batch.h"

#include "protocol/frame.h"

#include <QMetaObject>

#include <algorithm>

namespace links {

namespace {

// What a read's reply holds, in its request's own context.
std::vector<protocol::ParameterValue> Decoded(const requests::Request& request,
                                              const requests::Outcome& outcome) {
    // An empty result is no sign of a failed read: an answered request without a command, or one
    // with another function, still ends as Answered in Take, only with no values. The test also
    // guards the two dereferences below.
    if (!request.command || !outcome.Answered() ||
        outcome.check.function != protocol::kReadHolding || !outcome.check.registers)
        return {};
    return protocol::DecodeParameters(*request.command, *outcome.check.registers, request.model,
                                      request.tempHigh);
}

// No reply, a line that failed or a port that took nothing: the module as a
// whole is out of reach, and asking on would only fail alike.
bool OutOfReach(const requests::Outcome& outcome) {
    // Any other kind, such as an exception from the module, fails its own item only, and a
    // OneByOne batch goes on to the next.
    return outcome.kind == requests::Outcome::Kind::NoReply ||
           outcome.kind == requests::Outcome::Kind::LineFault ||
           outcome.kind == requests::Outcome::Kind::NotSent;
}

} // namespace

// The queue's signals tell of every request on the link, this batch's or another's, so both slots
// first match the request to an item.
Batch::Batch(Link& link, Mode mode, QObject* parent)
    : QObject(parent), link_(link), mode_(mode), why_(&Link::Why) {
    connect(&link_.Queue(), &requests::Queue::finished, this, &Batch::OnFinished);
    // Written, a request may have been taken whatever comes of it: a batch
    // stopped meanwhile says so rather than "not written".
    connect(&link_.Queue(), &requests::Queue::sent, this, [this](const requests::Request& request) {
        // The signal can come from inside Submit, before the id is in ids_; submitting_ then
        // stands in for the entry.
        const auto it = ids_.find(request.id);
        const std::optional<Pending> pending =
            it != ids_.end() ? std::optional(it->second) : submitting_;
        // A read back going out says nothing about its write, so it leaves the flag alone. Undo
        // and EndDropped tell Failed from Unwritten by it.
        if (pending && !pending->readBack)
            results_[pending->index].sent = true;
    });
}

Batch::~Batch() = default;

std::size_t Batch::Add(BatchItem item) {
    ItemResult result;
    // A write is recognised by its read back: wanted is set only here, and IsWrite goes by wanted.
    // A write added without a read back would be handled as a read.
    if (item.readBack)
        result.wanted = protocol::WrittenValue(item.request.frame);
    // items_ and results_ grow together and nothing is taken out, so one index serves both and
    // stays good for the batch's life.
    items_.push_back(std::move(item));
    results_.push_back(std::move(result));
    return items_.size() - 1;
}

void Batch::Start() {
    started_ = true;
    if (mode_ == Mode::OneByOne) {
        Next();
        return;
    }
    // While this is set MaybeFinish returns at once, so requests that finish inside Submit cannot
    // end the batch before the loop is through.
    starting_ = true;
    for (std::size_t i = 0; i < items_.size() && refused_.isEmpty(); ++i) {
        Submit(i, false);
        // A write already over, having finished inside its own Submit, gets no read back. With
        // three writes and the first refused at once, Take ends that one as Unwritten, the loop
        // stops, and Undo ends the other two as Unwritten too.
        if (items_[i].readBack && !results_[i].Over() && refused_.isEmpty())
            Submit(i, true);
    }
    starting_ = false;
    // The port refused a frame: the rest would be refused alike.
    if (!refused_.isEmpty())
        Undo(refused_);
    // Ends a batch whose items all finished during the loop, and an empty one, since all_of holds
    // for no items. After Undo has ended the batch this call does nothing.
    MaybeFinish();
}

void Batch::Stop(const QString& why) {
    if (done_)
        return;
    // The current request may be another's, as the queue is shared; only one of this batch's is
    // abandoned. Holds must be asked before Undo, which empties ids_.
    const requests::Request* current = link_.Queue().Current();
    if (mode_ == Mode::Queued)
        link_.Queue().ClearWaiting();
    if (current && Holds(current->id))
        link_.Abandon();
    stoppedBy_ = why;
    Undo(why);
}

std::size_t Batch::Dropped() {
    const std::size_t dropped = EndDropped(
        [](const ItemResult&) { return std::pair(ItemResult::State::Cancelled, QString()); });
    MaybeFinish();
    return dropped;
}

std::size_t Batch::EndDropped(
    const std::function<std::pair<ItemResult::State, QString>(const ItemResult&)>& end) {
    std::size_t ended = 0;
    for (auto it = ids_.begin(); it != ids_.end();) {
        const std::size_t index = it->second.index;
        if (link_.Queue().Holds(it->first)) {
            ++it;
            continue;
        }
        // The entry goes before the item is ended, and erase gives the next iterator, so the walk
        // goes on over the changed map.
        it = ids_.erase(it);
        // A write and its read back are two entries with one index. When both were dropped, the
        // first ends the item and the second finds it over, so the count is 1, not 2.
        if (!results_[index].Over()) {
            const auto [state, why] = end(results_[index]);
            End(index, state, why);
            ++ended;
        }
    }
    return ended;
}

Batch::Summary Batch::Counts() const {
    using State = ItemResult::State;
    static constexpr std::pair<State, int Summary::*> kCounted[] = {
        {State::Answered, &Summary::answered},   {State::Verified, &Summary::verified},
        {State::Differs, &Summary::differs},     {State::Unverified, &Summary::unverified},
        {State::Unwritten, &Summary::unwritten}, {State::Failed, &Summary::failed},
        {State::Cancelled, &Summary::cancelled},
    };
    // Pending has no row in the table, so while the batch runs the counts add up to less than the
    // number of items.
    Summary summary;
    for (const ItemResult& result : results_)
        for (const auto& [state, count] : kCounted)
            if (result.state == state)
                ++(summary.*count);
    return summary;
}

bool Batch::Holds(std::uint64_t id) const {
    return ids_.contains(id);
}

void Batch::Submit(std::size_t index, bool readBack) {
    // Refused at once, the request finishes inside Submit, before its id is
    // known: the first unknown request to finish meanwhile is this one.
    submitting_ = Pending{index, readBack};
    results_[index].submitted = true;
    // Emitted before the request reaches the link, so a listener hears of the submission before
    // any sent or finished signal it causes.
    emit itemSubmitted(index, readBack);
    const std::uint64_t id = readBack
                                 ? link_.Submit(*items_[index].readBack)
                                 : link_.Submit(items_[index].request, items_[index].replaceSame);
    // OnFinished clears submitting_ when it takes the request during the call. Recording the id
    // then would leave an entry that no later signal removes.
    if (submitting_)
        ids_.emplace(id, *submitting_);
    submitting_.reset();
}

void Batch::OnFinished(const requests::Request& request, const requests::Outcome& outcome) {
    if (done_)
        return;
    Pending pending;
    if (const auto it = ids_.find(request.id); it != ids_.end()) {
        pending = it->second;
        // Erased before Take, which looks in ids_ for the item's other request and must not find
        // this one.
        ids_.erase(it);
    } else if (submitting_) {
        pending = *submitting_;
        submitting_.reset();
    } else {
        return; // another's request
    }
    Take(pending.index, pending.readBack, request, outcome);
    // Take emits itemFinished, and a slot may have called Stop there; a batch that is over must
    // submit nothing more.
    if (done_)
        return;
    if (mode_ == Mode::Queued) {
        // The queue drops what waits behind a frame the port refused.
        if (outcome.kind == requests::Outcome::Kind::NotSent) {
            // refused_ is also the flag that stops the loop in Start, so why_ has to give some
            // text for NotSent.
            refused_ = why_(outcome);
            // The refused request itself was ended by Take; this ends the items whose requests
            // went with it. A write that was already sent becomes Failed, as the module may have
            // taken it.
            EndDropped([this](const ItemResult& result) {
                return std::pair(result.IsWrite() && !result.sent ? ItemResult::State::Unwritten
                                                                  : ItemResult::State::Failed,
                                 refused_);
            });
        }
        MaybeFinish();
        return;
    }
    // Take has already ended the item asked about. If the second of five reads gets no reply, it
    // fails by itself and Undo fails the last three with the same reason, without asking them.
    if (OutOfReach(outcome)) {
        stoppedBy_ = why_(outcome);
        Undo(stoppedBy_);
        return;
    }
    // After an answered write the item is still open, waiting for the read back that Take
    // submitted; Next is called once that has ended it.
    if (results_[pending.index].Over())
        Next();
}

void Batch::Take(std::size_t index, bool readBack, const requests::Request& request,
                 const requests::Outcome& outcome) {
    ItemResult& result = results_[index];
    const bool write = items_[index].readBack.has_value();
    if (!readBack) {
        result.sent = outcome.kind != requests::Outcome::Kind::NotSent;
        result.outcome = outcome;
        if (!write) {
            result.values = Decoded(request, outcome);
            if (outcome.Answered())
                End(index, ItemResult::State::Answered);
            else
                End(index, ItemResult::State::Failed, why_(outcome));
            return;
        }
        result.written = outcome.Answered();
        if (mode_ == Mode::OneByOne) {
            if (result.written)
                Submit(index, true); // right after its write
            else
                End(index, ItemResult::State::Failed, why_(outcome));
            return;
        }
    } else {
        result.readBack = outcome;
        result.values = Decoded(request, outcome);
        // The read back brings a whole row, from which only the written parameter counts. If the
        // row does not decode to it, got stays empty and the item ends as Unverified, not as
        // Differs.
        for (const protocol::ParameterValue& value : result.values) {
            if (value.parameter == items_[index].parameter) {
                result.got = value.raw;
                result.gotText = value.text;
            }
        }
    }
    // Queued: the item is over once its write and its read back are.
    if (std::any_of(ids_.begin(), ids_.end(),
                    [index](const auto& p) { return p.second.index == index; }))
        return;
    // The write is judged first, since a value read back proves nothing about a write that was not
    // answered.
    if (!result.written) {
        End(index, result.sent ? ItemResult::State::Failed : ItemResult::State::Unwritten,
            why_(result.outcome));
    } else if (!result.readBack || !result.readBack->Answered() || !result.got) {
        End(index, ItemResult::State::Unverified,
            result.readBack ? why_(*result.readBack) : QString());
    } else if (result.got == result.wanted) {
        // The raw register values are compared, not their texts: 25 written and 25 read back is
        // Verified, 25 written and 30 read back is Differs.
        End(index, ItemResult::State::Verified);
    } else {
        End(index, ItemResult::State::Differs);
    }
}

// Items already over are passed by, and items added meanwhile are reached too, since the size is
// read afresh at each call.
void Batch::Next() {
    while (!done_ && next_ < items_.size() && results_[next_].Over())
        ++next_;
    if (done_)
        return;
    if (next_ >= items_.size()) {
        MaybeFinish();
        return;
    }
    // next_ has moved on before Submit runs, so a request that finishes inside it and leads back
    // here begins the following item, not the same one again.
    Submit(next_++, false);
}

void Batch::End(std::size_t index, ItemResult::State state, const QString& why) {
    ItemResult& result = results_[index];
    result.state = state;
    result.why = why;
    emit itemFinished(index, result);
}

void Batch::Undo(const QString& why) {
    // With the ids forgotten, a late finish of one of these requests is taken for another's and
    // cannot change a state set below.
    ids_.clear();
    for (std::size_t i = 0; i < results_.size(); ++i) {
        ItemResult& result = results_[i];
        if (result.Over())
            continue;
        if (!result.IsWrite())
            End(i, ItemResult::State::Failed, why);
        else if (result.written)
            End(i, ItemResult::State::Unverified, why);
        else if (result.sent)
            End(i, ItemResult::State::Failed, why); // it may have been taken before the end
        else
            End(i, ItemResult::State::Unwritten, why);
    }
    MaybeFinish();
}

void Batch::MaybeFinish() {
    // Called after every step that may have ended the last item; done_ lets finished be emitted
    // only once.
    if (done_ || !started_ || starting_)
        return;
    if (!std::all_of(results_.begin(), results_.end(),
                     [](const ItemResult& r) { return r.Over(); }))
        return;
    // Set before the signal is delivered: Done is already true, and further queue signals are
    // ignored, while finished still waits in the event loop.
    done_ = true;
    // From the event loop: the finished slots may delete the batch, which may
    // be inside the queue's own signal now.
    QMetaObject::invokeMethod(this, &Batch::finished, Qt::QueuedConnection);
}

} // namespace links
