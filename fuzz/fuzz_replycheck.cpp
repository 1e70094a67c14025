// SPDX-License-Identifier: GPL-3.0-or-later
// The reply check against a request, as the window, a module finder and the
// command-line program use it. Input: the request (low four bits of the first
// byte pick one of the tool's requests; 15 takes the next byte as a length and
// that many bytes as the request), flags (bit 0: a second station may answer,
// the next byte; bit 1: append the CRC of the received bytes), then the bytes
// received.
//
// Checks that what the check calls a frame passes its CRC and lies within
// the bytes, that an accepted reply is exactly the one the request defines,
// that stray bytes after a frame never change the verdict on it, and that
// the framing length agrees with the verdict.

#include "codec/codec.h"
#include "fuzz/check.h"
#include "protocol/replycheck.h"
#include "protocol/replytext.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace {

using namespace protocol;

ByteArray WithCrc(ByteArray bytes) {
    AppendCRC(bytes);
    return bytes;
}

// Requests of the window's buttons, without their CRC.
const std::array<ByteArray, 8> kRequests = {{
    {0x01, 0x03, 0x00, 0x21, 0x00, 0x01},
    {0x01, 0x03, 0x02, 0xA8, 0x00, 0x02},
    {0x00, 0x03, 0x02, 0x58, 0x00, 0x02},
    {0x01, 0x06, 0x00, 0x1F, 0x00, 0x05},
    {0x05, 0x06, 0x01, 0x09, 0x12, 0x34},
    {0x01, 0x10, 0x01, 0xF4, 0x00, 0x02, 0x04, 0xFF, 0xF6, 0x00, 0x0A},
    {0x01, 0x03, 0x00, 0x00, 0x00, 0x7D},
    {0xFF, 0x06, 0x00, 0x25, 0x55, 0xAA},
}};
constexpr std::uint8_t kRawRequest = 0x0F;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2)
        return 0;
    std::size_t at = 0;
    ByteArray request;
    const std::uint8_t pick = data[at++] & 0x0F;
    if (pick == kRawRequest) {
        const std::size_t length = data[at++];
        if (size < at + length + 1)
            return 0;
        request.assign(data + at, data + at + length);
        at += length;
    } else {
        request = WithCrc(kRequests[pick % kRequests.size()]);
    }
    if (at >= size)
        return 0;
    const std::uint8_t flags = data[at++];
    std::optional<std::uint8_t> also;
    if (flags & 1) {
        if (at >= size)
            return 0;
        also = data[at++];
    }
    ByteArray received(data + at, data + size);
    if (flags & 2)
        received = WithCrc(received);

    const ReplyCheck check = CheckReply(request, received, also);
    const ReplyNeed need = NeededReplyLength(request, received);
    const std::optional<std::size_t> expected = ExpectedReplySize(request);

    FUZZ_CHECK(check.received == received.size());
    FUZZ_CHECK(!ReplyText(check).isEmpty());
    FUZZ_CHECK((check.verdict == Verdict::UnknownRequest) == !expected);
    if (!expected) {
        FUZZ_CHECK(need.status == ReplyNeed::NotAReply);
        return 0;
    }
    FUZZ_CHECK(check.function == request[kFunctionAt]);
    if (need.status == ReplyNeed::Complete)
        FUZZ_CHECK(need.length <= received.size());
    if (need.status == ReplyNeed::NeedMore)
        FUZZ_CHECK(need.length > received.size());

    if (check.HasFrame()) {
        FUZZ_CHECK(check.length <= received.size());
        FUZZ_CHECK(CheckCRC(received, check.length));
        FUZZ_CHECK(check.Trailing() == received.size() - check.length);
    } else {
        FUZZ_CHECK(check.Trailing() == 0);
    }

    switch (check.verdict) {
    case Verdict::Accepted: {
        const std::uint8_t station = received[kStationAt];
        FUZZ_CHECK(station == request[kStationAt] || (also && station == *also));
        FUZZ_CHECK(received[kFunctionAt] == request[kFunctionAt]);
        FUZZ_CHECK(check.length == *expected);
        FUZZ_CHECK(need.status == ReplyNeed::Complete && need.length == check.length);
        if (request[kFunctionAt] == kReadHolding) {
            FUZZ_CHECK(received[kByteCountAt] == 2 * request[kCountAt + 1] &&
                       request[kCountAt] == 0);
        } else {
            // Both writes echo the request's first six bytes but for the station.
            for (std::size_t i = kFunctionAt; i < kWriteReplySize - kCrcSize; ++i)
                FUZZ_CHECK(received[i] == request[i]);
        }
        break;
    }
    case Verdict::Exception:
        FUZZ_CHECK(received[kFunctionAt] == (request[kFunctionAt] | kExceptionBit));
        FUZZ_CHECK(check.length >= kExceptionReplySize);
        FUZZ_CHECK(check.exceptionCode == received[kExceptionCodeAt]);
        break;
    case Verdict::Mismatch:
        FUZZ_CHECK(check.differs != Differs::None);
        break;
    case Verdict::Incomplete:
        FUZZ_CHECK(need.status == ReplyNeed::NeedMore && check.length == need.length);
        break;
    case Verdict::BadCheck:
        FUZZ_CHECK(!CheckCRC(received, received.size()));
        break;
    case Verdict::UnknownRequest:
        break;
    }

    // A frame found by its length is judged by its own bytes: stray bytes
    // after it change nothing, and it is judged the same alone.
    if (check.HasFrame() && need.status == ReplyNeed::Complete && check.length == need.length) {
        ByteArray more = received;
        more.push_back(0x00);
        more.push_back(received[0]);
        const ReplyCheck again = CheckReply(request, more, also);
        FUZZ_CHECK(again.verdict == check.verdict && again.length == check.length &&
                   again.differs == check.differs && again.Trailing() == check.Trailing() + 2);
        const ByteArray alone(received.begin(),
                              received.begin() + static_cast<std::ptrdiff_t>(check.length));
        const ReplyCheck single = CheckReply(request, alone, also);
        FUZZ_CHECK(single.verdict == check.verdict && single.Trailing() == 0);
    }
    return 0;
}
