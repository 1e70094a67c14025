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

int Link::ResponseTimeoutMs(const LineSetting& line, std::size_t requestBytes,
                            std::size_t replyBytes) {
    // What the window itself adds before it judges a reply: a poll to see the last
    // byte, the silence that ends the burst, a poll to notice it, and the settle.
    constexpr int kRhythmMs =
        cComm::kPollIntervalMs + cComm::kFrameGapMs + cComm::kPollIntervalMs + kSettleIntervalMs;
    // Slow modules take up to a few hundred milliseconds to answer.
    constexpr int kTurnaroundMs = 500;
    const double wireMs = master::CharactersMs(line, double(requestBytes + replyBytes));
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
    // The queue times these requests out itself: the traffic tells it too (a
    // master tells its own).
    connect(&queue_, &requests::Queue::finished, this,
            [this](const requests::Request& request, const requests::Outcome& outcome) {
                if (framing_ == Framing::Silence &&
                    outcome.kind == requests::Outcome::Kind::NoReply)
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

serial::PortStatus Link::OpenSilence(std::unique_ptr<master::Transport> device,
                                     const LineSetting& line) {
    CloseSilence();
    serial::PortStatus status = device->Open();
    // As the window's port object, which frames a parity the device does not carry without it.
    if (status == serial::PortStatus::Ok)
        status = device->SetLine(line, false);
    if (status != serial::PortStatus::Ok)
        return status;
    device_ = std::move(device);
    comm_->OpenDevice({[this](std::uint8_t* buf, int len) {
                           const int n = device_->Read(buf, len);
                           return n == master::Transport::kLost ? cComm::Device::kLost : n;
                       },
                       [this](const ByteArray& bytes, int timeoutMs) {
                           return device_->Write(bytes, timeoutMs);
                       }});
    return status;
}

void Link::CloseSilence() {
    settle_.stop();
    comm_->CloseComm();
    device_.reset();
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
    request.timeoutMs =
        ResponseTimeoutMs(line_, request.frame.size(), replySize.value_or(request.frame.size()));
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
