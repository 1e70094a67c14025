// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Decoding a reply frame without the request it answered, as the tests,
// fuzzers and benchmarks hold the decoders against frames. The product reads
// the registers an accepted reply's check yields, never a frame's offsets.

#include "codec/codec.h"
#include "protocol/commands.h"
#include "protocol/frame.h"
#include "protocol/parameters.h"
#include "protocol/replies.h"

#include <vector>

namespace protocol {

// The registers a frame's data bytes (those before the CRC) hold as command's
// reply would carry them, whatever its check.
inline DataUnit FrameRegisters(const Command& command, const ByteArray& frame) {
    const std::size_t dataSize = frame.size() >= kCrcSize ? frame.size() - kCrcSize : 0;
    DataUnit unit;
    if (command.decoding == Decoding::ResetConfirmation) {
        if (kValueAt + kRegisterSize <= dataSize)
            unit.values.push_back(GetWord(frame, kValueAt));
        return unit;
    }
    for (std::size_t at = kFirstRegister; at + kRegisterSize <= dataSize; at += kRegisterSize)
        unit.values.push_back(GetWord(frame, at));
    return unit;
}

// The row whose reply code is curCmd; none for 0, the code of writes.
inline const Command* FindReply(int curCmd) {
    if (curCmd == 0)
        return nullptr;
    for (const Command& command : CommandTable()) {
        if (command.curCmd == curCmd)
            return &command;
    }
    return nullptr;
}

// A field the frame lacks bytes for is left out.
inline ReplyEffects DecodeReply(const Command& command, const ByteArray& frame, int model,
                                bool tempHigh) {
    return DecodeReply(command, FrameRegisters(command, frame), model, tempHigh);
}

// For the row awaiting reply code curCmd; nothing for 0 and unknown codes.
inline ReplyEffects DecodeReply(int curCmd, const ByteArray& frame, int model, bool tempHigh) {
    const Command* command = FindReply(curCmd);
    return command ? DecodeReply(*command, frame, model, tempHigh) : ReplyEffects{};
}

inline std::vector<ParameterValue> DecodeParameters(const Command& row, const ByteArray& frame,
                                                    int model, bool fine) {
    return DecodeParameters(row, FrameRegisters(row, frame), model, fine);
}

} // namespace protocol
