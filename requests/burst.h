// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "codec/bytes.h"

#include <QString>

#include <cstddef>
#include <optional>
#include <vector>

// What one received burst holds: the frames that pass their check, one after
// the other from its first byte, and the bytes that make no frame, each with
// the reason a technician reads it by.
namespace requests {

// Why received bytes are not a valid frame.
enum class Invalid {
    None,
    BadCheck,   // where a reply was awaited, bytes that fail the frame check
    Trailing,   // bytes after a valid frame that make no frame themselves
    Noise,      // too few bytes to be any frame
    Unexpected, // bytes that make no frame while no reply is awaited
};

struct Piece {
    std::size_t offset = 0;
    ByteArray bytes;
    Invalid invalid = Invalid::None; // None: a frame with a good CRC
    bool IsFrame() const { return invalid == Invalid::None; }
};

// The reason as a technician reads it: 校验错误, 多余字节, 噪声, 无应答帧外数据.
QString InvalidText(Invalid why);

// Cuts burst into frames and invalid bytes. A frame is first looked for as the
// reply to request (the frame awaiting one, if any) would be framed, then by the
// length its own function and byte count call for, then as the whole rest, so
// that bytes which only together pass the check still count as one frame.
// What follows the last frame found is one invalid piece.
std::vector<Piece> SplitBurst(const ByteArray& burst, const std::optional<ByteArray>& request);

} // namespace requests
