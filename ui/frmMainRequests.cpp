// The main window's side of the conversation with the module: a button
// composes its request, SendCommand frames and writes it, and ProcessReply
// shows what came back in the fields of the request.

#include "codec/codec.h"
#include "protocol/protocollog.h"
#include "protocol/replies.h"
#include "serial/ccomm.h"
#include "ui/frmMain.h"
#include "ui_frmMain.h"

#include <QComboBox>
#include <QLineEdit>

namespace {

const QString SentHeader = QStringLiteral("发送: \r\n");
const QString ReceivedHeader = QStringLiteral("接收: \r\n");

// Text of the alarm colour of a temperature outside the calibration band.
const QColor AlarmColour(255, 0, 0);

} // namespace

protocol::Inputs frmMain::Inputs() const {
    protocol::Inputs inputs;
    inputs.text = [this](const char* field) {
        const auto* edit = findChild<QLineEdit*>(QString::fromLatin1(field));
        return edit ? edit->text() : QString();
    };
    inputs.selection = [this](const char* field) {
        const auto* list = findChild<QComboBox*>(QString::fromLatin1(field));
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
        qCDebug(lcProtocol) << command.button << "refused: no selection in" << command.fields[0];
        ShowMessage(request.message, QMessageBox::NoIcon);
        return;
    case protocol::Request::BadValue:
        // Nothing is sent and the awaited reply stays what it was.
        qCDebug(lcProtocol) << command.button << "refused: cannot encode" << request.field;
        ShowMessage(request.message);
        return;
    case protocol::Request::Send:
        break;
    }

    if (command.kind == protocol::Kind::Read || command.kind == protocol::Kind::ReadStation0) {
        for (const char* field : command.fields) {
            if (!field)
                continue;
            const QString name = QString::fromLatin1(field);
            if (command.blank == protocol::Blank::Selection)
                findChild<QComboBox*>(name)->setCurrentIndex(-1);
            else
                findChild<QLineEdit*>(name)->setText(
                    command.blank == protocol::Blank::Space ? QStringLiteral(" ") : QString());
        }
    }
    CurCmd = request.curCmd;
    qCDebug(lcProtocol) << command.button << "awaits reply" << CurCmd << "to"
                        << request.commandText;
    SendCommand(request.commandText);
}

void frmMain::SendCommand(const QString& text) {
    std::optional<ByteArray> frame = GetByteArrForHexString(text.toStdString(), ' ');
    if (!frame) {
        // Command texts are composed from tokens of two hex digits; a bad one
        // is a fault in the tool, never something to send.
        ShowMessage(QStringLiteral("命令格式错误: ") + text);
        return;
    }
    const CrcBytes crc = GetCRC(*frame, frame->size());
    frame->push_back(crc.crcL);
    frame->push_back(crc.crcH);

    if (!oComm->PortOpen()) {
        ShowMessage(QStringLiteral("串口未打开!"));
        return;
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
        ShowMessage(QStringLiteral("串口写入失败!"));
        return;
    }
    if (AllowMonitor)
        AddMonitorText(SentHeader + QString::fromStdString(GetHEXString(*frame)));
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
    if (!CheckCRC(RecvBuff, RecvBuff.size())) {
        qCDebug(lcProtocol) << "ignored" << RecvBuff.size()
                            << "bytes failing the frame check:" << GetHEXString(RecvBuff).c_str();
        return;
    }
    qCDebug(lcProtocol) << "reply to" << CurCmd << "accepted:" << RecvBuff.size() << "bytes";

    const protocol::ReplyEffects effects =
        protocol::DecodeReply(CurCmd, RecvBuff, Model(), ui->temp_High->isChecked());
    for (const protocol::TextUpdate& update : effects.texts) {
        auto* field = findChild<QLineEdit*>(QString::fromLatin1(update.field));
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
        auto* list = findChild<QComboBox*>(QString::fromLatin1(update.list));
        list->setCurrentIndex(
            protocol::SelectionAfter(list->currentIndex(), update.entry, list->count()));
    }
    if (effects.resetDone)
        ShowMessage(QStringLiteral("复位成功"), QMessageBox::NoIcon);

    if (AllowMonitor)
        AddMonitorText(ReceivedHeader + QString::fromStdString(GetHEXString(RecvBuff)));
}
