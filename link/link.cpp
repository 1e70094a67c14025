// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/link.h"

#include "protocol/replytext.h"
#include "serial/ccomm.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <utility>

namespace links {

namespace {

// The link's own few texts are qtm830ctl's (the window words its outcomes itself).
class Text {
    // Gives this plain class a tr whose translation context is qtm830ctl, so the texts are looked
    // up among that program's and not under the name of a class here.
    Q_DECLARE_TR_FUNCTIONS(qtm830ctl)
};

QString DeviceGoneText() {
    return Text::tr("the device went away");
}

} // namespace

Link::Link(Framing framing, QObject* parent) : Link(framing, timing::SystemClock(), parent) {}

Link::Link(Framing framing, timing::Clock& clock, QObject* parent)
    : QObject(parent), framing_(framing), clock_(clock), poll_(clock, this), settle_(clock, this),
      queue_(*this, clock) {
    // Qt must know the type before a queued connection can carry a Traffic.
    qRegisterMetaType<links::Traffic>();
    // The entry points at the queue's own request, which is sure to exist only during the signal.
    // A receiver that needs it later has to copy what it wants.
    connect(&queue_, &requests::Queue::sent, this,
            [this](const requests::Request& request, const QDateTime& at) {
                Emit({.kind = Traffic::Kind::Sent,
                      .bytes = request.frame,
                      .at = at,
                      .request = &request});
            });
    connect(&queue_, &requests::Queue::frameReceived, this,
            [this](const ByteArray& frame, const QDateTime& at) {
                Emit({.kind = Traffic::Kind::Frame, .bytes = frame, .at = at});
            });
    connect(&queue_, &requests::Queue::invalidReceived, this,
            [this](const ByteArray& bytes, requests::Invalid why, const QDateTime& at) {
                Emit({.kind = Traffic::Kind::Invalid, .bytes = bytes, .at = at, .why = why});
            });
    // Only the half for the chosen framing is made; the other's pointer stays null until
    // SetFraming asks for it.
    if (framing_ == Framing::Length)
        InitLength();
    else
        InitSilence();
}

void Link::InitLength() {
    master_ = std::make_unique<master::Master>(clock_);
    // From the event loop: the master is still inside its own signal, and may
    // close the port once it returns. An exchange of a request abandoned
    // meanwhile is no reply to the next.
    connect(master_.get(), &master::Master::finished, this,
            [this](const master::Exchange& exchange) {
                // The exchange is copied, as the master's reference may not outlive its signal,
                // and the epoch is noted with it. An exchange that finished in epoch 4 is dropped
                // if Abandon has made it 5 by the time the event loop gets here.
                QMetaObject::invokeMethod(
                    this,
                    [this, exchange, epoch = epoch_] {
                        if (epoch == epoch_)
                            OnExchange(exchange);
                    },
                    Qt::QueuedConnection);
            });
}

void Link::SetFraming(Framing framing) {
    // The port has to be closed first: IsOpen and Shut look only at the current framing's half, so
    // a port left open under the other one would be out of their reach. The assertion is checked
    // in debug builds only.
    Q_ASSERT(!IsOpen());
    framing_ = framing;
    // Each framing's half is made the first time it is taken, and kept.
    if (framing_ == Framing::Length && !master_)
        InitLength();
    else if (framing_ == Framing::Silence && !comm_)
        InitSilence();
}

Link::~Link() {
    Close();
}

// Without a name of its own, port 3 is called COM3.
QString Link::Name() const {
    return name_.isEmpty() ? QStringLiteral("COM%1").arg(port_) : name_;
}

serial::PortStatus Link::Open(int port, const LineSetting& line) {
    if (framing_ == Framing::Silence)
        return Opened(OpenSilence(port, line), port, line);
    std::unique_ptr<master::Transport> transport = master::MakeTransport(port);
    // Asked for now because the transport is moved into the master on the next line; OnExchange
    // needs the text when the device is lost.
    lostText_ = transport->LostText();
    return Opened(master_->Open(std::move(transport), line), port, line);
}

serial::PortStatus Link::Open(std::unique_ptr<master::Transport> transport,
                              const LineSetting& line) {
    // Number, name and lost text are all taken before the transport is moved away. Reading the
    // number within the call to Opened would be too late, as the move may be evaluated first.
    const int port = transport->Port();
    if (name_.isEmpty())
        name_ = transport->Name();
    lostText_ = transport->LostText();
    return Opened(framing_ == Framing::Length ? master_->Open(std::move(transport), line)
                                              : OpenSilence(std::move(transport), line),
                  port, line);
}

// A failed attempt leaves port_ and line_ as they were, so they describe the last setting that
// worked.
serial::PortStatus Link::Opened(serial::PortStatus status, int port, const LineSetting& line) {
    if (status == serial::PortStatus::Ok) {
        port_ = port;
        line_ = line;
    }
    return status;
}

serial::PortStatus Link::SetLine(const LineSetting& line) {
    // The request under way is given up before the line changes, as its reply would belong to the
    // old setting.
    Abandon();
    if (framing_ == Framing::Length)
        return Opened(master_->SetLine(line), port_, line);
    // A device given as a transport can change its line in place. Otherwise the port is closed and
    // opened again by number, so a failure there is one of opening.
    if (device_)
        return Opened(device_->SetLine(line, false), port_, line);
    // The window's port object takes its line when it opens.
    const int port = port_;
    CloseSilence();
    return Open(port, line);
}

// waitOutDue matters only with length framing, where it chooses between the master's two ways to
// close. The request is abandoned first in either case, which also wakes a caller waiting in Ask.
void Link::Shut(bool waitOutDue) {
    Abandon();
    if (framing_ == Framing::Silence)
        CloseSilence();
    else if (waitOutDue)
        master_->Close();
    else
        master_->CloseNow();
}

bool Link::IsOpen() const {
    // The half asked for exists: the constructor or SetFraming made it when the framing was taken.
    return framing_ == Framing::Length ? master_->IsOpen() : comm_->PortOpen();
}

std::uint64_t Link::Submit(requests::Request request, bool replaceSame) {
    if (framing_ == Framing::Length) {
        // The queue is told how the wait ended by OnExchange, so a time of its own would compete
        // with the master's.
        request.timeoutMs = 0; // the master's response timeout and deadline
        request.extendMs = 0;
    } else {
        TimeBySilence(request);
    }
    return queue_.Submit(std::move(request), replaceSame);
}

requests::Outcome Link::Ask(requests::Request request) {
    // The caller's call stays here while a nested event loop runs, so timers, signals and other
    // slots go on meanwhile and may change the link.
    requests::Outcome outcome;
    // Given up, or never sent: the caller says why.
    outcome.kind = requests::Outcome::Kind::NotSent;
    QEventLoop loop;
    const QMetaObject::Connection stop = connect(this, &Link::abandoned, &loop, &QEventLoop::quit);
    const QMetaObject::Connection done =
        connect(&queue_, &requests::Queue::finished, &loop,
                [&](const requests::Request&, const requests::Outcome& finished) {
                    outcome = finished;
                    loop.quit();
                });
    const std::uint64_t id = Submit(std::move(request));
    // The request may finish inside Submit. Its quit then comes before the loop runs and has no
    // effect, so exec would wait for a signal already past; the queue no longer holding the id
    // shows this.
    if (queue_.Holds(id))
        loop.exec();
    disconnect(stop);
    disconnect(done);
    return outcome;
}

void Link::Abandon() {
    // Raised first, so that an exchange already waiting in the event loop counts as an old one
    // whatever happens next.
    ++epoch_;
    queue_.Abandon();
    if (framing_ == Framing::Length)
        master_->Cancel();
    // Last, when queue and master have let go of the request: it ends the loop in Ask, which then
    // returns its initial NotSent outcome.
    emit abandoned();
}

requests::Request Link::Asked(ByteArray frame, int retries) {
    requests::Request request;
    request.frame = std::move(frame);
    request.retries = retries;
    return request;
}

QString Link::Why(const requests::Outcome& outcome) {
    switch (outcome.kind) {
    case requests::Outcome::Kind::NoReply:
        return protocol::NoReplyText();
    case requests::Outcome::Kind::LineFault:
        return outcome.fault;
    case requests::Outcome::Kind::NotSent:
        // A master writes whatever it is given while its port is there.
        return DeviceGoneText();
    default:
        // A gateway's refusal for the station behind it is said with the station.
        if (outcome.check.verdict == protocol::Verdict::Exception && !outcome.reply.empty()) {
            // The station is read from the reply itself, hence the test above that the reply is
            // not empty. An empty text means the exception is not one told as a gateway's, and the
            // general wording below is used.
            const QString gateway = protocol::GatewayText(outcome.check.exceptionCode,
                                                          outcome.reply[protocol::kStationAt]);
            if (!gateway.isEmpty())
                return gateway;
        }
        return protocol::ReplyText(outcome.check);
    }
}

bool Link::Write(const ByteArray& frame) {
    return framing_ == Framing::Length ? master_->Send(frame) : WriteSilence(frame);
}

bool Link::Receiving() const {
    return framing_ == Framing::Length ? master_->Busy() : ReplyPending();
}

void Link::Emit(Traffic entry) {
    // Entries other than Sent come without a request and get the one under way. It is still null
    // when nothing is, so receivers must allow for that.
    if (!entry.request)
        entry.request = queue_.Current();
    emit traffic(entry);
}

void Link::OnExchange(const master::Exchange& exchange) {
    if (!queue_.Current())
        return; // abandoned meanwhile
    // The other times are counted back from this one. With 180 ms elapsed and the last byte at 140
    // ms, the write was 180 ms ago and the last byte 40 ms ago.
    const QDateTime now = clock_.Wall();
    if (exchange.discarded > 0)
        Emit({.kind = Traffic::Kind::Discarded,
              .bytes = {}, // a master only counts them
              .at = now.addMSecs(-qRound64(exchange.elapsedMs)),
              .ms = -1,
              .why = requests::Invalid::Unexpected,
              .count = exchange.discarded});
    // The master stamps times from its write; the queue and the traffic from the clock.
    const QDateTime lastByte = now.addMSecs(-qRound64(exchange.elapsedMs - exchange.lastByteMs));
    // Bytes that arrived are shown whatever the outcome, so a NoReply entry appears only when
    // nothing came at all. The queue is told of the timeout below in both cases.
    if (!exchange.received.empty())
        Emit({.kind = Traffic::Kind::Received,
              .bytes = exchange.received,
              .at = lastByte,
              .ms = exchange.lastByteMs});
    else if (exchange.outcome == master::Exchange::Outcome::NoReply)
        Emit({.kind = Traffic::Kind::NoReply, .bytes = {}, .at = now, .ms = exchange.elapsedMs});
    // The traffic went out first, while the queue's current request was still the one of this
    // exchange; Emit relies on that. Each outcome here makes one call to the queue, which would
    // otherwise go on waiting.
    switch (exchange.outcome) {
    case master::Exchange::Outcome::Reply:
        queue_.Received(exchange.received, lastByte);
        break;
    case master::Exchange::Outcome::NoReply:
        queue_.TimedOut();
        break;
    case master::Exchange::Outcome::LineBusy:
        queue_.Fault(requests::Outcome::LineFault::Busy, master::LineBusyText(exchange));
        break;
    case master::Exchange::Outcome::Lost:
        // The transport's own words, kept since it was opened, come before the general text.
        queue_.Fault(requests::Outcome::LineFault::Lost,
                     lostText_.isEmpty() ? DeviceGoneText() : lostText_);
        // Emitted after the fault, so the queue has heard why its request failed before a receiver
        // reacts, for instance by closing the link.
        emit lost();
        break;
    }
}

} // namespace links
