// SPDX-License-Identifier: GPL-3.0-or-later
#include "protocol/replies.h"

#include "protocol/commands.h"
#include "protocol/encoding.h"
#include "protocol/registers.h"

#include <cstdint>
#include <optional>

namespace protocol {

ReplyEffects DecodeReply(const Command& command, const ByteArray& frame, int model, bool tempHigh) {
    ReplyEffects effects;
    // Only the data bytes count: a field the frame lacks bytes for is left out.
    const std::size_t dataSize = frame.size() >= kCrcSize ? frame.size() - kCrcSize : 0;
    if (command.decoding == Decoding::ResetConfirmation) {
        effects.resetDone =
            kValueAt + kRegisterSize <= dataSize && GetWord(frame, kValueAt) == reg::CommResetValue;
        return effects;
    }
    if (command.decoding == Decoding::None)
        return effects;
    for (std::size_t i = 0; i < std::size(command.fields); ++i) {
        const Field field = command.fields[i];
        const std::size_t at = kFirstRegister + i * kRegisterSize;
        if (field == Field::None || at + kRegisterSize > dataSize)
            continue;
        const std::uint16_t raw = GetWord(frame, at);
        const ValueType type = TypeOf(field, model, tempHigh);
        if (type.kind == ValueType::Kind::List) {
            effects.selections.push_back({field, RegisterEntry(type, raw)});
            continue;
        }
        const std::int32_t number = RegisterNumber(type, raw);
        Colour colour = Colour::Keep;
        if (command.decoding == Decoding::BandedValue && tempHigh && number != type.faultValue)
            colour = (number > kBandHigh || number < kBandLow) ? Colour::Alarm : Colour::Normal;
        effects.texts.push_back({field, RegisterText(type, raw).value_or(QString()), colour});
    }
    return effects;
}

ReplyEffects DecodeReply(int curCmd, const ByteArray& frame, int model, bool tempHigh) {
    const Command* command = FindReply(curCmd);
    return command ? DecodeReply(*command, frame, model, tempHigh) : ReplyEffects{};
}

int SelectionAfter(int current, int n, int count) {
    if (n == -1 || (n >= 0 && n < count))
        return n;
    return current;
}

} // namespace protocol
