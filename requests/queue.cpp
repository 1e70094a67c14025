// SPDX-License-Identifier: GPL-3.0-or-later
#include "requests/queue.h"

#include <algorithm>

namespace requests {

std::optional<std::uint16_t> Outcome::Register(std::size_t index) const {
    return Answered() ? protocol::ReadRegister(check, index) : std::nullopt;
}

Queue::Queue(Line& line, QObject* parent) : Queue(line, timing::SystemClock(), parent) {}

Queue::Queue(Line& line, timing::Clock& clock, QObject* parent)
    : QObject(parent), line_(line), clock_(clock), timer_(clock, this) {
    qRegisterMetaType<requests::Request>();
    qRegisterMetaType<requests::Outcome>();
    timer_.setSingleShot(true);
    connect(&timer_, &timing::Timer::timeout, this, &Queue::OnTimeout);
}

std::uint64_t Queue::Submit(Request request, bool replaceSame) {
    request.id = nextId_++;
    if (replaceSame && request.command) {
        const auto same = std::find_if(waiting_.begin(), waiting_.end(), [&](const Request& w) {
            return w.command == request.command && w.owner == request.owner;
        });
        if (same != waiting_.end()) {
            if (request.batch == 0)
                request.batch = same->batch;
            request.id = same->id;
            *same = std::move(request);
            return same->id;
        }
    }
    const std::uint64_t id = request.id;
    waiting_.push_back(std::move(request));
    StartNext();
    return id;
}

bool Queue::Holds(std::uint64_t id) const {
    if (current_ && current_->request.id == id)
        return true;
    return std::any_of(waiting_.begin(), waiting_.end(),
                       [id](const Request& w) { return w.id == id; });
}

void Queue::Abandon() {
    timer_.stop();
    current_.reset();
    waiting_.clear();
    givenUp_.reset();
}

void Queue::Release() {
    if (holds_ > 0 && --holds_ == 0)
        StartNext();
}

void Queue::StartNext() {
    if (current_ || holds_ > 0 || finishing_ || waiting_.empty())
        return;
    Request next = std::move(waiting_.front());
    waiting_.pop_front();
    Start(std::move(next));
}

void Queue::Start(Request request) {
    // Anything written now may be what a late byte answers: the request given
    // up can no longer be told from it.
    givenUp_.reset();
    current_ = OnLine{std::move(request), 0, false};
    current_->retriesLeft = current_->request.retries;
    const std::uint64_t id = current_->request.id;
    emit started(current_->request);
    // A slot of started may have dropped everything (the port went away).
    if (!current_ || current_->request.id != id)
        return;
    if (!Write()) {
        // The line refused this frame; those waiting would be refused alike.
        waiting_.clear();
        Finish(Ended(Outcome::Kind::NotSent));
    }
}

Outcome Queue::Ended(Outcome::Kind kind) const {
    Outcome outcome;
    outcome.kind = kind;
    outcome.at = clock_.Wall();
    return outcome;
}

bool Queue::Write() {
    if (!line_.Write(current_->request.frame))
        return false;
    emit sent(current_->request, clock_.Wall());
    if (current_->request.timeoutMs > 0)
        timer_.start(current_->request.timeoutMs);
    return true;
}

bool Queue::Retry() {
    if (current_->retriesLeft <= 0)
        return false;
    --current_->retriesLeft;
    current_->extended = false;
    return Write();
}

void Queue::OnTimeout() {
    if (!current_)
        return;
    if (!current_->extended && current_->request.extendMs > 0 && line_.Receiving()) {
        // Bytes are arriving or settling: judge them rather than talk over them.
        current_->extended = true;
        timer_.start(current_->request.extendMs);
        return;
    }
    TimedOut();
}

void Queue::TimedOut() {
    if (!current_ || Retry())
        return;
    Outcome outcome = Ended(Outcome::Kind::NoReply);
    outcome.check.verdict = protocol::Verdict::Incomplete;
    givenUp_ = GivenUp{current_->request, outcome.at};
    Finish(outcome);
}

void Queue::Fault(Outcome::LineFault kind, const QString& why) {
    if (!current_)
        return;
    Outcome outcome = Ended(Outcome::Kind::LineFault);
    outcome.lineFault = kind;
    outcome.fault = why;
    Finish(outcome);
}

void Queue::Finish(const Outcome& outcome) {
    timer_.stop();
    const Request request = std::move(current_->request);
    current_.reset();
    // Nothing is written while the finished slots run, also not when one of
    // them opens a box with an event loop of its own.
    finishing_ = true;
    emit finished(request, outcome);
    finishing_ = false;
    StartNext();
}

void Queue::Received(const ByteArray& burst, const QDateTime& lastByte) {
    if (burst.empty())
        return;
    const auto awaitedNow = [this] {
        return current_ ? &current_->request : (givenUp_ ? &givenUp_->request : nullptr);
    };
    const Request* awaited = awaitedNow();
    const std::vector<Piece> pieces =
        SplitBurst(burst, awaited ? std::optional<ByteArray>(awaited->frame) : std::nullopt);
    for (const Piece& piece : pieces) {
        if (piece.IsFrame()) {
            emit frameReceived(piece.bytes, lastByte);
        } else {
            // Bytes a request given up could only have been a broken reply to are
            // still bytes that no request awaits.
            const Invalid why = !current_ && piece.invalid == Invalid::BadCheck
                                    ? Invalid::Unexpected
                                    : piece.invalid;
            emit invalidReceived(piece.bytes, why, lastByte);
        }
    }
    // A slot may have dropped the request (a box, a lost port).
    awaited = awaitedNow();
    if (!awaited)
        return;
    // Too few bytes to judge: a glitch on the line, not the reply; but a line
    // that times its requests frames each reply whole, whatever it holds.
    const bool lineTimed = current_ && current_->request.timeoutMs <= 0;
    if (burst.size() < 2 && !lineTimed)
        return;
    Outcome outcome = Judge(*awaited, pieces, burst);
    outcome.at = lastByte;
    if (current_) {
        // A damaged reply, or one from another station, may come right the next time.
        if (outcome.kind == Outcome::Kind::Refused && outcome.check.Damaged() && Retry())
            return;
        Finish(outcome);
        return;
    }
    if (outcome.kind != Outcome::Kind::Answered)
        return;
    const GivenUp was = std::move(*givenUp_);
    givenUp_.reset();
    outcome.kind = Outcome::Kind::Late;
    outcome.lateMs = static_cast<int>(std::max<qint64>(0, was.at.msecsTo(lastByte)));
    emit late(was.request, outcome);
}

Outcome Queue::Judge(const Request& request, const std::vector<Piece>& pieces,
                     const ByteArray& burst) const {
    Outcome outcome;
    outcome.kind = Outcome::Kind::Refused;
    bool found = false;
    for (const Piece& piece : pieces) {
        if (!piece.IsFrame())
            continue;
        const std::optional<std::uint8_t> station =
            request.AnyStation() ? std::optional<std::uint8_t>(piece.bytes[protocol::kStationAt])
                                 : std::nullopt;
        const protocol::ReplyCheck check =
            protocol::CheckReply(request.frame, piece.bytes, station);
        if (!found && check.Answers()) {
            found = true;
            outcome.kind = Outcome::Kind::Answered;
            outcome.check = check;
            outcome.reply = piece.bytes;
            if (request.AnyStation())
                outcome.station = piece.bytes[protocol::kStationAt];
            continue;
        }
        outcome.others.push_back({piece.bytes, check});
    }
    if (found) {
        if (request.command)
            outcome.effects = protocol::DecodeReply(*request.command, *outcome.check.registers,
                                                    request.model, request.tempHigh);
        return outcome;
    }
    if (!outcome.others.empty()) {
        // None answers: the first is what the request got, the rest came with it.
        outcome.check = outcome.others.front().check;
        outcome.reply = outcome.others.front().frame;
        outcome.others.erase(outcome.others.begin());
        return outcome;
    }
    outcome.check = protocol::CheckReply(request.frame, burst);
    outcome.reply = burst;
    return outcome;
}

} // namespace requests
