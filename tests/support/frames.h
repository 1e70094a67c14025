// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "codec/bytes.h"
#include "codec/codec.h"

// The frame with its CRC appended, low byte first: what a module puts on the line.
inline ByteArray WithCrc(ByteArray frame) {
    AppendCRC(frame);
    return frame;
}
