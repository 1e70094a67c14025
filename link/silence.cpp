// SPDX-License-Identifier: GPL-3.0-or-later
// The window's rhythm on its port object: a burst ends after the port object's
// silence, settles 300 ms more and goes to the queue whole, which judges it
// against the request on the line.
#include "link/link.h"

#include "protocol/replycheck.h"
#include "serial/ccomm.h"

#include <algorithm>
#include <cmath>

namespace links {

int Link::ReplySettleMs() {
    return cComm::kFrameGapMs + kSettleIntervalMs;
}

int Link::ResponseTimeoutMs(std::int32_t baud, std::size_t requestBytes, std::size_t replyBytes) {
    // A character is 11 bits on the line: start, 8 data, parity or a second stop, stop.
    constexpr double kBitsPerCharacter = 11;
    // What the window itself adds before it judges a reply: a poll to see the last
    // byte, the silence that ends the burst, a poll to notice it, and the settle.
    constexpr int kRhythmMs =
        cComm::kPollIntervalMs + cComm::kFrameGapMs + cComm::kPollIntervalMs + kSettleIntervalMs;
    // Slow modules take up to a few hundred milliseconds to answer.
    constexpr int kTurnaroundMs = 500;
    const double wireMs =
        baud > 0 ? (requestBytes + replyBytes) * kBitsPerCharacter * 1000.0 / baud : 0.0;
    const int total = static_cast<int>(std::ceil(wireMs)) + kRhythmMs + kTurnaroundMs;
    return std::clamp(total, kMinResponseTimeoutMs, kMaxResponseTimeoutMs);
}

void Link::InitSilence() {
    // Named as the window named them: its tests find them among its children.
    poll_.setObjectName(QStringLiteral("timerPCComm"));
    settle_.setObjectName(QStringLiteral("Timer1"));
    settle_.setInterval(kSettleIntervalMs);
    settle_.setSingleShot(true);
    connect(&settle_, &timing::Timer::timeout, this, &Link::OnSettled);
    comm_ = std::make_unique<cComm>();
    comm_->InitObject(&poll_);
    connect(comm_.get(), &cComm::OnComm, this, &Link::OnBurst);
    connect(comm_.get(), &cComm::PortLost, this, &Link::lost);
    // The queue times these requests out itself: the traffic tells it too.
    connect(&queue_, &requests::Queue::finished, this,
            [this](const requests::Request& request, const requests::Outcome& outcome) {
                if (outcome.kind == requests::Outcome::Kind::NoReply)
                    Emit({.kind = Traffic::Kind::NoReply,
                          .bytes = {},
                          .at = outcome.at.isValid() ? outcome.at : clock_.Wall(),
                          .ms = double(request.timeoutMs),
                          .request = &request});
            });
}

serial::PortStatus Link::OpenSilence(int port, const LineSetting& line) {
    const int code = comm_->OpenComm(port, line.baud, master::PortEntryOfStopBits(line.stopBits),
                                     master::PortEntryOfParity(line.parity));
    return code == cComm::kOpened ? serial::PortStatus::Ok : comm_->LastOpenFailure();
}

void Link::CloseSilence() {
    settle_.stop();
    comm_->CloseComm();
}

bool Link::ReplyPending() const {
    return settle_.isActive() || (comm_ && comm_->DataLen() > 0);
}

bool Link::WriteSilence(const ByteArray& frame) {
    if (!comm_->PortOpen())
        return false;
    // Bytes the line brought before this request cannot be its reply: left waiting,
    // they would join the reply and make it fail its check with them.
    settle_.stop();
    if (comm_->DataLen() > 0) {
        const ByteArray stale = comm_->GetData();
        Emit({.kind = Traffic::Kind::Discarded,
              .bytes = stale,
              .at = comm_->LastReceived(),
              .why = requests::Invalid::Unexpected,
              .count = stale.size()});
    }
    // A frame the port refused never reached the module: the queue reports it unsent.
    return comm_->SendData(frame);
}

void Link::TimeBySilence(requests::Request& request) const {
    const std::optional<std::size_t> replySize = protocol::ExpectedReplySize(request.frame);
    request.timeoutMs = ResponseTimeoutMs(line_.baud, request.frame.size(),
                                          replySize.value_or(request.frame.size()));
    request.extendMs = kMaxResponseTimeoutMs;
}

void Link::OnBurst() {
    // The reply is judged once the line has settled.
    settle_.stop();
    settle_.start();
}

void Link::OnSettled() {
    settle_.stop();
    if (comm_->DataLen() > 0) {
        const ByteArray burst = comm_->GetData();
        Emit({.kind = Traffic::Kind::Received, .bytes = burst, .at = comm_->LastReceived()});
        queue_.Received(burst, comm_->LastReceived());
    }
    emit settled();
}

} // namespace links
