#include "master/master.h"
#include "master/tr.h"

#include "codec/codec.h"
#include "master/masterlog.h"
#include "serial/global.h"
#include "serial/pcomm/pcomm.h"

#include <algorithm>
#include <cmath>

namespace master {

namespace {

constexpr int kStartBits = 1;
constexpr int kDataBits = 8;
// Above this speed the frame gap is a fixed time rather than 3.5 characters.
constexpr std::int32_t kFixedGapAbove = 19200;
constexpr double kFixedGapMs = 1.75;
constexpr double kFrameGapCharacters = 3.5;
constexpr int kReadChunk = 256;

int ModeWord(const LineSetting& line) {
    int mode = Sio::kData8 | (line.stopBits == 2 ? Sio::kStop2 : Sio::kStop1);
    switch (line.parity) {
    case Parity::None:
        return mode | Sio::kParityNone;
    case Parity::Odd:
        return mode | Sio::kParityOdd;
    case Parity::Even:
        return mode | Sio::kParityEven;
    }
    return mode;
}

PortStatus FromSio(int result) {
    switch (result) {
    case Sio::Ok:
        return PortStatus::Ok;
    case Sio::NoDevice:
        return PortStatus::NoDevice;
    case Sio::Busy:
    case Sio::AlreadyOpen:
        return PortStatus::Busy;
    case Sio::AccessDenied:
        return PortStatus::AccessDenied;
    case Sio::SettingRefused:
    case Sio::BadParameter:
        return PortStatus::SettingRefused;
    case Sio::NotOpen:
    case Sio::DeviceLost:
        return PortStatus::NotOpen;
    default:
        return PortStatus::OpenFailed;
    }
}

} // namespace

int CharacterBits(const LineSetting& line) {
    return kStartBits + kDataBits + (line.parity == Parity::None ? 0 : 1) + line.stopBits;
}

double CharactersMs(const LineSetting& line, double count) {
    return line.baud > 0 ? count * CharacterBits(line) * 1000.0 / line.baud : 0;
}

double FrameGapMs(const LineSetting& line) {
    return line.baud > kFixedGapAbove ? kFixedGapMs : CharactersMs(line, kFrameGapCharacters);
}

char ParityLetter(Parity parity) {
    switch (parity) {
    case Parity::None:
        return 'N';
    case Parity::Odd:
        return 'O';
    case Parity::Even:
        return 'E';
    }
    return '?';
}

QString SettingText(const LineSetting& line) {
    return QStringLiteral("%1-%2-%3")
        .arg(line.baud)
        .arg(QLatin1Char(ParityLetter(line.parity)))
        .arg(line.stopBits);
}

ByteArray ReadRequest(std::uint8_t station, std::uint16_t address, std::uint16_t count) {
    ByteArray frame{station,
                    protocol::kReadHolding,
                    static_cast<std::uint8_t>(address >> 8),
                    static_cast<std::uint8_t>(address & 0xFF),
                    static_cast<std::uint8_t>(count >> 8),
                    static_cast<std::uint8_t>(count & 0xFF)};
    const CrcBytes crc = GetCRC(frame, frame.size());
    frame.push_back(crc.crcL);
    frame.push_back(crc.crcH);
    return frame;
}

QString PortStatusText(PortStatus status) {
    switch (status) {
    case PortStatus::Ok:
        return Text::tr("已打开");
    case PortStatus::NoDevice:
        return Text::tr("设备不存在");
    case PortStatus::Busy:
        return Text::tr("串口被占用");
    case PortStatus::AccessDenied:
        return Text::tr("无权限打开串口");
    case PortStatus::OpenFailed:
        return Text::tr("串口无法打开");
    case PortStatus::SpeedNotInTable:
        return Text::tr("串口库不支持此波特率");
    case PortStatus::SettingRefused:
        return Text::tr("串口不接受此设置");
    case PortStatus::ParityNotHeld:
        return Text::tr("串口不能带校验位");
    case PortStatus::NotOpen:
        return Text::tr("串口未打开");
    }
    return {};
}

std::optional<std::uint16_t> Exchange::Register(std::size_t index) const {
    if (!Answered() || check.function != protocol::kReadHolding) {
        return std::nullopt;
    }
    const std::size_t at = protocol::kFirstRegister + protocol::kRegisterSize * index;
    if (at + protocol::kRegisterSize + kCrcSize > check.length) {
        return std::nullopt;
    }
    return static_cast<std::uint16_t>(received[at] << 8 | received[at + 1]);
}

Master::Master(QObject* parent) : QObject(parent) {
    limit_.setSingleShot(true);
    // A coarse timer may fire 5 % late: at 300 bit/s that is a whole character.
    limit_.setTimerType(Qt::PreciseTimer);
    connect(&limit_, &QTimer::timeout, this, &Master::OnTimeout);
    clock_.start();
}

Master::~Master() {
    Close();
}

PortStatus Master::Open(int port, const LineSetting& line) {
    Close();
    const int opened = sio_open(port);
    if (opened != Sio::Ok) {
        const PortStatus status = FromSio(opened);
        qCDebug(lcMaster) << "port" << port << sio_PortPath(port) << "not opened:" << int(status);
        return status;
    }
    port_ = port;
    // Like the window: no handshake, the modem lines raised (a pseudo-terminal has none).
    if (sio_flowctrl(port_, Sio::kFlowNone) != Sio::Ok || sio_DTR(port_, 1) != Sio::Ok ||
        sio_RTS(port_, 1) != Sio::Ok) {
        Close();
        return PortStatus::SettingRefused;
    }
    const PortStatus status = SetLine(line);
    if (status != PortStatus::Ok) {
        Close();
        return status;
    }
    sio_SetReadNotify(port_, [this] { OnBytes(); });
    return PortStatus::Ok;
}

PortStatus Master::SetLine(const LineSetting& line) {
    if (!IsOpen()) {
        return PortStatus::NotOpen;
    }
    Cancel();
    line_ = line;
    const std::int16_t speedIndex = Global::GetBaudIndex(line.baud);
    if (speedIndex < 0) {
        return PortStatus::SpeedNotInTable;
    }
    if (line.stopBits != 1 && line.stopBits != 2) {
        return PortStatus::SettingRefused;
    }
    const int set = sio_ioctl(port_, speedIndex, ModeWord(line));
    if (set != Sio::Ok) {
        return FromSio(set);
    }
    if (exactParity_ && sio_ParityHeld(port_) == 0) {
        return PortStatus::ParityNotHeld;
    }
    return PortStatus::Ok;
}

void Master::Close() {
    Cancel();
    if (!IsOpen()) {
        return;
    }
    sio_SetReadNotify(port_, {});
    // A slow line would otherwise keep the close waiting until its bytes are out.
    sio_flush(port_, Sio::kFlushOutput);
    sio_close(port_);
    port_ = 0;
}

double Master::InterCharTimeoutMs() const {
    return interCharMs_ ? *interCharMs_ : FrameGapMs(line_) + kAdapterLatencyMs;
}

double Master::Now() const {
    return static_cast<double>(clock_.nsecsElapsed()) / 1e6;
}

bool Master::Send(const ByteArray& request) {
    if (!IsOpen() || busy_ || !protocol::ExpectedReplySize(request)) {
        return false;
    }
    // Whatever arrived before belongs to no reply of this request.
    sio_flush(port_, Sio::kFlushInput);
    current_ = Exchange{};
    current_.request = request;
    current_.requestMs = CharactersMs(line_, static_cast<double>(request.size()));
    sio_SetWriteTimeouts(port_, static_cast<std::int32_t>(std::ceil(2 * current_.requestMs)) +
                                    kWriteSlackMs);
    const int written = sio_write(port_, request.data(), static_cast<int>(request.size()));
    if (written != static_cast<int>(request.size())) {
        qCDebug(lcMaster) << "port" << port_ << "refused the request:" << written;
        return false;
    }
    clock_.restart();
    busy_ = true;
    limit_.start(static_cast<int>(std::ceil(current_.requestMs + responseTimeoutMs_)));
    return true;
}

void Master::Cancel() {
    limit_.stop();
    if (busy_ && IsOpen()) {
        sio_flush(port_, Sio::kFlushBoth);
    }
    busy_ = false;
}

void Master::OnBytes() {
    if (!IsOpen()) {
        return;
    }
    std::uint8_t buf[kReadChunk];
    int n = 0;
    bool got = false;
    while ((n = sio_read(port_, buf, kReadChunk)) > 0) {
        if (busy_) {
            current_.received.insert(current_.received.end(), buf, buf + n);
            got = true;
        }
    }
    if (n == Sio::DeviceLost) {
        qCDebug(lcMaster) << "port" << port_ << "lost";
        const bool wasBusy = busy_;
        busy_ = false;
        Close();
        if (wasBusy) {
            Finish(Exchange::Outcome::Lost);
        }
        return;
    }
    if (!busy_ || !got) {
        return;
    }
    const double now = Now();
    if (current_.firstByteMs < 0) {
        current_.firstByteMs = now;
    }
    current_.lastByteMs = now;
    const protocol::ReplyNeed need =
        protocol::NeededReplyLength(current_.request, current_.received);
    if (need.status == protocol::ReplyNeed::Complete) {
        Finish(Exchange::Outcome::Reply);
        return;
    }
    // More to come, or bytes that begin no reply: the line's silence ends them.
    limit_.start(static_cast<int>(std::ceil(InterCharTimeoutMs())));
}

void Master::OnTimeout() {
    if (!busy_) {
        return;
    }
    // Bytes may be waiting whose notice has not come yet.
    OnBytes();
    if (!busy_) {
        return;
    }
    if (current_.received.empty()) {
        Finish(Exchange::Outcome::NoReply);
    } else if (!limit_.isActive()) {
        Finish(Exchange::Outcome::Reply);
    }
}

void Master::Finish(Exchange::Outcome outcome) {
    limit_.stop();
    busy_ = false;
    current_.outcome = outcome;
    current_.elapsedMs = Now();
    current_.check = protocol::CheckReply(current_.request, current_.received);
    qCDebug(lcMaster).nospace() << "port " << port_ << " " << SettingText(line_) << ": "
                                << current_.request.size() << " bytes sent, "
                                << current_.received.size() << " received, outcome " << int(outcome)
                                << ", verdict " << int(current_.check.verdict) << ", first byte "
                                << current_.firstByteMs << " ms, ended " << current_.elapsedMs
                                << " ms";
    const Exchange done = current_;
    emit finished(done);
}

} // namespace master
