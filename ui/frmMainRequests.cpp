// The main window's side of the conversation with the module: a button
// composes its request, SendCommand frames and writes it, and ProcessReply
// shows what came back in the fields of the request.

#include "codec/codec.h"
#include "protocol/encoding.h"
#include "protocol/frame.h"
#include "protocol/protocollog.h"
#include "protocol/replies.h"
#include "protocol/replycheck.h"
#include "protocol/replytext.h"
#include "serial/ccomm.h"
#include "ui/frmMain.h"
#include "ui_frmMain.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>
#include <cmath>

namespace {

// Text of the alarm colour of a temperature outside the calibration band.
const QColor AlarmColour(255, 0, 0);

} // namespace

protocol::Inputs frmMain::Inputs() const {
    protocol::Inputs inputs;
    inputs.text = [this](protocol::Field field) {
        const auto* edit = findChild<QLineEdit*>(QLatin1String(protocol::FieldName(field)));
        return edit ? edit->text() : QString();
    };
    inputs.selection = [this](protocol::Field field) {
        const auto* list = findChild<QComboBox*>(QLatin1String(protocol::FieldName(field)));
        return list ? list->currentIndex() : -1;
    };
    inputs.model = Model();
    inputs.tempHigh = ui->temp_High->isChecked();
    return inputs;
}

void frmMain::CommandButton_Click(const protocol::Command& command) {
    const protocol::Request request = protocol::ComposeRequest(command, Inputs());
    switch (request.outcome) {
    case protocol::Request::NoSelection:
        qCDebug(lcProtocol) << command.button << "refused: no selection in"
                            << protocol::FieldName(command.fields[0]);
        ShowMessage(request.message, QMessageBox::NoIcon);
        return;
    case protocol::Request::BadValue:
        // Nothing is sent and the awaited reply stays what it was.
        qCDebug(lcProtocol) << command.button << "refused: cannot encode"
                            << protocol::FieldName(request.field);
        ShowMessage(request.message);
        return;
    case protocol::Request::Send:
        break;
    }
    if (Busy() && oComm->PortOpen()) {
        // One request at a time: this one goes when the line is free, once, with
        // the values of its latest press.
        const auto waiting = std::find_if(Queue.begin(), Queue.end(),
                                          [&](const Waiting& w) { return w.command == &command; });
        if (waiting != Queue.end()) {
            waiting->request = request;
            return;
        }
        Queue.push_back({&command, request});
        qCDebug(lcProtocol) << command.button << "waits behind" << Queue.size() - 1
                            << "other requests and the one on the line";
        return;
    }
    StartRequest(command, request);
}

void frmMain::StartRequest(const protocol::Command& command, const protocol::Request& request) {
    if (command.kind == protocol::Kind::Read || command.kind == protocol::Kind::ReadStation0) {
        for (const protocol::Field field : command.fields) {
            if (field == protocol::Field::None)
                continue;
            const QLatin1String name(protocol::FieldName(field));
            if (command.blank == protocol::Blank::Selection)
                findChild<QComboBox*>(name)->setCurrentIndex(-1);
            else
                findChild<QLineEdit*>(name)->setText(
                    command.blank == protocol::Blank::Space ? QStringLiteral(" ") : QString());
        }
    }
    CurCmd = request.curCmd;
    qCDebug(lcProtocol).noquote() << command.button << "composed" << request.commandText
                                  << "and awaits its reply";
    std::optional<ByteArray> frame = SendCommand(request.commandText);
    if (!frame)
        return;

    Outstanding sent{&command, std::move(*frame), std::nullopt};
    if (command.kind == protocol::Kind::ReadStation0) {
        // Station 00 is answered by the module as its own: by 00 or by its address.
        const std::optional<double> typed = protocol::ParseNumber(ui->Slaveaddr->text());
        const std::int64_t station = typed ? protocol::RoundHalfEven(*typed) : -1;
        if (station >= 0 && station <= 0xFF)
            sent.alsoStation = static_cast<std::uint8_t>(station);
    }
    const std::optional<std::size_t> replySize = protocol::ExpectedReplySize(sent.frame);
    ResponseTimer.start(
        ResponseTimeoutMs(OpenBaud, sent.frame.size(), replySize.value_or(sent.frame.size())));
    ResponseExtended = false;
    Current = std::move(sent);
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

void frmMain::ResponseTimer_Timeout() {
    if (!Current)
        return;
    if (ReplyPending() && !ResponseExtended) {
        // Bytes are arriving or settling: judge them rather than talk over them.
        ResponseExtended = true;
        ResponseTimer.start(MaxResponseTimeoutMs);
        return;
    }
    qCDebug(lcProtocol) << Current->command->button << "got no reply in time";
    // Wrong speed, station or wiring look alike from here: the finder can tell.
    FinishRequest(RequestName(*Current->command, Current->frame) + QStringLiteral(": ") +
                      protocol::NoReplyText(),
                  true);
}

void frmMain::FinishRequest(const QString& status, bool offerFinder) {
    ResponseTimer.stop();
    Current.reset();
    SetStatus(status, offerFinder);
    emit requestFinished(status);
    if (!Queue.empty() && oComm->PortOpen()) {
        const Waiting next = Queue.front();
        Queue.pop_front();
        StartRequest(*next.command, next.request);
    }
}

void frmMain::DropRequests() {
    ResponseTimer.stop();
    Current.reset();
    Queue.clear();
}

QString frmMain::RequestName(const protocol::Command& command, const ByteArray& frame) const {
    const auto* button = findChild<QPushButton*>(QString::fromLatin1(command.button));
    QString name = button ? button->text() : QString::fromLatin1(command.button);
    if (const auto* frameBox = button ? qobject_cast<QGroupBox*>(button->parentWidget()) : nullptr)
        name = frameBox->title() + QLatin1Char(' ') + name;
    if (!frame.empty())
        name += tr(" (站 %1)").arg(frame[0]);
    return name;
}

std::optional<ByteArray> frmMain::SendCommand(const QString& text) {
    std::optional<ByteArray> frame = GetByteArrForHexString(text.toStdString(), ' ');
    if (!frame) {
        // Command texts are composed from tokens of two hex digits; a bad one
        // is a fault in the tool, never something to send.
        ShowMessage(tr("命令格式错误: ") + text);
        return std::nullopt;
    }
    AppendCRC(*frame);

    if (!oComm->PortOpen()) {
        ShowMessage(tr("串口未打开!"));
        return std::nullopt;
    }
    // Bytes the line brought before this request cannot be its reply: left waiting,
    // they would join the reply and make it fail its check with them.
    Timer1.stop();
    if (oComm->DataLen() > 0) {
        const ByteArray stale = oComm->GetData();
        qCDebug(lcProtocol) << "discarded" << stale.size()
                            << "bytes received before the request:" << GetHEXString(stale).c_str();
    }
    if (!oComm->SendData(*frame)) {
        // A frame the port refused never reached the module: logging it as sent
        // would report a failure as success.
        ShowMessage(tr("串口写入失败!"));
        return std::nullopt;
    }
    if (AllowMonitor)
        AddMonitorText(tr("发送:") + QStringLiteral(" \r\n") +
                       QString::fromStdString(GetHEXString(*frame)));
    return frame;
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
    RecvBuff = oComm->GetData();
    if (RecvBuff.size() < 2)
        return;
    if (!Current) {
        // Nothing is awaited (a reply after its request was given up, or a device
        // talking unasked): a valid frame is logged and changes no field.
        if (CheckCRC(RecvBuff, RecvBuff.size())) {
            qCDebug(lcProtocol) << "logged" << RecvBuff.size() << "bytes no request awaits";
            if (AllowMonitor)
                AddMonitorText(tr("接收:") + QStringLiteral(" \r\n") +
                               QString::fromStdString(GetHEXString(RecvBuff)));
        } else {
            qCDebug(lcProtocol) << "ignored" << RecvBuff.size() << "bytes failing the frame check:"
                                << GetHEXString(RecvBuff).c_str();
        }
        return;
    }

    const Outstanding asked = *Current;
    const protocol::ReplyCheck check =
        protocol::CheckReply(asked.frame, RecvBuff, asked.alsoStation);
    const QString name = RequestName(*asked.command, asked.frame);
    QString status = name + QStringLiteral(": ") + protocol::ReplyText(check);
    // Station 00 reaches every module of a bus at once; their replies overlap.
    if (!asked.frame.empty() && asked.frame[protocol::kStationAt] == 0 &&
        (check.verdict == protocol::Verdict::BadCheck ||
         check.verdict == protocol::Verdict::Incomplete))
        status += QStringLiteral(", ") + tr("多个模块同时应答? 请用各自的站地址");
    if (!check.HasFrame()) {
        qCDebug(lcProtocol).noquote()
            << "ignored" << RecvBuff.size() << "bytes for" << asked.command->button << "("
            << protocol::ReplyText(check) << "):" << GetHEXString(RecvBuff).c_str();
        FinishRequest(status);
        return;
    }
    if (check.Trailing() > 0) {
        const ByteArray stray(RecvBuff.begin() + static_cast<std::ptrdiff_t>(check.length),
                              RecvBuff.end());
        qCDebug(lcProtocol) << "discarded" << stray.size()
                            << "stray bytes after the reply:" << GetHEXString(stray).c_str();
        RecvBuff.resize(check.length);
    }

    if (check.Answers()) {
        qCDebug(lcProtocol) << "reply to" << asked.command->button << "accepted:" << RecvBuff.size()
                            << "bytes";
        ApplyReply(*asked.command, RecvBuff);
    } else {
        qCDebug(lcProtocol).noquote()
            << "reply to" << asked.command->button << "refused:" << protocol::ReplyText(check);
    }
    if (AllowMonitor)
        AddMonitorText(tr("接收:") + QStringLiteral(" \r\n") +
                       QString::fromStdString(GetHEXString(RecvBuff)));
    FinishRequest(status);
}

void frmMain::ApplyReply(const protocol::Command& command, const ByteArray& frame) {
    const protocol::ReplyEffects effects =
        protocol::DecodeReply(command, frame, Model(), ui->temp_High->isChecked());
    ApplyEffects(effects);
    if (effects.resetDone)
        ShowMessage(tr("复位成功"), QMessageBox::NoIcon);
}

void frmMain::ApplyEffects(const protocol::ReplyEffects& effects) {
    for (const protocol::TextUpdate& update : effects.texts) {
        auto* field = findChild<QLineEdit*>(QLatin1String(protocol::FieldName(update.field)));
        field->setText(update.text);
        if (update.colour != protocol::Colour::Keep) {
            QPalette palette = field->palette();
            palette.setColor(QPalette::Text, update.colour == protocol::Colour::Alarm
                                                 ? AlarmColour
                                                 : palette.color(QPalette::ButtonText));
            field->setPalette(palette);
        }
    }
    for (const protocol::SelectionUpdate& update : effects.selections) {
        auto* list = findChild<QComboBox*>(QLatin1String(protocol::FieldName(update.list)));
        list->setCurrentIndex(
            protocol::SelectionAfter(list->currentIndex(), update.entry, list->count()));
    }
}
