// SPDX-License-Identifier: GPL-3.0-or-later
#include "protocol/dataunit.h"

#include "codec/codec.h"
#include "protocol/frame.h"

namespace protocol {

namespace {

// The one place a frame gets its CRC.
ByteArray Frame(ByteArray pdu) {
    AppendCRC(pdu);
    return pdu;
}

} // namespace

ByteArray ReadFrame(std::uint8_t station, std::uint16_t start, std::uint16_t count) {
    // Six bytes before the CRC: station, function, start and count, two bytes each for the last
    // two.
    ByteArray frame{station, kReadHolding};
    PutWord(frame, start);
    PutWord(frame, count);
    return Frame(std::move(frame));
}

ByteArray WriteSingleFrame(std::uint8_t station, std::uint16_t address, std::uint16_t value) {
    ByteArray frame{station, kWriteSingle};
    PutWord(frame, address);
    PutWord(frame, value);
    return Frame(std::move(frame));
}

ByteArray WriteMultipleFrame(std::uint8_t station, const DataUnit& unit) {
    // No values or too many give an empty frame, which the caller must not send. The upper limit
    // also keeps the byte count below within its single byte: 123 registers make 246.
    if (unit.values.isEmpty() || std::size_t(unit.values.size()) > kMaxWriteRegisters)
        return {};
    ByteArray frame{station, kWriteMultiple};
    PutWord(frame, unit.start);
    PutWord(frame, static_cast<std::uint16_t>(unit.values.size()));
    frame.push_back(static_cast<std::uint8_t>(unit.values.size() * kRegisterSize));
    for (const quint16 value : unit.values)
        PutWord(frame, value);
    return Frame(std::move(frame));
}

std::optional<DataUnit> ReadRegisters(const ByteArray& request, const ByteArray& reply) {
    // The sizes are tested before the bytes they cover are indexed. An exception reply carries
    // another function code, so it ends here too.
    if (request.size() != kRequestSize || request[kFunctionAt] != kReadHolding ||
        reply.size() < kReadReplyOverhead || reply[kFunctionAt] != kReadHolding)
        return std::nullopt;
    const std::size_t bytes = reply[kByteCountAt];
    // The byte count must be even and account for the whole reply, which keeps the loop below
    // inside the frame: two registers give 4, so the reply is the overhead plus 4 bytes.
    if (bytes % kRegisterSize != 0 || reply.size() != kReadReplyOverhead + bytes)
        return std::nullopt;
    DataUnit unit;
    // A read's reply carries no address, so the start comes from the request.
    unit.start = GetWord(request, kAddressAt);
    for (std::size_t at = kFirstRegister; at < kFirstRegister + bytes; at += kRegisterSize)
        unit.values.push_back(GetWord(reply, at));
    return unit;
}

std::optional<DataUnit> WrittenRegisters(const ByteArray& request) {
    if (request.size() < kRequestSize)
        return std::nullopt;
    DataUnit unit;
    unit.start = GetWord(request, kAddressAt);
    switch (request[kFunctionAt]) {
    case kWriteSingle:
        if (request.size() != kRequestSize)
            return std::nullopt;
        unit.values.push_back(GetWord(request, kValueAt));
        return unit;
    case kWriteMultiple: {
        // Station, function, address, count and byte count, then the values.
        constexpr std::size_t kValuesAt = kCountAt + kRegisterSize + 1;
        const std::size_t count = GetWord(request, kCountAt);
        // The exact length is checked before any value is read: two registers make 7 + 4 + 2 = 13
        // bytes.
        if (request.size() != kValuesAt + count * kRegisterSize + kCrcSize)
            return std::nullopt;
        for (std::size_t i = 0; i < count; ++i)
            unit.values.push_back(GetWord(request, kValuesAt + i * kRegisterSize));
        return unit;
    }
    // A read request names registers but sends no values.
    default:
        return std::nullopt;
    }
}

} // namespace protocol
