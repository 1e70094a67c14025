// SPDX-License-Identifier: GPL-3.0-or-later
#include "net/modbustcp.h"

#include "codec/codec.h"

#include <QLoggingCategory>
#include <QRandomGenerator>

#include <atomic>

Q_DECLARE_LOGGING_CATEGORY(lcNet)

namespace net {

namespace {

// The MBAP header: transaction id, protocol id, the length of the unit id and
// PDU that follow, the unit id; all big-endian.
constexpr int kTransactionAt = 0;
constexpr int kProtocolAt = 2;
constexpr int kLengthAt = 4;
constexpr int kUnitAt = 6;
constexpr int kHeaderSize = 7;
constexpr std::uint16_t kModbusProtocol = 0;
// What the length counts: the unit id and a PDU of a function code at least,
// at most the 253 bytes Modbus allows a PDU.
constexpr int kMinLength = 2;
constexpr int kMaxLength = 1 + 253;
// An RTU frame: the station, then the PDU, then its CRC.
constexpr std::size_t kStationSize = 1;
constexpr std::size_t kCrcSize = 2;
constexpr std::size_t kMinRtuFrame = kStationSize + 1 + kCrcSize;

// Transaction ids run on across every connection of this program, whichever
// transport makes it, and begin anywhere: a reply numbered for an earlier
// connection (or an earlier run) matches no request on this one.
std::atomic<std::uint16_t> nextTransaction{
    static_cast<std::uint16_t>(QRandomGenerator::global()->generate())};

std::uint16_t WordAt(const QByteArray& bytes, int at) {
    return static_cast<std::uint16_t>(static_cast<std::uint8_t>(bytes[at]) << 8 |
                                      static_cast<std::uint8_t>(bytes[at + 1]));
}

void AppendWord(QByteArray& bytes, std::uint16_t word) {
    bytes.append(static_cast<char>(word >> 8));
    bytes.append(static_cast<char>(word & 0xFF));
}

} // namespace

PortStatus ModbusTcpTransport::Open() {
    const PortStatus opened = SocketTransport::Open();
    if (opened == PortStatus::Ok) {
        pending_.clear();
        answered_ = true;
    }
    return opened;
}

PortStatus ModbusTcpTransport::SetLine(const LineSetting&, bool) {
    return PortStatus::Ok;
}

bool ModbusTcpTransport::Write(const ByteArray& bytes, int timeoutMs) {
    if (bytes.size() < kMinRtuFrame || bytes.size() - kStationSize - kCrcSize > kMaxLength - 1 ||
        !CheckCRC(bytes, bytes.size()))
        return false;
    transaction_ = nextTransaction++;
    answered_ = false;
    return SocketTransport::Write(bytes, timeoutMs);
}

QByteArray ModbusTcpTransport::Encode(const ByteArray& data) const {
    const std::size_t pdu = data.size() - kStationSize - kCrcSize;
    QByteArray adu;
    adu.reserve(kHeaderSize + static_cast<qsizetype>(pdu));
    AppendWord(adu, transaction_);
    AppendWord(adu, kModbusProtocol);
    AppendWord(adu, static_cast<std::uint16_t>(kStationSize + pdu));
    adu.append(reinterpret_cast<const char*>(data.data()),
               static_cast<qsizetype>(kStationSize + pdu));
    return adu;
}

void ModbusTcpTransport::Take(const QByteArray& raw, QByteArray& data) {
    pending_.append(raw);
    while (pending_.size() >= kHeaderSize) {
        const std::uint16_t length = WordAt(pending_, kLengthAt);
        if (WordAt(pending_, kProtocolAt) != kModbusProtocol || length < kMinLength ||
            length > kMaxLength) {
            // No MBAP header, so where the next frame begins cannot be told:
            // handed on as they came, the bytes make no frame for the master,
            // which says so.
            qCDebug(lcNet) << Name() << "received" << pending_.size()
                           << "bytes that begin no Modbus TCP frame";
            data.append(pending_);
            pending_.clear();
            return;
        }
        const int frame = kUnitAt + length;
        if (pending_.size() < frame)
            return;
        const std::uint16_t transaction = WordAt(pending_, kTransactionAt);
        if (transaction == transaction_ && !answered_) {
            answered_ = true;
            ByteArray rtu(pending_.begin() + kUnitAt, pending_.begin() + frame);
            AppendCRC(rtu);
            data.append(reinterpret_cast<const char*>(rtu.data()),
                        static_cast<qsizetype>(rtu.size()));
        } else {
            discarded_ += static_cast<std::size_t>(frame);
            qCDebug(lcNet) << Name() << "threw away a reply to transaction" << transaction << "with"
                           << transaction_ << (answered_ ? "answered" : "out");
        }
        pending_.remove(0, frame);
    }
}

void ModbusTcpTransport::LeaveDue(std::optional<double>) {}

std::optional<double> ModbusTcpTransport::TakeDue() {
    return std::nullopt;
}

std::size_t ModbusTcpTransport::TakeDiscarded() {
    const std::size_t taken = discarded_;
    discarded_ = 0;
    return taken;
}

} // namespace net
