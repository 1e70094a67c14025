// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's side of the conversation with the module: a button
// composes its request, the link's request queue writes it when the line is
// free and judges what came back in the request's own context; the window
// shows the outcome in the request's fields and on its status line, and the
// link's traffic on its monitor.

#include "codec/codec.h"
#include "protocol/frame.h"
#include "protocol/protocollog.h"
#include "protocol/replies.h"
#include "protocol/replytext.h"
#include "ui/bindings.h"
#include "ui/frmMain.h"
#include "ui/frmTrend.h"
#include "ui_frmMain.h"

#include <QGroupBox>
#include <QPushButton>

#include <utility>

void frmMain::InitRequests() {
    Line = std::make_unique<links::Link>(links::Framing::Silence, this);
    requests::Queue& queue = Line->Queue();
    connect(&queue, &requests::Queue::started, this, &frmMain::Request_Started);
    connect(&queue, &requests::Queue::finished, this, &frmMain::Request_Finished);
    connect(&queue, &requests::Queue::late, this, &frmMain::Request_Late);
    connect(Line.get(), &links::Link::traffic, this, &frmMain::LineTraffic);
    connect(Line.get(), &links::Link::settled, this, &frmMain::replyProcessed);
    connect(Line.get(), &links::Link::lost, this, &frmMain::oComm_PortLost);
    Batches = std::make_unique<BatchRunner>(
        *Line, [this](const requests::Outcome& outcome) { return FailureText(outcome); });
    connect(Batches.get(), &BatchRunner::summary, this,
            [this](const QString& text, Offer offer) { SetStatus(text, offer); });
}

void frmMain::LineTraffic(const links::Traffic& entry) {
    using Kind = links::Traffic::Kind;
    switch (entry.kind) {
    case Kind::Sent:
        if (AllowMonitor && LogsRequest(entry.request))
            AddMonitorText(tr("发送:") + QStringLiteral(" \r\n") +
                               QString::fromStdString(GetHEXString(entry.bytes)),
                           entry.at);
        break;
    case Kind::Received:
        RecvBuff = entry.bytes;
        break;
    case Kind::Frame:
        if (!AllowMonitor || !LogsRequest(entry.request))
            break;
        // The module's confirmation is shown before its reply is logged.
        if (entry.request && entry.request->command &&
            entry.request->command->decoding == protocol::Decoding::ResetConfirmation) {
            ReplyAfterBox.emplace_back(entry.bytes, entry.at);
            break;
        }
        LogReceived(entry.bytes, entry.at);
        break;
    case Kind::Discarded:
        qCDebug(lcProtocol) << "discarded" << entry.count << "bytes received before the request:"
                            << GetHEXString(entry.bytes).c_str();
        [[fallthrough]];
    case Kind::Invalid:
        LogInvalid(entry.bytes, entry.why, entry.at);
        break;
    case Kind::NoReply:
        // The request's outcome says so on the status line.
        break;
    }
}

void frmMain::LogReceived(const ByteArray& frame, const QDateTime& at) {
    AddMonitorText(
        tr("接收:") + QStringLiteral(" \r\n") + QString::fromStdString(GetHEXString(frame)), at);
}

bool frmMain::LogsRequest(const requests::Request* request) const {
    if (!request || request->owner == 0)
        return true;
    return Trend && Trend->LogsFrames();
}

void frmMain::CommandButton_Click(const protocol::Command& command) {
    std::optional<requests::Request> request = ComposeButton(command);
    if (!request)
        return;
    if (Busy() && Line->IsOpen())
        qCDebug(lcProtocol) << bindings::ButtonOf(command) << "waits behind"
                            << Line->Queue().Waiting() << "other requests and the one on the line";
    // One request at a time: a press while the line is busy goes when it is
    // free, once, with the values of its latest press.
    Line->Submit(std::move(*request), true);
}

std::optional<requests::Request> frmMain::ComposeButton(const protocol::Command& command) {
    const protocol::Request request = protocol::ComposeRequest(command, Inputs());
    switch (request.outcome) {
    case protocol::Request::NoSelection:
        qCDebug(lcProtocol) << bindings::ButtonOf(command) << "refused: no selection in"
                            << bindings::FieldWidget(command.fields[0]);
        ShowMessage(request.message, QMessageBox::NoIcon);
        return std::nullopt;
    case protocol::Request::BadValue:
        // Nothing is sent and the awaited reply stays what it was.
        qCDebug(lcProtocol) << bindings::ButtonOf(command) << "refused: cannot encode"
                            << bindings::FieldWidget(request.field);
        ShowMessage(request.message);
        return std::nullopt;
    case protocol::Request::Send:
        break;
    }
    return Asked(command, request.frame);
}

requests::Request frmMain::Asked(const protocol::Command& command, ByteArray frame) const {
    requests::Request asked;
    asked.command = &command;
    // The reply is decoded as the request was composed: for the model whose
    // registers it asks, at the resolution ticked at the press.
    asked.model = Model();
    asked.tempHigh = Binder->Fine();
    asked.name = RequestName(command, frame);
    asked.frame = std::move(frame);
    return asked;
}

void frmMain::Request_Started(const requests::Request& request) {
    // Another window's read fills none of this window's fields.
    if (request.owner != 0)
        return;
    const protocol::Command& command = *request.command;
    Binder->Blank(command);
    CurCmd = command.curCmd;
    qCDebug(lcProtocol).noquote() << bindings::ButtonOf(command) << "composed"
                                  << GetHEXString(request.frame).c_str() << "and awaits its reply";
}

void frmMain::Request_Finished(const requests::Request& request, const requests::Outcome& outcome) {
    // Another window's request: its outcome is shown there, not here.
    if (request.owner != 0)
        return;
    const protocol::Command& command = *request.command;
    if (outcome.kind == requests::Outcome::Kind::NotSent) {
        ReplyAfterBox.clear(); // nothing was sent, so nothing came back
        // The box opens once the request is over, with the queue already empty.
        const bool open = Line->IsOpen();
        ShowMessage(StatusLine::NotSentText(open));
        return;
    }
    if (outcome.kind == requests::Outcome::Kind::NoReply) {
        qCDebug(lcProtocol) << bindings::ButtonOf(command) << "got no reply in time";
    } else {
        RecvBuff = outcome.reply;
        qCDebug(lcProtocol).noquote()
            << "reply to" << bindings::ButtonOf(command)
            << (outcome.Answered() ? "accepted:" : "refused:") << protocol::ReplyText(outcome.check)
            << GetHEXString(outcome.reply).c_str();
    }
    Offer offer = Offer::None;
    if (outcome.Answered()) {
        Binder->Apply(outcome.effects);
        offer = Port->NoteWrites(request);
    } else if (outcome.kind == requests::Outcome::Kind::NoReply && !Batches->Reading()) {
        // Wrong speed, station or wiring look alike from here: the finder can
        // tell. A read of every parameter offers it in its summary, if at all.
        offer = Offer::Finder;
    }
    const QString status = StatusLine::OutcomeText(request, outcome, Line->IsOpen());
    SetStatus(status, offer);
    emit requestFinished(status);
    // The box is the module's confirmation; it opens with the request already
    // over, and its reply is logged when it closes.
    if (outcome.effects.resetDone)
        ShowMessage(tr("复位成功"), QMessageBox::NoIcon);
    for (const auto& [frame, at] : std::exchange(ReplyAfterBox, {}))
        LogReceived(frame, at);
}

void frmMain::Request_Late(const requests::Request& request, const requests::Outcome& outcome) {
    if (request.owner != 0)
        return;
    RecvBuff = outcome.reply;
    qCDebug(lcProtocol) << "late reply to" << bindings::ButtonOf(*request.command)
                        << "accepted after" << outcome.lateMs << "ms";
    Binder->Apply(outcome.effects);
    SetStatus(StatusLine::OutcomeText(request, outcome, Line->IsOpen()));
}

void frmMain::LogInvalid(const ByteArray& bytes, requests::Invalid why, const QDateTime& at) {
    qCDebug(lcProtocol).noquote() << "received" << bytes.size() << "bytes that make no frame ("
                                  << requests::InvalidText(why)
                                  << "):" << GetHEXString(bytes).c_str();
    if (AllowMonitor && ui->txtMonitor->showInvalid() && LogsRequest(Line->Queue().Current()))
        AddMonitorText(tr("无效数据 (%1):").arg(requests::InvalidText(why)) +
                           QStringLiteral(" \r\n") + QString::fromStdString(GetHEXString(bytes)),
                       at);
}

QString frmMain::FailureText(const requests::Outcome& outcome) const {
    return StatusLine::FailureText(outcome, Line->IsOpen());
}

void frmMain::ClearQueue() {
    const std::size_t dropped = Line->Queue().ClearWaiting();
    if (dropped == 0)
        return;
    Batches->Dropped();
    SetStatus(tr("已取消 %1 个等待的请求").arg(dropped));
}

void frmMain::DropRequests() {
    Line->Abandon();
    Batches->Forget();
}

QString frmMain::RequestName(const protocol::Command& command, const ByteArray& frame) const {
    QString name = FrameTitle(command);
    const auto* button = findChild<QPushButton*>(QLatin1String(bindings::ButtonOf(command)));
    const QString caption =
        button ? button->text() : QString::fromLatin1(bindings::ButtonOf(command));
    name = name.isEmpty() ? caption : name + QLatin1Char(' ') + caption;
    if (!frame.empty())
        name += tr(" (站 %1)").arg(frame[0]);
    return name;
}

QString frmMain::FrameTitle(const protocol::Command& command) const {
    const auto* button = findChild<QPushButton*>(QLatin1String(bindings::ButtonOf(command)));
    const auto* frameBox = button ? qobject_cast<QGroupBox*>(button->parentWidget()) : nullptr;
    return frameBox ? frameBox->title() : QString();
}

QString frmMain::ShortName(const protocol::Command& command) const {
    // A read of one field is named by its field where the field has a name of its
    // own (the offsets and B values of CH1 and CH2), otherwise by its frame.
    if (command.fields[0] != protocol::Field::None && command.fields[1] == protocol::Field::None) {
        if (protocol::HasLabel(command.fields[0]))
            return protocol::FieldLabel(command.fields[0]);
    }
    const QString title = FrameTitle(command);
    return title.isEmpty() ? RequestName(command, {}) : title;
}
