// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/statusline.h"

#include "i18n/store.h"
#include "protocol/frame.h"
#include "protocol/replytext.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStringList>
#include <QTextDocumentFragment>

#include <utility>

// The texts are the window's, translated in its context.

StatusLine::StatusLine(const PortSettings& port, std::function<bool()> sessionLogStopped,
                       QObject* parent)
    : QObject(parent), port_(port), sessionLogStopped_(std::move(sessionLogStopped)) {}

// The line is built from the inside out: the escaped text, the offer behind it, then the notes in
// front. The offered station and line are read from port_ during the call, so port_ must hold them
// before an offer is set. Calling without an offer removes the link shown before.
void StatusLine::Set(const QString& text, Offer offer) {
    // Kept plain, without link or notes, because Link passes it through Set again. The finished
    // HTML would then be escaped twice and carry its notes twice.
    text_ = text;
    QString html = text.toHtmlEscaped();
    switch (offer) {
    case Offer::None:
        break;
    case Offer::Finder:
        // This translated string holds the markup itself, so it is not escaped, and a translation
        // must keep the tag.
        html += QCoreApplication::translate("frmMain", " <a href=\"find\">搜索模块…</a>");
        break;
    case Offer::Station:
        // The href words here and below are the ones Link compares, so both must change together.
        html += QStringLiteral(" <a href=\"station\">%1</a>")
                    .arg(QCoreApplication::translate("frmMain", "改用站 %1")
                             .arg(port_.OfferedStation())
                             .toHtmlEscaped());
        // A restart that took both a station and a line the window does not set is offered as
        // Station alone. The line part follows as plain text, since no click can apply it.
        if (port_.OfferedLineElsewhere())
            html += QStringLiteral("; ") + LineElsewhereText().toHtmlEscaped();
        break;
    case Offer::LineElsewhere:
        html += QStringLiteral(" ") + LineElsewhereText().toHtmlEscaped();
        break;
    case Offer::Reopen:
    case Offer::StationReopen:
        html += offer == Offer::Reopen
                    ? QStringLiteral(" <a href=\"reopen\">%1</a>")
                          .arg(QCoreApplication::translate("frmMain", "以 %1 重新打开")
                                   .arg(master::SettingText(port_.OfferedSetting())))
                    : QStringLiteral(" <a href=\"station-reopen\">%1</a>")
                          .arg(QCoreApplication::translate("frmMain", "改用站 %1, 以 %2 重新打开")
                                   .arg(port_.OfferedStation())
                                   .arg(master::SettingText(port_.OfferedSetting())));
        if (port_.OfferedStopBitsStandIn())
            html +=
                QCoreApplication::translate("frmMain", " (PC端不支持1.5停止位, 以2.0停止位代替)")
                    .toHtmlEscaped();
        break;
    }
    // A speed chosen while the port is open is easily taken for the speed in use:
    // the note stays in front of every later text until it is true no more.
    if (port_.ListsDiffer()) {
        const QString pending =
            QCoreApplication::translate("frmMain", "串口设置已更改, 下次打开时生效")
                .toHtmlEscaped();
        // PortSettings::ListsChosen sends an empty text once the lists differ. The note then
        // stands alone, without a separator.
        html = html.isEmpty() ? pending : pending + QStringLiteral(" | ") + html;
    }
    // A session log that stopped by itself stays in sight until it is on again.
    if (sessionLogStopped_ && sessionLogStopped_())
        html = QCoreApplication::translate("frmMain", "<b>[会话日志已停止]</b> ") + html;
    // Stored before the signal, so a slot that calls Html or Text gets the new line.
    html_ = html;
    emit changed(html_);
}

// Taken from the finished line, so the offer's words and the notes are included, unlike in text_.
QString StatusLine::Text() const {
    return QTextDocumentFragment::fromHtml(html_).toPlainText();
}

void StatusLine::Link(const QString& link) {
    if (link == QLatin1String("station")) {
        emit stationChosen(port_.OfferedStation());
        // Set without an offer takes the link away once it has been followed.
        Set(QCoreApplication::translate("frmMain", "地址已改为 %1").arg(port_.OfferedStation()));
    } else if (link == QLatin1String("reopen")) {
        emit reopenChosen(port_.OfferedSetting());
    } else if (link == QLatin1String("station-reopen")) {
        // Copied before the signals, so the text set afterwards names the station that was
        // emitted, whatever the slots change in port_.
        const std::uint16_t station = port_.OfferedStation();
        emit stationChosen(station);
        // The setting is worked out before any slot runs. Registers not written are filled from
        // the line open now, which a reopen replaces.
        emit reopenChosen(port_.OfferedSetting());
        // The reopen said how the port went; the station typed goes in front.
        Set(QCoreApplication::translate("frmMain", "地址已改为 %1; ").arg(station) + text_);
    } else {
        emit finderChosen();
    }
}

// The line named is complete even if one register was written: with a port opened at 9600 and only
// the parity written, it shows 9600 and the open stop bits with the new parity. Set gets here only
// for a line the window does not set, so an owner other than Gateway is the device server.
QString StatusLine::LineElsewhereText() const {
    const QString line = master::SettingText(port_.OfferedSetting());
    return port_.Owner() == LineOwner::Gateway
               ? QCoreApplication::translate(
                     "frmMain", "模块已改用 %1: 线路由网关设定, 本软件无法跟随, 请把网关设为该线路")
                     .arg(line)
               : QCoreApplication::translate("frmMain", "模块已改用 %1: 线路由设备服务器设定, "
                                                        "本软件无法跟随, 请把设备服务器设为该线路")
                     .arg(line);
}

QString StatusLine::NotSentText(bool portOpen) {
    return portOpen ? QCoreApplication::translate("frmMain", "串口写入失败!")
                    : QCoreApplication::translate("frmMain", "串口未打开!");
}

QString StatusLine::SettingsRefusedText(const QString& name) {
    if (store::SettingsRefusal(name).isEmpty())
        return {};
    const QFileInfo file(store::SettingsFile(name));
    const QString path = QDir::toNativeSeparators(file.filePath());
    // A store refused while it is a regular file is one far too large.
    if (!file.isFile())
        return QCoreApplication::translate("frmMain",
                                           "设置 %1 不是普通文件: 使用默认设置, 不保存设置")
            .arg(path);
    // The division below drops the fraction: 5767168 bytes, which is 5.5 MB, are shown as 5.
    constexpr int kBytesPerMB = 1 << 20;
    return QCoreApplication::translate("frmMain",
                                       "设置文件 %1 有 %2 MB, 过大: 使用默认设置, 不保存设置")
        .arg(path)
        .arg(file.size() / kBytesPerMB);
}

// No reply, not sent and a line fault end the text early, as they have no reply to judge. Other
// kinds go on to the check's verdict, and each further remark is appended only if it applies.
QString StatusLine::OutcomeText(const requests::Request& request, const requests::Outcome& outcome,
                                bool portOpen) {
    QString text = request.name + QStringLiteral(": ");
    switch (outcome.kind) {
    case requests::Outcome::Kind::NoReply:
        return text + protocol::NoReplyText();
    case requests::Outcome::Kind::NotSent:
        return text + NotSentText(portOpen);
    case requests::Outcome::Kind::LineFault:
        // A line framed by length ends an exchange so (a connection lost).
        return text + outcome.fault;
    default:
        break;
    }
    text += protocol::ReplyText(outcome.check);
    // Station 00 reaches every module of a bus at once; their replies overlap.
    if (request.AnyStation() && (outcome.check.verdict == protocol::Verdict::BadCheck ||
                                 outcome.check.verdict == protocol::Verdict::Incomplete))
        text += QStringLiteral(", ") +
                QCoreApplication::translate("frmMain", "多个模块同时应答? 请用各自的站地址");
    if (outcome.station)
        text += QCoreApplication::translate("frmMain", ", 由站 %1 应答").arg(*outcome.station);
    // A late reply is judged like one in time, so the delay follows its verdict and any answering
    // station.
    if (outcome.kind == requests::Outcome::Kind::Late)
        text += QCoreApplication::translate("frmMain", " (迟到 %1 ms)").arg(outcome.lateMs);
    QStringList others;
    // Each of these frames must reach at least to kStationAt, as its station is read from there.
    for (const requests::Outcome::Other& other : outcome.others)
        others << QCoreApplication::translate("frmMain", "站 %1 的帧 (%2)")
                      .arg(other.frame[protocol::kStationAt])
                      .arg(protocol::ReplyText(other.check));
    if (!others.isEmpty())
        text += QCoreApplication::translate("frmMain", "; 同时收到: ") +
                others.join(QStringLiteral("; "));
    return text;
}

// Unlike OutcomeText, this leaves out the request's name, the answering station, the delay and
// other frames, so the caller must say which request is meant.
QString StatusLine::FailureText(const requests::Outcome& outcome, bool portOpen) {
    switch (outcome.kind) {
    case requests::Outcome::Kind::NoReply:
        return protocol::NoReplyText();
    case requests::Outcome::Kind::NotSent:
        return NotSentText(portOpen);
    default:
        return protocol::ReplyText(outcome.check);
    }
}
