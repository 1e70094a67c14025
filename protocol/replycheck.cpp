// SPDX-License-Identifier: GPL-3.0-or-later
#include "protocol/replycheck.h"

#include "codec/codec.h"
#include "protocol/dataunit.h"

namespace protocol {

namespace {

// Station and function: the least a frame holds besides its CRC.
constexpr std::size_t kHeaderSize = 2;

// What a request lets its reply be.
struct Shape {
    std::uint8_t station = 0;
    std::uint8_t function = 0;
    std::uint16_t address = 0;
    std::uint16_t count = 0; // registers of a read or a 10 write; the value of a 06 write
    std::size_t replySize = 0;
};

std::optional<Shape> ShapeOf(const ByteArray& request) {
    if (request.size() < kRequestSize || !CheckCRC(request, request.size()))
        return std::nullopt;
    Shape shape;
    shape.station = request[kStationAt];
    shape.function = request[kFunctionAt];
    shape.address = GetWord(request, kAddressAt);
    shape.count = GetWord(request, kCountAt);
    switch (shape.function) {
    case kReadHolding:
        if (request.size() != kRequestSize || shape.count == 0 || shape.count > kMaxReadRegisters)
            return std::nullopt;
        shape.replySize = kReadReplyOverhead + kRegisterSize * shape.count;
        return shape;
    case kWriteSingle:
        if (request.size() != kRequestSize)
            return std::nullopt;
        shape.replySize = kWriteReplySize;
        return shape;
    case kWriteMultiple: {
        // Station, function, address, count, byte count, the data, CRC.
        constexpr std::size_t kDataByteCountAt = 6;
        const std::size_t data = request[kDataByteCountAt];
        if (shape.count == 0 || data != kRegisterSize * shape.count ||
            request.size() != kDataByteCountAt + 1 + data + kCrcSize)
            return std::nullopt;
        shape.replySize = kWriteReplySize;
        return shape;
    }
    default:
        return std::nullopt;
    }
}

ReplyNeed Need(const Shape& shape, const ByteArray& received) {
    ReplyNeed need;
    if (received.size() < kHeaderSize) {
        // The shortest reply of all is an exception.
        need.status = ReplyNeed::NeedMore;
        need.length = kExceptionReplySize;
        return need;
    }
    const std::uint8_t function = received[kFunctionAt];
    if (function == (shape.function | kExceptionBit)) {
        need.length = kExceptionReplySize;
    } else if (function != shape.function) {
        return need; // NotAReply: no length is known for another function
    } else if (shape.function == kReadHolding) {
        if (received.size() <= kByteCountAt) {
            need.status = ReplyNeed::NeedMore;
            need.length = kReadReplyOverhead + kRegisterSize; // one register at least
            return need;
        }
        // The frame is as long as its own count says, so that a count other
        // than the one asked for is still framed, then reported as such.
        const std::size_t count = received[kByteCountAt];
        if (count == 0 || count % kRegisterSize != 0 || count > kRegisterSize * kMaxReadRegisters)
            return need;
        need.length = kReadReplyOverhead + count;
    } else {
        need.length = kWriteReplySize;
    }
    need.status = received.size() >= need.length ? ReplyNeed::Complete : ReplyNeed::NeedMore;
    return need;
}

ReplyCheck Differ(ReplyCheck check, Differs what, std::uint32_t expected, std::uint32_t got) {
    check.verdict = Verdict::Mismatch;
    check.differs = what;
    check.expected = expected;
    check.got = got;
    return check;
}

// Judges the first length bytes of received, a frame whose CRC is good.
ReplyCheck Judge(const Shape& shape, const ByteArray& request, const ByteArray& received,
                 std::size_t length, std::optional<std::uint8_t> alsoStation, ReplyCheck check) {
    check.length = length;
    if (length < kHeaderSize + kCrcSize)
        return Differ(check, Differs::Length, shape.replySize, length);

    const std::uint8_t station = received[kStationAt];
    if (station != shape.station && (!alsoStation || station != *alsoStation)) {
        if (alsoStation && *alsoStation != shape.station)
            check.alsoExpected = alsoStation;
        return Differ(check, Differs::Station, shape.station, station);
    }

    const std::uint8_t function = received[kFunctionAt];
    if (function == (shape.function | kExceptionBit)) {
        // Bytes between the code and the CRC say nothing more: still the
        // slave's refusal, never data.
        if (length < kExceptionReplySize)
            return Differ(check, Differs::Length, kExceptionReplySize, length);
        check.verdict = Verdict::Exception;
        check.exceptionCode = received[kExceptionCodeAt];
        return check;
    }
    if (function != shape.function)
        return Differ(check, Differs::Function, shape.function, function);

    if (shape.function == kReadHolding) {
        if (length <= kByteCountAt + kCrcSize)
            return Differ(check, Differs::Length, shape.replySize, length);
        const std::uint32_t count = received[kByteCountAt];
        const std::uint32_t asked = kRegisterSize * shape.count;
        if (count != asked)
            return Differ(check, Differs::ByteCount, asked, count);
        if (length != shape.replySize)
            return Differ(check, Differs::Length, shape.replySize, length);
    } else {
        if (length != kWriteReplySize)
            return Differ(check, Differs::Length, kWriteReplySize, length);
        const std::uint16_t address = GetWord(received, kAddressAt);
        if (address != shape.address)
            return Differ(check, Differs::Address, shape.address, address);
        const std::uint16_t second = GetWord(received, kCountAt);
        if (second != shape.count)
            return Differ(check, shape.function == kWriteSingle ? Differs::Value : Differs::Count,
                          shape.count, second);
    }
    check.verdict = Verdict::Accepted;
    // The registers the reply carries (a read), or those it confirms written.
    const ByteArray frame(received.begin(), received.begin() + static_cast<long>(length));
    check.registers =
        shape.function == kReadHolding ? ReadRegisters(request, frame) : WrittenRegisters(request);
    return check;
}

} // namespace

std::optional<std::size_t> ExpectedReplySize(const ByteArray& request) {
    if (const auto shape = ShapeOf(request))
        return shape->replySize;
    return std::nullopt;
}

ReplyNeed NeededReplyLength(const ByteArray& request, const ByteArray& received) {
    if (const auto shape = ShapeOf(request))
        return Need(*shape, received);
    return {};
}

ReplyCheck CheckReply(const ByteArray& request, const ByteArray& received,
                      std::optional<std::uint8_t> alsoStation) {
    ReplyCheck check;
    check.received = received.size();
    const auto shape = ShapeOf(request);
    if (!shape) {
        check.verdict = Verdict::UnknownRequest;
        return check;
    }
    check.function = shape->function;

    const ReplyNeed need = Need(*shape, received);
    if (need.status == ReplyNeed::Complete && CheckCRC(received, need.length))
        return Judge(*shape, request, received, need.length, alsoStation, check);
    // A frame of another function, or one longer or shorter than its count says.
    if (CheckCRC(received, received.size()))
        return Judge(*shape, request, received, received.size(), alsoStation, check);

    if (need.status == ReplyNeed::NeedMore) {
        check.verdict = Verdict::Incomplete;
        check.length = need.length;
    } else {
        check.verdict = Verdict::BadCheck;
    }
    return check;
}

std::optional<std::uint16_t> ReadRegister(const ReplyCheck& check, std::size_t index) {
    if (check.function != kReadHolding || !check.registers ||
        index >= std::size_t(check.registers->values.size()))
        return std::nullopt;
    return check.registers->values[qsizetype(index)];
}

} // namespace protocol
