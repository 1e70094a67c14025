// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's side of the conversation with the module: a button
// composes its request, the link's request queue writes it when the line is
// free and judges what came back in the request's own context; the window
// shows the outcome in the request's fields and on its status line, and the
// link's traffic on its monitor.

#include "audit/log.h"
#include "codec/codec.h"
#include "protocol/fields.h"
#include "protocol/frame.h"
#include "protocol/parameters.h"
#include "protocol/protocollog.h"
#include "protocol/replies.h"
#include "protocol/replytext.h"
#include "ui/bindings.h"
#include "ui/frmAudit.h"
#include "ui/frmMain.h"
#include "ui/frmTrend.h"
#include "ui/owners.h"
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
    connect(&queue, &requests::Queue::finished, this, &frmMain::StationProbe_Finished);
    connect(&queue, &requests::Queue::finished, this, &frmMain::AuditRead_Finished);
    Batches = std::make_unique<BatchRunner>(
        *Line, [this](const requests::Outcome& outcome) { return FailureText(outcome); });
    connect(Batches.get(), &BatchRunner::summary, this,
            [this](const QString& text, Offer offer) { SetStatus(text, offer); });
    Batches->SetRecorder(
        [this](std::vector<audit::Record> records) { return AppendAudit(std::move(records)); });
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

namespace {

bool Writes(const protocol::Command& command) {
    return command.kind != protocol::Kind::Read && command.kind != protocol::Kind::ReadStation0;
}

// Several modules answered one request at once: their frames overlap into one
// that fails its check, or arrive one after the other.
bool Collided(const requests::Outcome& outcome) {
    return outcome.check.verdict == protocol::Verdict::BadCheck ||
           outcome.check.verdict == protocol::Verdict::Incomplete || !outcome.others.empty();
}

// The parameter a write row writes alone, whose value before the audit log
// records; nullptr for the writes of two fields and the fixed writes.
const protocol::Parameter* AuditedParameter(const protocol::Command& command) {
    for (const protocol::Parameter& parameter : protocol::Parameters()) {
        if (protocol::WriteRow(parameter) == &command && command.fields[1] == protocol::Field::None)
            return &parameter;
    }
    return nullptr;
}

// A typed number rounded to be sent shows as written; the status line says so.
QString ShowWritten(const FieldBinder& binder, const requests::Request& request) {
    const QStringList rounded =
        binder.ShowWritten(*request.command, request.frame, request.model, request.tempHigh);
    if (rounded.isEmpty())
        return {};
    return QCoreApplication::translate("frmMain", "; 已舍入后写入: %1")
        .arg(rounded.join(QStringLiteral(", ")));
}

} // namespace

bool frmMain::LogsRequest(const requests::Request* request) const {
    if (!request || request->owner == owners::Window || request->owner == owners::StationProbe)
        return true;
    return Trend && Trend->LogsFrames();
}

void frmMain::CommandButton_Click(const protocol::Command& command) {
    std::optional<requests::Request> request = ComposeButton(command);
    if (!request)
        return;
    if (AuditedParameter(command) && !AuditAllows(request->name)) {
        SetStatus(request->name + tr(": 未发送"));
        return;
    }
    if (Writes(command) && request->AnyStation() && !ConfirmAnyStationWrite(request->name)) {
        SetStatus(request->name + tr(": 未发送"));
        return;
    }
    if (command.op == protocol::Op::WriteStation && ProbeNewStation(*request))
        return;
    if (Busy() && Line->IsOpen())
        qCDebug(lcProtocol) << bindings::ButtonOf(command) << "waits behind"
                            << Line->Queue().Waiting() << "other requests and the one on the line";
    SubmitWrite(std::move(*request));
}

void frmMain::SubmitWrite(requests::Request request) {
    const protocol::Parameter* parameter =
        request.command ? AuditedParameter(*request.command) : nullptr;
    const protocol::Command* readRow = parameter ? protocol::ReadRow(*parameter) : nullptr;
    const protocol::Request read =
        readRow ? protocol::ComposeAt(*readRow, request.model, request.Station(), request.tempHigh)
                : protocol::Request{};
    if (!parameter || !Line->IsOpen() || read.outcome != protocol::Request::Send) {
        SendWrite(std::move(request), parameter, std::nullopt);
        return;
    }
    requests::Request asked = Asked(*readRow, read.frame);
    asked.model = request.model;
    asked.tempHigh = request.tempHigh;
    asked.owner = owners::Audit;
    // A press while the value before is still read: its read keeps its place,
    // and the latest press goes.
    const std::uint64_t id = Line->Submit(std::move(asked), true);
    AuditWaiting.insert_or_assign(id, AuditedWrite{std::move(request), parameter});
}

void frmMain::AuditRead_Finished(const requests::Request& request,
                                 const requests::Outcome& outcome) {
    if (request.owner != owners::Audit)
        return;
    const auto found = AuditWaiting.find(request.id);
    if (found == AuditWaiting.end())
        return;
    AuditedWrite waiting = std::move(found->second);
    AuditWaiting.erase(found);
    // Not read: the record says so, and the write goes as pressed.
    std::optional<QString> before;
    if (outcome.Answered() && outcome.check.registers) {
        for (const protocol::ParameterValue& value : protocol::DecodeParameters(
                 *request.command, *outcome.check.registers, request.model, request.tempHigh)) {
            if (value.parameter == waiting.parameter && value.raw)
                before = value.text;
        }
    }
    SendWrite(std::move(waiting.write), waiting.parameter, before);
}

void frmMain::SendWrite(requests::Request request, const protocol::Parameter* parameter,
                        std::optional<QString> before) {
    std::optional<audit::Record> record;
    if (parameter) {
        record.emplace();
        record->parameter = QString::fromLatin1(parameter->name);
        record->station = request.Station();
        record->before = std::move(before);
        const std::optional<std::uint16_t> wanted = protocol::WrittenValue(request.frame);
        if (wanted)
            record->written =
                protocol::RegisterText(
                    protocol::TypeOf(parameter->field, request.model, request.tempHigh), *wanted)
                    .value_or(QString::number(*wanted));
    }
    // One request at a time: a press while the line is busy goes when it is
    // free, once, with the values of its latest press.
    const std::uint64_t id = Line->Submit(std::move(request), true);
    if (record)
        AuditSent[id] = std::move(*record);
}

QString frmMain::AuditWrite_Finished(const requests::Request& request,
                                     const requests::Outcome& outcome) {
    const auto sent = AuditSent.find(request.id);
    if (sent == AuditSent.end())
        return {};
    audit::Record record = std::move(sent->second);
    AuditSent.erase(sent);
    using Kind = requests::Outcome::Kind;
    if (outcome.kind == Kind::NotSent) {
        record.outcome = audit::Outcome::NotWritten;
        record.why = FailureText(outcome);
    } else if (outcome.Answered()) {
        // 设置 takes the module's answer; it reads nothing back.
        record.outcome = audit::Outcome::Unverified;
        record.why = tr("未读回");
    } else {
        record.outcome = audit::Outcome::Failed;
        record.why = FailureText(outcome);
    }
    return AppendAudit({std::move(record)});
}

void frmMain::AuditForget(const QString& why) {
    // A write still waiting for its read before is not sent: nothing to record.
    AuditWaiting.clear();
    std::vector<audit::Record> records;
    const requests::Request* current = Line->Queue().Current();
    for (auto it = AuditSent.begin(); it != AuditSent.end();) {
        if (current && current->id == it->first && !why.isEmpty()) {
            ++it;
            continue; // still awaited: its outcome comes
        }
        audit::Record& record = records.emplace_back(std::move(it->second));
        // Dropped before it went, or abandoned on the line: it may have been written.
        record.outcome = why.isEmpty() ? audit::Outcome::Failed : audit::Outcome::NotWritten;
        record.why = why.isEmpty() ? tr("串口已关闭, 可能已写入") : why;
        it = AuditSent.erase(it);
    }
    if (!records.empty())
        AppendAudit(std::move(records));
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
    const QString auditNote = AuditWrite_Finished(request, outcome);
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
    QString rounded;
    if (outcome.Answered()) {
        Binder->Apply(outcome.effects);
        rounded = ShowWritten(*Binder, request);
        offer = Port->NoteWrites(request);
    } else if (outcome.kind == requests::Outcome::Kind::NoReply && !Batches->Reading()) {
        // Wrong speed, station or wiring look alike from here: the finder can
        // tell. A read of every parameter offers it in its summary, if at all.
        offer = Offer::Finder;
    }
    QString status = StatusLine::OutcomeText(request, outcome, Line->IsOpen()) + rounded;
    if (Writes(command) && request.AnyStation() && Collided(outcome))
        status += AnyStationWrittenText();
    status += auditNote;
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
    SetStatus(StatusLine::OutcomeText(request, outcome, Line->IsOpen()) +
              ShowWritten(*Binder, request));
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
    AuditForget(tr("已取消"));
    Batches->Dropped();
    SetStatus(tr("已取消 %1 个等待的请求").arg(dropped));
}

void frmMain::DropRequests() {
    Line->Abandon();
    AuditForget({});
    Batches->Forget();
    StationProbe = 0;
    ProbedWrite.reset();
}

std::vector<int> frmMain::KnownBus() const {
    std::vector<int> stations;
    if (!Line->IsOpen() || ui->ComboPort->currentText() != BusPort)
        return stations;
    for (const auto& [station, line] : BusStations) {
        if (line == Port->OpenLine())
            stations.push_back(station);
    }
    if (stations.size() < 2)
        stations.clear();
    return stations;
}

QString frmMain::AnyStationWrittenText() const {
    QStringList stations;
    for (const int station : KnownBus())
        stations << QString::number(station);
    if (stations.isEmpty())
        return tr("; 线路上的每个模块都可能已写入该值");
    return tr("; 线路上的每个模块都可能已写入该值 (已知在线路上的站: %1)")
        .arg(stations.join(QStringLiteral(", ")));
}

bool frmMain::ConfirmAnyStationWrite(const QString& what) {
    QStringList stations;
    for (const int station : KnownBus())
        stations << QString::number(station);
    if (stations.isEmpty())
        return true;
    return Ask(
        tr("%1\r\n\r\n站 0 是每个模块的地址: 本线路上的站 %2 都会写入该值, 且应答会互相冲突。"
           "\r\n请用各自的站地址。\r\n\r\n仍要写入所有模块?")
            .arg(what, stations.join(QStringLiteral(", "))));
}

bool frmMain::ProbeNewStation(requests::Request& write) {
    const std::optional<std::uint16_t> station = protocol::WrittenValue(write.frame);
    // Asked on every line, known bus or not: a module may sit there that no
    // sweep has found. At station 0 the module's own station is unknown: it may
    // be the one there. A station no request can address is not asked (the
    // probe is not composed), nor one on a closed port, where the write meets
    // the closed port as before.
    if (!Line->IsOpen() || !station || write.AnyStation() || *station == write.Station() ||
        *station == 0)
        return false;
    const protocol::Command& row = protocol::FindRow(protocol::Op::ReadId);
    const protocol::Request probe = protocol::ComposeAt(row, Model(), *station, Binder->Fine());
    if (probe.outcome != protocol::Request::Send)
        return false;
    requests::Request asked = Asked(row, probe.frame);
    asked.owner = owners::StationProbe;
    ProbedWrite = std::move(write);
    StationProbe = Line->Submit(std::move(asked));
    return true;
}

void frmMain::StationProbe_Finished(const requests::Request& request,
                                    const requests::Outcome& outcome) {
    if (request.owner != owners::StationProbe || request.id != StationProbe || !ProbedWrite)
        return;
    StationProbe = 0;
    requests::Request write = std::move(*ProbedWrite);
    ProbedWrite.reset();
    const int station = request.Station();
    // Any frame from there, an exception or a damaged one too, is a module's.
    using Kind = requests::Outcome::Kind;
    const bool answered = outcome.kind == Kind::Answered || outcome.kind == Kind::Refused ||
                          outcome.kind == Kind::Late;
    if (answered) {
        const std::vector<protocol::ParameterValue> id =
            outcome.check.registers
                ? protocol::DecodeParameters(*request.command, *outcome.check.registers,
                                             request.model, request.tempHigh)
                : std::vector<protocol::ParameterValue>{};
        const QString who = id.empty() ? QString() : tr(" (ID %1)").arg(id.front().text);
        // Deferred: a box opened inside the queue's signal would hold its turn.
        QMetaObject::invokeMethod(
            this,
            [this, write = std::move(write), station, who]() mutable {
                if (!Ask(tr("站 %1 已有模块应答%2。\r\n写入后站 %3 的模块也将使用站 %1, "
                            "两个模块会同时应答。\r\n\r\n仍要写入?")
                             .arg(station)
                             .arg(who)
                             .arg(write.Station()))) {
                    SetStatus(write.name + tr(": 未发送, 站 %1 已有模块应答").arg(station));
                    return;
                }
                SubmitWrite(std::move(write));
            },
            Qt::QueuedConnection);
        return;
    }
    SubmitWrite(std::move(write));
}

bool frmMain::AuditAllows(const QString& what) {
    const audit::Failure failure = audit::CheckWritable(audit::DefaultPath());
    if (failure.Ok())
        return true;
    return Ask(tr("%1\r\n\r\n修改记录无法写入: %2\r\n这次写入不会留下记录。\r\n\r\n仍然写入?")
                   .arg(what, frmAudit::WriteFailureText(failure)));
}

QString frmMain::AppendAudit(std::vector<audit::Record> records) {
    const QString path = audit::DefaultPath();
    bool known = false;
    const uint id = ui->random_ID->text().trimmed().toUInt(&known);
    const audit::Record common =
        audit::NewRecord(QStringLiteral("qtm830-config " QTM830_VERSION), AuditOperator());
    audit::Failure failure;
    for (audit::Record& record : records) {
        record.time = common.time;
        record.operatorName = common.operatorName;
        record.program = common.program;
        record.port = ui->ComboPort->currentText();
        record.model = protocol::ModelName(Model());
        if (known && id <= 0xFFFF)
            record.hardwareId = std::uint16_t(id);
        const audit::Failure appended = audit::Append(path, record);
        if (!appended.Ok())
            failure = appended;
    }
    if (failure.Ok())
        return {};
    return tr("; 修改记录未写入: %1").arg(frmAudit::WriteFailureText(failure));
}

bool frmMain::Ask(const QString& text) {
    QMessageBox box(QMessageBox::Question, tr("QTM830 调试软件"), text,
                    QMessageBox::Yes | QMessageBox::No, this);
    box.setDefaultButton(QMessageBox::No);
    Line->Queue().Hold();
    box.exec();
    Line->Queue().Release();
    // Closed any other way, the box said no.
    return box.clickedButton() == box.button(QMessageBox::Yes);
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
