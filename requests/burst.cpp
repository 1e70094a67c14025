// SPDX-License-Identifier: GPL-3.0-or-later
#include "requests/burst.h"

#include "codec/codec.h"
#include "protocol/frame.h"
#include "protocol/replycheck.h"

#include <QCoreApplication>

namespace requests {

namespace {

// The fewest bytes of a Modbus RTU frame: station, function, CRC.
constexpr std::size_t kMinFrameBytes = 4;

class Text {
    Q_DECLARE_TR_FUNCTIONS(requests)
};

// The length a frame of the module's functions has, judged from its first
// bytes; nullopt for a function the module does not speak.
std::optional<std::size_t> FrameLength(const ByteArray& rest) {
    // The rest must reach past the byte count, so that both reads below stay inside it.
    if (rest.size() <= protocol::kByteCountAt)
        return std::nullopt;
    const std::uint8_t function = rest[protocol::kFunctionAt];
    // Tested before the switch because an exception reply carries its function code with this bit
    // set and would match none of the cases.
    if (function & protocol::kExceptionBit)
        return protocol::kExceptionReplySize;
    switch (function) {
    case protocol::kReadHolding:
        // The length follows the byte count the frame itself claims, which may be damaged or
        // exceed what arrived; FrameAt decides whether it holds.
        return protocol::kReadReplyOverhead + std::size_t(rest[protocol::kByteCountAt]);
    case protocol::kWriteSingle:
    case protocol::kWriteMultiple:
        return protocol::kWriteReplySize;
    default:
        return std::nullopt;
    }
}

// The length is compared with the size before the CRC is computed, so a claimed length beyond the
// received bytes is refused without reading them.
bool FrameAt(const ByteArray& rest, std::size_t length) {
    return length >= kMinFrameBytes && length <= rest.size() && CheckCRC(rest, length);
}

} // namespace

QString InvalidText(Invalid why) {
    switch (why) {
    case Invalid::BadCheck:
        return Text::tr("校验错误");
    case Invalid::Trailing:
        return Text::tr("多余字节");
    case Invalid::Noise:
        return Text::tr("噪声");
    case Invalid::Unexpected:
        return Text::tr("无应答帧外数据");
    case Invalid::None:
        break;
    }
    return {};
}

std::vector<Piece> SplitBurst(const ByteArray& burst, const std::optional<ByteArray>& request) {
    std::vector<Piece> pieces;
    std::size_t offset = 0;
    while (offset < burst.size()) {
        // A copy from offset on, so that the helpers can index each candidate frame from 0.
        const ByteArray rest(burst.begin() + static_cast<std::ptrdiff_t>(offset), burst.end());
        std::size_t length = 0;
        if (request) {
            const protocol::ReplyCheck check = protocol::CheckReply(*request, rest);
            if (check.HasFrame())
                length = check.length;
        }
        if (length == 0) {
            if (const std::optional<std::size_t> own = FrameLength(rest);
                own && FrameAt(rest, *own))
                length = *own;
            else if (FrameAt(rest, rest.size()))
                length = rest.size();
        }
        // No later start is tried: everything from here on becomes one invalid piece and the loop
        // ends.
        if (length == 0) {
            Invalid why = Invalid::Trailing;
            // At offset 0 the size decides first: 3 bytes are Noise with or without a request.
            // Later on it stays Trailing: a valid 8-byte frame and 2 stray bytes give a frame at 0
            // and a Trailing piece at 8.
            if (offset == 0)
                why = rest.size() < kMinFrameBytes ? Invalid::Noise
                      : request                    ? Invalid::BadCheck
                                                   : Invalid::Unexpected;
            pieces.push_back({offset, rest, why});
            break;
        }
        pieces.push_back({offset, ByteArray(rest.begin(), rest.begin() + std::ptrdiff_t(length)),
                          Invalid::None});
        // The length is above zero here, so each round moves on and the loop ends.
        offset += length;
    }
    return pieces;
}

} // namespace requests
