// SPDX-License-Identifier: GPL-3.0-or-later
#include "protocol/replytext.h"
#include "protocol/tr.h"

#include "codec/codec.h"

namespace protocol {

QString HexText(const ByteArray& bytes) {
    return QString::fromStdString(GetHEXString(bytes));
}

// The width of 2 is a minimum, not a limit: 7 gives "07", while 0x1F4 would give all three digits,
// "1F4". The digits come out in lower case, hence toUpper.
QString Hex2(std::uint32_t value) {
    return QStringLiteral("%1").arg(value, 2, 16, QLatin1Char('0')).toUpper();
}

QString Hex4(std::uint32_t value) {
    return QStringLiteral("%1").arg(value, 4, 16, QLatin1Char('0')).toUpper();
}

namespace {

// Turns the field named by differs into one line. The form of the two numbers follows the field:
// stations, functions, addresses and values in hexadecimal, byte counts, lengths and register
// counts in decimal.
QString MismatchText(const ReplyCheck& check) {
    // The three texts go in with a single arg call, which fills all markers in one pass, so
    // nothing inserted can be mistaken for a marker.
    const auto expectedBut = [](const QString& what, const QString& expected, const QString& got) {
        return Text::tr("%1不符: 应为 %2, 收到 %3").arg(what, expected, got);
    };
    switch (check.differs) {
    case Differs::Station: {
        QString expected = Hex2(check.expected);
        // A second station may be acceptable as well. With expected 0 and alsoExpected 5 the text
        // names both, "00 或 05".
        if (check.alsoExpected)
            expected += Text::tr(" 或 ") + Hex2(*check.alsoExpected);
        return expectedBut(Text::tr("站地址"), expected, Hex2(check.got));
    }
    case Differs::Function:
        return expectedBut(Text::tr("功能码"), Hex2(check.expected), Hex2(check.got));
    case Differs::ByteCount:
        return expectedBut(Text::tr("字节数"), QString::number(check.expected),
                           QString::number(check.got));
    case Differs::Length:
        return expectedBut(Text::tr("帧长度"), Text::tr("%1 字节").arg(check.expected),
                           Text::tr("%1 字节").arg(check.got));
    case Differs::Address:
        return expectedBut(Text::tr("回显地址"), Hex4(check.expected), Hex4(check.got));
    case Differs::Value:
        return expectedBut(Text::tr("回显数值"), Hex4(check.expected), Hex4(check.got));
    case Differs::Count:
        return expectedBut(Text::tr("回显数量"), QString::number(check.expected),
                           QString::number(check.got));
    // None shares the general text below, so a mismatch without a named field still gets a line.
    case Differs::None:
        break;
    }
    return Text::tr("应答不符");
}

} // namespace

QString ExceptionName(std::uint8_t code) {
    switch (code) {
    case kIllegalFunction:
        return Text::tr("非法功能");
    case kIllegalDataAddress:
        return Text::tr("非法数据地址");
    case kIllegalDataValue:
        return Text::tr("非法数据值");
    case kSlaveDeviceFailure:
        return Text::tr("从站设备故障");
    case kGatewayPathUnavailable:
        return Text::tr("网关无通往从站的路径");
    case kGatewayTargetNoReply:
        return Text::tr("网关后的从站无应答");
    default:
        return {};
    }
}

QString ExceptionText(std::uint8_t code) {
    const QString name = ExceptionName(code);
    const QString text = Text::tr("异常 ") + Hex2(code);
    return name.isEmpty() ? text : text + QLatin1Char(' ') + name;
}

// The station is written in decimal here, unlike in MismatchText: station 16 reads "16" here and
// "10" there.
QString GatewayText(std::uint8_t code, std::uint8_t station) {
    switch (code) {
    case kGatewayPathUnavailable:
        return Text::tr("网关: 无通往站 %1 的路径").arg(station);
    case kGatewayTargetNoReply:
        return Text::tr("网关: 站 %1 无应答").arg(station);
    default:
        return {};
    }
}

QString ReplyText(const ReplyCheck& check) {
    switch (check.verdict) {
    case Verdict::Accepted:
        // Reading holding registers is the one function told apart; an accepted reply to another
        // function is reported as a write.
        return check.function == kReadHolding ? Text::tr("读取成功") : Text::tr("写入成功");
    case Verdict::Exception:
        return ExceptionText(check.exceptionCode);
    case Verdict::Mismatch:
        return MismatchText(check);
    case Verdict::BadCheck:
        return Text::tr("校验错误");
    // Incomplete also covers silence, since Queue::TimedOut gives this verdict to a request
    // without a reply. Zero bytes received therefore reads as no reply, while 3 of at least 8
    // bytes names both numbers.
    case Verdict::Incomplete:
        if (check.received == 0)
            return NoReplyText();
        return Text::tr("应答不完整: 收到 %1 字节, 至少需 %2 字节")
            .arg(check.received)
            .arg(check.length);
    case Verdict::UnknownRequest:
        return Text::tr("请求无法核对");
    }
    // Reached only by a verdict outside the cases above, which gives an empty text.
    return {};
}

QString NoReplyText() {
    return Text::tr("无应答");
}

} // namespace protocol
