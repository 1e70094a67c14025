// SPDX-License-Identifier: GPL-3.0-or-later
#include "protocol/replies.h"

#include "protocol/commands.h"
#include "protocol/encoding.h"
#include "protocol/registers.h"

#include <cstdint>
#include <optional>

namespace protocol {

// Turns an accepted reply's registers into field updates, without touching the window itself.
// DecodeReply pairs registers with the request row's fields and adds a selection or a text by each
// field's type; a reset confirmation sets only a flag. SelectionAfter settles which entry a list
// shows.
ReplyEffects DecodeReply(const Command& command, const DataUnit& registers, int model,
                         bool tempHigh) {
    ReplyEffects effects;
    if (command.decoding == Decoding::ResetConfirmation) {
        effects.resetDone =
            !registers.values.isEmpty() && registers.values.front() == reg::CommResetValue;
        return effects;
    }
    if (command.decoding == Decoding::None)
        return effects;
    for (qsizetype i = 0; i < qsizetype(std::size(command.fields)); ++i) {
        const Field field = command.fields[i];
        // A field the reply holds no register for is left as it is.
        if (field == Field::None || i >= registers.values.size())
            continue;
        const std::uint16_t raw = registers.values[i];
        const ValueType type = TypeOf(field, model, tempHigh);
        if (type.kind == ValueType::Kind::List) {
            effects.selections.push_back({field, RegisterEntry(type, raw)});
            continue;
        }
        const std::int32_t number = RegisterNumber(type, raw);
        Colour colour = Colour::Keep;
        // The band's ends are inside it: 2505 is Normal, 2506 Alarm. A fault value keeps the
        // present colour, being no temperature.
        if (command.decoding == Decoding::BandedValue && tempHigh && number != type.faultValue)
            colour = (number > kBandHigh || number < kBandLow) ? Colour::Alarm : Colour::Normal;
        effects.texts.push_back({field, RegisterText(type, raw).value_or(QString()), colour});
    }
    return effects;
}

int SelectionAfter(int current, int n, int count) {
    // With three entries, 3 or -2 leaves the current selection, while -1 clears it.
    if (n == -1 || (n >= 0 && n < count))
        return n;
    return current;
}

} // namespace protocol
