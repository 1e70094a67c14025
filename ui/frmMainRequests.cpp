// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's side of the conversation with the module: a button
// composes its request, the request queue writes it when the line is free
// through SendCommand, and ProcessReply hands what came back to the queue,
// which judges it in the request's own context; the window shows the outcome
// in the request's fields and on its status line.

#include "codec/codec.h"
#include "protocol/encoding.h"
#include "protocol/frame.h"
#include "protocol/protocollog.h"
#include "protocol/registers.h"
#include "protocol/replies.h"
#include "protocol/replycheck.h"
#include "protocol/replytext.h"
#include "serial/ccomm.h"
#include "ui/bindings.h"
#include "ui/frmMain.h"
#include "ui/frmTrend.h"
#include "ui_frmMain.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>
#include <cmath>
#include <utility>

void frmMain::InitRequests() {
    RequestLine = std::make_unique<WindowLine>(*this);
    RequestQueue = std::make_unique<requests::Queue>(*RequestLine);
    connect(RequestQueue.get(), &requests::Queue::started, this, &frmMain::Request_Started);
    connect(RequestQueue.get(), &requests::Queue::sent, this,
            [this](const requests::Request& request, const QDateTime& at) {
                if (AllowMonitor && LogsRequest(&request))
                    AddMonitorText(tr("发送:") + QStringLiteral(" \r\n") +
                                       QString::fromStdString(GetHEXString(LastSent)),
                                   at);
            });
    connect(RequestQueue.get(), &requests::Queue::frameReceived, this,
            [this](const ByteArray& frame, const QDateTime& at) {
                const requests::Request* current = RequestQueue->Current();
                if (!AllowMonitor || !LogsRequest(current))
                    return;
                // The module's confirmation is shown before its reply is logged.
                if (current && current->command &&
                    current->command->decoding == protocol::Decoding::ResetConfirmation) {
                    ReplyAfterBox.emplace_back(frame, at);
                    return;
                }
                LogReceived(frame, at);
            });
    connect(RequestQueue.get(), &requests::Queue::invalidReceived, this, &frmMain::Request_Invalid);
    connect(RequestQueue.get(), &requests::Queue::finished, this, &frmMain::Request_Finished);
    connect(RequestQueue.get(), &requests::Queue::late, this, &frmMain::Request_Late);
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

std::uint64_t frmMain::SubmitFor(requests::Request request) {
    const std::optional<std::size_t> replySize = protocol::ExpectedReplySize(request.frame);
    request.timeoutMs = ResponseTimeoutMs(Port->OpenBaud(), request.frame.size(),
                                          replySize.value_or(request.frame.size()));
    request.extendMs = MaxResponseTimeoutMs;
    return RequestQueue->Submit(std::move(request));
}

std::optional<std::uint64_t> frmMain::CommandButton_Click(const protocol::Command& command,
                                                          int batch) {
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
    // One request at a time: a press while the line is busy goes when it is
    // free, once, with the values of its latest press.
    return SubmitFrame(command, request.frame, batch, true);
}

std::uint64_t frmMain::SubmitFrame(const protocol::Command& command, ByteArray frame, int batch,
                                   bool replaceSame) {
    requests::Request asked;
    asked.command = &command;
    // The reply is decoded as the request was composed: for the model whose
    // registers it asks, at the resolution ticked at the press.
    asked.model = Model();
    asked.tempHigh = Binder->Fine();
    const std::optional<std::size_t> replySize = protocol::ExpectedReplySize(frame);
    asked.timeoutMs =
        ResponseTimeoutMs(Port->OpenBaud(), frame.size(), replySize.value_or(frame.size()));
    asked.extendMs = MaxResponseTimeoutMs;
    asked.batch = batch;
    asked.name = RequestName(command, frame);
    asked.frame = std::move(frame);
    if (RequestQueue->Busy() && oComm->PortOpen())
        qCDebug(lcProtocol) << bindings::ButtonOf(command) << "waits behind"
                            << RequestQueue->Waiting() << "other requests and the one on the line";
    return RequestQueue->Submit(std::move(asked), replaceSame);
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

int frmMain::ReplySettleMs() {
    return cComm::kFrameGapMs + SettleIntervalMs;
}

int frmMain::ResponseTimeoutMs(std::int32_t baud, std::size_t requestBytes,
                               std::size_t replyBytes) {
    // A character is 11 bits on the line: start, 8 data, parity or a second stop, stop.
    constexpr double kBitsPerCharacter = 11;
    // What the window itself adds before it judges a reply: a poll to see the last
    // byte, the silence that ends the burst, a poll to notice it, and the settle.
    constexpr int kRhythmMs =
        cComm::kPollIntervalMs + cComm::kFrameGapMs + cComm::kPollIntervalMs + SettleIntervalMs;
    // Slow modules take up to a few hundred milliseconds to answer.
    constexpr int kTurnaroundMs = 500;
    const double wireMs =
        baud > 0 ? (requestBytes + replyBytes) * kBitsPerCharacter * 1000.0 / baud : 0.0;
    const int total = static_cast<int>(std::ceil(wireMs)) + kRhythmMs + kTurnaroundMs;
    return std::clamp(total, MinResponseTimeoutMs, MaxResponseTimeoutMs);
}

void frmMain::Request_Finished(const requests::Request& request, const requests::Outcome& outcome) {
    // Another window's request: its outcome is shown there, not here.
    if (request.owner != 0)
        return;
    const protocol::Command& command = *request.command;
    if (outcome.kind == requests::Outcome::Kind::NotSent) {
        ReplyAfterBox.clear(); // nothing was sent, so nothing came back
        // The box opens once the request is over, with the queue already empty.
        const bool open = oComm->PortOpen();
        ReadAllDone(request, outcome);
        WriteAllDone(request, outcome);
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
    } else if (outcome.kind == requests::Outcome::Kind::NoReply && ReadAll.ids.empty()) {
        // Wrong speed, station or wiring look alike from here: the finder can
        // tell. A read of every parameter offers it in its summary, if at all.
        offer = Offer::Finder;
    }
    const QString status = StatusLine::OutcomeText(request, outcome, oComm->PortOpen());
    SetStatus(status, offer);
    emit requestFinished(status);
    ReadAllDone(request, outcome);
    WriteAllDone(request, outcome);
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
    SetStatus(StatusLine::OutcomeText(request, outcome, oComm->PortOpen()));
}

void frmMain::Request_Invalid(const ByteArray& bytes, requests::Invalid why, const QDateTime& at) {
    qCDebug(lcProtocol).noquote() << "received" << bytes.size() << "bytes that make no frame ("
                                  << requests::InvalidText(why)
                                  << "):" << GetHEXString(bytes).c_str();
    if (AllowMonitor && ui->txtMonitor->showInvalid() && LogsRequest(RequestQueue->Current()))
        AddMonitorText(tr("无效数据 (%1):").arg(requests::InvalidText(why)) +
                           QStringLiteral(" \r\n") + QString::fromStdString(GetHEXString(bytes)),
                       at);
}

void frmMain::ReadAllDone(const requests::Request& request, const requests::Outcome& outcome) {
    if (request.batch == 0 || request.batch != ReadAll.batch || !ReadAll.ids.erase(request.id))
        return;
    if (outcome.Answered()) {
        ++ReadAll.answered;
    } else {
        ++ReadAll.failed;
        ReadAll.failures << ShortName(*request.command) + QStringLiteral(": ") +
                                FailureText(outcome);
    }
    if (ReadAll.ids.empty() && !ReadAll.queuing)
        ReadAllSummary();
}

QString frmMain::FailureText(const requests::Outcome& outcome) const {
    return StatusLine::FailureText(outcome, oComm->PortOpen());
}

void frmMain::ReadAllSummary() {
    if (ReadAll.batch == 0 || ReadAll.answered + ReadAll.failed == 0) {
        ReadAll = {};
        return;
    }
    QString text = tr("读取所有: %1 成功, %2 失败").arg(ReadAll.answered).arg(ReadAll.failed);
    if (!ReadAll.failures.isEmpty())
        text +=
            QStringLiteral(" (") + ReadAll.failures.join(QStringLiteral("; ")) + QLatin1Char(')');
    if (ReadAll.cancelled > 0)
        text += tr(", %1 个已取消").arg(ReadAll.cancelled);
    // Only a module that answered nothing may sit at other settings.
    const Offer offer = ReadAll.answered == 0 ? Offer::Finder : Offer::None;
    ReadAll = {};
    SetStatus(text, offer);
}

void frmMain::ClearQueue() {
    const std::size_t dropped = RequestQueue->ClearWaiting();
    if (dropped == 0)
        return;
    const requests::Request* current = RequestQueue->Current();
    for (auto it = ReadAll.ids.begin(); it != ReadAll.ids.end();) {
        if (current && *it == current->id) {
            ++it;
        } else {
            it = ReadAll.ids.erase(it);
            ++ReadAll.cancelled;
        }
    }
    for (auto it = WriteAll.ids.begin(); it != WriteAll.ids.end();) {
        if (current && it->first == current->id) {
            ++it;
        } else {
            it = WriteAll.ids.erase(it);
            ++WriteAll.cancelled;
        }
    }
    SetStatus(tr("已取消 %1 个等待的请求").arg(dropped));
    if (ReadAll.batch != 0 && ReadAll.ids.empty())
        ReadAllSummary();
    if (WriteAll.batch != 0 && WriteAll.ids.empty())
        WriteAllSummary();
}

void frmMain::DropRequests() {
    RequestQueue->Abandon();
    ReadAll = {};
    WriteAll = {};
}

bool frmMain::Busy() const {
    return RequestQueue->Busy();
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

bool frmMain::SendCommand(const ByteArray& frame) {
    if (!oComm->PortOpen())
        return false;
    // Bytes the line brought before this request cannot be its reply: left waiting,
    // they would join the reply and make it fail its check with them.
    Timer1.stop();
    if (oComm->DataLen() > 0) {
        const ByteArray stale = oComm->GetData();
        qCDebug(lcProtocol) << "discarded" << stale.size()
                            << "bytes received before the request:" << GetHEXString(stale).c_str();
        Request_Invalid(stale, requests::Invalid::Unexpected, oComm->LastReceived());
    }
    // A frame the port refused never reached the module: logging it as sent
    // would report a failure as success.
    if (!oComm->SendData(frame))
        return false;
    LastSent = frame;
    return true;
}

void frmMain::oComm_OnComm() {
    // The reply is decoded once the line has settled.
    Timer1.stop();
    Timer1.start();
}

bool frmMain::ReplyPending() const {
    return Timer1.isActive() || oComm->DataLen() > 0;
}

void frmMain::Timer1_Timer() {
    Timer1.stop();
    ProcessReply();
    emit replyProcessed();
}

void frmMain::ProcessReply() {
    const bool any = oComm->DataLen() > 0;
    RecvBuff = oComm->GetData();
    if (!any)
        return;
    // Judged in the context of the request it answers, logged frame by frame.
    RequestQueue->Received(RecvBuff, oComm->LastReceived());
}
