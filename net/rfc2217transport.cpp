// SPDX-License-Identifier: GPL-3.0-or-later
#include "net/rfc2217transport.h"

#include "master/master.h"
#include "net/tr.h"

namespace net {

namespace {

using namespace telnet;

// Always 8 data bits on the wire, as the transport's lines are.
constexpr std::uint8_t kDataBits = 8;

std::uint8_t ParityCode(master::Parity parity) {
    switch (parity) {
    case master::Parity::Odd:
        return kParityOdd;
    case master::Parity::Even:
        return kParityEven;
    case master::Parity::None:
        break;
    }
    return kParityNone;
}

QChar ParityLetterOfCode(std::uint8_t code) {
    switch (code) {
    case kParityNone:
        return u'N';
    case kParityOdd:
        return u'O';
    case kParityEven:
        return u'E';
    default:
        return u'?';
    }
}

QString StopText(std::uint8_t code) {
    switch (code) {
    case kStopOne:
        return QStringLiteral("1");
    case kStopTwo:
        return QStringLiteral("2");
    case kStopOneAndHalf:
        return QStringLiteral("1.5");
    default:
        return QStringLiteral("?");
    }
}

ByteArray BigEndian32(std::int32_t value) {
    const auto v = static_cast<std::uint32_t>(value);
    return {static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16),
            static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
}

std::int32_t FromBigEndian32(const ByteArray& bytes, std::size_t at) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < kBaudRateBytes; ++i)
        v = v << 8 | bytes[at + i];
    return static_cast<std::int32_t>(v);
}

// The options this client takes up itself; every other is refused.
bool OurOption(std::uint8_t option) {
    return option == kOptionBinary || option == kOptionSuppressGoAhead || option == kOptionComPort;
}

} // namespace

PortStatus Rfc2217Transport::Started() {
    // BINARY both ways, or Telnet would turn a CR into CR NUL; no go-aheads;
    // and the serial port's own option.
    QByteArray hello;
    for (const auto& [verb, option] :
         {std::pair{kWill, kOptionBinary}, std::pair{kDo, kOptionBinary},
          std::pair{kWill, kOptionSuppressGoAhead}, std::pair{kDo, kOptionSuppressGoAhead},
          std::pair{kWill, kOptionComPort}}) {
        hello += Negotiation(verb, option);
    }
    if (!Send(hello))
        return PortStatus::ConnectionLost;
    WaitFor([this] { return comPort_ != Agreed::Asked; }, Limits().optionMs);
    if (Lost())
        return PortStatus::ConnectionLost;
    if (binaryIn_ == Agreed::No || binaryOut_ == Agreed::No)
        Notice(Text::tr("%1 拒绝了 Telnet 选项 %2").arg(Name(), QStringLiteral("BINARY")));
    if (comPort_ == Agreed::Asked) {
        Notice(Text::tr("%1 未应答 Telnet 选项 %2, 线路设置由服务器决定")
                   .arg(Name(), QStringLiteral("COM-PORT-OPTION")));
        toldNoLine_ = true;
        return PortStatus::Ok;
    }
    if (comPort_ == Agreed::No) {
        Notice(Text::tr("%1 拒绝了 Telnet 选项 %2, 线路设置由服务器决定")
                   .arg(Name(), QStringLiteral("COM-PORT-OPTION")));
        toldNoLine_ = true;
        return PortStatus::Ok;
    }
    // Its answer is never awaited (see the header).
    QByteArray control;
    for (const std::uint8_t value : {kControlNoFlow, kControlDtrOn, kControlRtsOn})
        control += ComPortCommand(kSetControl, {value});
    return Send(control) ? PortStatus::Ok : PortStatus::ConnectionLost;
}

PortStatus Rfc2217Transport::SetLine(const LineSetting& line, bool exactParity) {
    if (Lost())
        return PortStatus::ConnectionLost;
    if (line.baud <= 0 || (line.stopBits != 1 && line.stopBits != 2))
        return PortStatus::SettingRefused;
    if (comPort_ != Agreed::Yes) {
        // Told once when connected; the line is the server's.
        return PortStatus::Ok;
    }
    const std::uint8_t stopCode = line.stopBits == 2 ? kStopTwo : kStopOne;
    answered_ = {};
    const QByteArray commands = ComPortCommand(kSetBaudRate, BigEndian32(line.baud)) +
                                ComPortCommand(kSetDataSize, {kDataBits}) +
                                ComPortCommand(kSetParity, {ParityCode(line.parity)}) +
                                ComPortCommand(kSetStopSize, {stopCode});
    if (!Send(commands))
        return PortStatus::ConnectionLost;
    if (answersIgnored_)
        return PortStatus::Ok;
    WaitFor([this] { return answered_.All(); }, Limits().optionMs);
    if (Lost())
        return PortStatus::ConnectionLost;
    if (!answered_.All()) {
        answersIgnored_ = true;
        Notice(Text::tr("%1 未确认线路设置 %2, 此后不再等待其确认")
                   .arg(Name(), master::SettingText(line)));
        return PortStatus::Ok;
    }
    if (*answered_.baud != line.baud || *answered_.dataSize != kDataBits ||
        *answered_.stopSize != stopCode) {
        QString set =
            QStringLiteral("%1-%2-%3")
                .arg(QString::number(*answered_.baud),
                     QString(ParityLetterOfCode(*answered_.parity)), StopText(*answered_.stopSize));
        if (*answered_.dataSize != kDataBits)
            set = Text::tr("%1, %2 位数据").arg(set, QString::number(*answered_.dataSize));
        Notice(Text::tr("%1 把线路设为 %2, 而不是 %3").arg(Name(), set, master::SettingText(line)));
        return PortStatus::SettingRefused;
    }
    // A server on a device that carries no parity bit (a pseudo-terminal)
    // sets none, as a local port of that kind does.
    if (exactParity && *answered_.parity != ParityCode(line.parity))
        return PortStatus::ParityNotHeld;
    return PortStatus::Ok;
}

void Rfc2217Transport::Take(const QByteArray& raw, QByteArray& data) {
    std::vector<Command> commands;
    decoder_.Feed(raw, data, commands);
    for (const Command& command : commands)
        Answer(command);
}

QByteArray Rfc2217Transport::Encode(const ByteArray& data) const {
    return Escape(data);
}

void Rfc2217Transport::Answer(const Command& command) {
    if (command.kind == Command::Kind::Subnegotiation) {
        if (command.option == kOptionComPort)
            OnComPort(command.payload);
        return;
    }
    const std::uint8_t option = command.option;
    // Our own options were asked for at the start, so a DO or WILL of them is
    // the server's consent and takes no answer; every other option is refused,
    // and a refusal is never answered, so that no two ends loop.
    switch (command.verb) {
    case kDo:
        if (!OurOption(option)) {
            Send(Negotiation(kWont, option));
        } else if (option == kOptionComPort) {
            comPort_ = Agreed::Yes;
        } else if (option == kOptionBinary) {
            binaryOut_ = Agreed::Yes;
        }
        break;
    case kDont:
        if (option == kOptionComPort)
            comPort_ = Agreed::No;
        else if (option == kOptionBinary)
            binaryOut_ = Agreed::No;
        break;
    case kWill:
        if (option == kOptionBinary)
            binaryIn_ = Agreed::Yes;
        else if (option != kOptionSuppressGoAhead)
            Send(Negotiation(kDont, option));
        break;
    case kWont:
        if (option == kOptionBinary)
            binaryIn_ = Agreed::No;
        break;
    default:
        break;
    }
}

void Rfc2217Transport::OnComPort(const ByteArray& payload) {
    if (payload.empty())
        return;
    // A value too short for its command is no answer to it.
    const std::size_t values = payload.size() - 1;
    switch (payload[0]) {
    case kServerOffset + kSetBaudRate:
        if (values >= kBaudRateBytes)
            answered_.baud = FromBigEndian32(payload, 1);
        break;
    case kServerOffset + kSetDataSize:
        if (values >= 1)
            answered_.dataSize = payload[1];
        break;
    case kServerOffset + kSetParity:
        if (values >= 1)
            answered_.parity = payload[1];
        break;
    case kServerOffset + kSetStopSize:
        if (values >= 1)
            answered_.stopSize = payload[1];
        break;
    default:
        // Line and modem state notifications, control answers: of no concern.
        break;
    }
}

} // namespace net
