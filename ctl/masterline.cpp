// SPDX-License-Identifier: GPL-3.0-or-later
#include "ctl/masterline.h"
#include "ctl/tr.h"

#include "ctl/interrupt.h"
#include "ctl/output.h"
#include "protocol/replytext.h"

#include <QEventLoop>
#include <QMetaMethod>

namespace ctl {

namespace {

// Shared by Why for a request that was not sent and by OnExchange for a lost port, so both read
// the same to the user.
QString DeviceGoneText() {
    return Text::tr("the device went away");
}

} // namespace

// The queue is given this object as its line, so its writes come back through Write and its busy
// check through Receiving, both passed on to the master.
MasterLine::MasterLine(master::Master& master, const QString& name, QObject* parent)
    : QObject(parent), master_(master), name_(name), queue_(*this) {
    // From the event loop: the master is still inside its own signal, and may
    // close the port once it returns. An exchange of a request abandoned
    // meanwhile is no reply to the next.
    connect(&master_, &master::Master::finished, this, [this](const master::Exchange& exchange) {
        QMetaObject::invokeMethod(
            this,
            [this, exchange, epoch = epoch_] {
                // The epoch was copied when the master signalled, so a call queued at epoch 0 is
                // dropped if Abandon has made it 1 by now. Checking for a current request would
                // not be enough, since a new one may already be in the queue.
                if (epoch == epoch_)
                    OnExchange(exchange);
            },
            Qt::QueuedConnection);
    });
    connect(&queue_, &requests::Queue::sent, this, [this](const requests::Request& request) {
        // Asked first so that no hex text is built when nobody listens to frame.
        if (Logging())
            Log(QStringLiteral("> ") + protocol::HexText(request.frame));
    });
    connect(&queue_, &requests::Queue::invalidReceived, this,
            [this](const ByteArray& bytes, requests::Invalid why) {
                if (Logging())
                    Log(QStringLiteral("< ! ") + protocol::HexText(bytes) +
                        QStringLiteral("  (%1)").arg(requests::InvalidText(why)));
            });
}

requests::Request MasterLine::Asked(ByteArray frame, int retries) {
    requests::Request request;
    request.frame = std::move(frame);
    request.timeoutMs = 0; // the master's response timeout and deadline
    request.retries = retries;
    return request;
}

QString MasterLine::Why(const requests::Outcome& outcome) {
    switch (outcome.kind) {
    case requests::Outcome::Kind::NoReply:
        return protocol::NoReplyText();
    case requests::Outcome::Kind::LineFault:
        return outcome.fault;
    case requests::Outcome::Kind::NotSent:
        // The master writes whatever it is given while its port is there.
        return DeviceGoneText();
    default:
        return protocol::ReplyText(outcome.check);
    }
}

requests::Outcome MasterLine::Ask(master::Master& master, const QString& name,
                                  requests::Request request, std::FILE* log) {
    MasterLine line(master, name);
    if (log)
        connect(&line, &MasterLine::frame,
                [log](const QString& text) { Put(log, text + QLatin1Char('\n')); });
    requests::Outcome outcome;
    // Stopped, nothing is sent, or the exchange is given up: the caller says why.
    outcome.kind = requests::Outcome::Kind::NotSent;
    Interrupt interrupt;
    if (interrupt.Stopped())
        return outcome;
    QEventLoop loop;
    // An abandoned request never reports finished, so the loop has to be ended here too. The
    // outcome keeps its NotSent from above.
    connect(&interrupt, &Interrupt::interrupted, &loop, [&] {
        line.Abandon();
        loop.quit();
    });
    // The loop is the context object and is declared last, so it is destroyed first and takes
    // these connections with it before the locals they refer to are gone.
    connect(&line.Queue(), &requests::Queue::finished, &loop,
            [&](const requests::Request&, const requests::Outcome& done) {
                outcome = done;
                loop.quit();
            });
    line.Queue().Submit(std::move(request));
    // If the request is already finished when Submit returns, its quit came before exec and had no
    // effect; entering the loop then would wait for a signal that has already passed.
    if (line.Queue().Busy())
        loop.exec();
    return outcome;
}

void MasterLine::Abandon() {
    // Makes exchanges still waiting in the event loop stale, which neither the queue nor the
    // master could take back.
    ++epoch_;
    queue_.Abandon();
    master_.Cancel();
}

bool MasterLine::Write(const ByteArray& frame) {
    return master_.Send(frame);
}

bool MasterLine::Receiving() const {
    return master_.Busy();
}

bool MasterLine::Logging() const {
    return isSignalConnected(QMetaMethod::fromSignal(&MasterLine::frame));
}

void MasterLine::Log(const QString& text) {
    // The text is appended, not passed to arg, so a percent sign in it stays as it is.
    emit frame(QStringLiteral("%1 %2 ").arg(name_, master::SettingText(master_.Line())) + text);
}

void MasterLine::OnExchange(const master::Exchange& exchange) {
    if (!queue_.Current())
        return; // abandoned meanwhile
    if (Logging()) {
        // Bytes are logged whatever the outcome, so a timeout after a partial reply shows those
        // bytes and not the no-reply text.
        if (!exchange.received.empty())
            Log(QStringLiteral("< ") + protocol::HexText(exchange.received) +
                QStringLiteral("  (%1 ms)").arg(exchange.lastByteMs, 0, 'f', 1));
        else if (exchange.outcome == master::Exchange::Outcome::NoReply)
            Log(QStringLiteral("< ") + protocol::NoReplyText() +
                QStringLiteral("  (%1 ms)").arg(exchange.elapsedMs, 0, 'f', 1));
    }
    switch (exchange.outcome) {
    case master::Exchange::Outcome::Reply: {
        // Counts back from now to the last byte: with 120.0 ms elapsed and the last byte at 95.4
        // ms, 24.6 rounds to 25 ms ago.
        const QDateTime lastByte = QDateTime::currentDateTime().addMSecs(
            -qRound64(exchange.elapsedMs - exchange.lastByteMs));
        queue_.Received(exchange.received, lastByte);
        break;
    }
    case master::Exchange::Outcome::NoReply:
        // Only reported here; whether the request is written again is up to the queue and its
        // retries.
        queue_.TimedOut();
        break;
    case master::Exchange::Outcome::LineBusy:
        queue_.Fault(requests::Outcome::LineFault::Busy, master::LineBusyText(exchange));
        break;
    case master::Exchange::Outcome::Lost:
        queue_.Fault(requests::Outcome::LineFault::Lost, DeviceGoneText());
        break;
    }
}

} // namespace ctl
