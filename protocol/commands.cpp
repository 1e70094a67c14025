// SPDX-License-Identifier: GPL-3.0-or-later
#include "protocol/commands.h"
#include "protocol/tr.h"

#include "codec/codec.h"
#include "protocol/dataunit.h"
#include "protocol/encoding.h"
#include "protocol/frame.h"
#include "protocol/registers.h"

#include <array>
#include <cstdint>

namespace protocol {

namespace {

constexpr auto Sp = Blank::Space;
constexpr auto Em = Blank::Empty;
constexpr auto Sel = Blank::Selection;
constexpr auto NoReply = Decoding::None;
constexpr auto Val = Decoding::Value;
constexpr auto Band = Decoding::BandedValue;
constexpr auto R = kReadHolding;
constexpr auto W1 = kWriteSingle;
constexpr auto W2 = kWriteMultiple;
constexpr auto None = Field::None;
using F = Field;

// One request a row reads best as a table. A row addresses the register of its
// first field for the model and resolution (the field table says where it is);
// a read of two registers takes CH2's after CH1's.
// clang-format off
constexpr std::array kCommands{
    // Reads, function 03.
    Command{Op::ReadCh1, Kind::Read, 2, R, 1, {F::CH1, None}, Val, Sp, 0, 0},
    Command{Op::ReadCh2, Kind::Read, 3, R, 1, {F::CH2, None}, Val, Sp, 0, 0},
    Command{Op::ReadChannels, Kind::Read, 6, R, 2, {F::CH1, F::CH2}, Band, Sp, 0, 0},
    Command{Op::ReadId, Kind::Read, 7, R, 1, {F::HardwareId, None}, Val, Em, 0, 0},
    Command{Op::ReadModuleTemperature, Kind::Read, 8, R, 1, {F::ModuleTemperature, None}, Val, Em, 0, 0},
    Command{Op::ReadStation, Kind::Read, 9, R, 1, {F::NewStation, None}, Val, Sp, 0, 0},
    Command{Op::ReadSpeed, Kind::Read, 10, R, 1, {F::Speed, None}, Val, Sel, 0, 0},
    Command{Op::ReadSensorType, Kind::Read, 11, R, 1, {F::SensorType, None}, Val, Sel, 0, 0},
    Command{Op::ReadUpdateSpeed, Kind::Read, 12, R, 1, {F::UpdateSpeed, None}, Val, Sp, 0, 0},
    Command{Op::ReadB1, Kind::Read, 20, R, 1, {F::B1, None}, Val, Em, 0, 0},
    Command{Op::ReadB2, Kind::Read, 21, R, 1, {F::B2, None}, Val, Em, 0, 0},
    Command{Op::ReadOffset1, Kind::Read, 31, R, 1, {F::Offset1, None}, Val, Sp, 0, 0},
    Command{Op::ReadOffset2, Kind::Read, 32, R, 1, {F::Offset2, None}, Val, Sp, 0, 0},
    Command{Op::ReadStopBits, Kind::Read, 40, R, 1, {F::StopBits, None}, Val, Sel, 0, 0},
    Command{Op::ReadParity, Kind::Read, 41, R, 1, {F::Parity, None}, Val, Sel, 0, 0},
    Command{Op::ReadResistance1, Kind::Read, 50, R, 1, {F::Resistance1, None}, Val, Em, 0, 0},
    Command{Op::ReadResistance2, Kind::Read, 51, R, 1, {F::Resistance2, None}, Val, Em, 0, 0},
    Command{Op::ReadResistances, Kind::Read, 58, R, 2, {F::Resistance1, F::Resistance2}, Val, Em, 0, 0},
    // The two read-all buttons of B values and offsets always address station 00.
    Command{Op::ReadBValues, Kind::ReadStation0, 28, R, 2, {F::B1, F::B2}, Val, Em, 0, 0},
    Command{Op::ReadOffsets, Kind::ReadStation0, 39, R, 2, {F::Offset1, F::Offset2}, Val, Sp, 0, 0},
    // Writes of a list's selected entry, function 06.
    Command{Op::WriteSpeed, Kind::WriteList, 0, W1, 1, {F::Speed, None}, NoReply, Sp, 0, 0},
    Command{Op::WriteStopBits, Kind::WriteList, 0, W1, 1, {F::StopBits, None}, NoReply, Sp, 0, 0},
    Command{Op::WriteParity, Kind::WriteList, 0, W1, 1, {F::Parity, None}, NoReply, Sp, 0, 0},
    Command{Op::WriteSensorType, Kind::WriteList, 0, W1, 1, {F::SensorType, None}, NoReply, Sp, 0, 0},
    // Writes of a typed value, function 06.
    Command{Op::WriteStation, Kind::WriteValue, 0, W1, 1, {F::NewStation, None}, NoReply, Sp, 0, 0},
    Command{Op::WriteUpdateSpeed, Kind::WriteValue, 0, W1, 1, {F::UpdateSpeed, None}, NoReply, Sp, 0, 0},
    Command{Op::WriteOffset1, Kind::WriteValue, 0, W1, 1, {F::Offset1, None}, NoReply, Sp, 0, 0},
    Command{Op::WriteOffset2, Kind::WriteValue, 0, W1, 1, {F::Offset2, None}, NoReply, Sp, 0, 0},
    Command{Op::WriteB1, Kind::WriteValue, 0, W1, 1, {F::B1, None}, NoReply, Sp, 0, 0},
    Command{Op::WriteB2, Kind::WriteValue, 0, W1, 1, {F::B2, None}, NoReply, Sp, 0, 0},
    // Set-all writes, function 10: two registers, four data bytes.
    Command{Op::WriteOffsets, Kind::WriteBoth, 0, W2, 2, {F::Offset1, F::Offset2}, NoReply, Sp, 0, 0},
    Command{Op::WriteBValues, Kind::WriteBoth, 0, W2, 2, {F::B1, F::B2}, NoReply, Sp, 0, 0},
    // Module commands, function 06 of a fixed value to a register no field holds.
    Command{Op::Restart, Kind::Fixed, 0, W1, 1, {None, None}, NoReply, Sp, reg::Restart, reg::RestartValue},
    Command{Op::CommReset, Kind::Fixed, 4, W1, 1, {None, None}, Decoding::ResetConfirmation, Sp, reg::CommReset, reg::CommResetValue},
};
// clang-format on

// A row stands at the index of its op, so that every op has its row.
constexpr bool RowsInOpOrder() {
    for (std::size_t i = 0; i < kCommands.size(); ++i) {
        if (static_cast<std::size_t>(kCommands[i].op) != i)
            return false;
    }
    return kCommands.size() == static_cast<std::size_t>(Op::CommReset) + 1;
}
static_assert(RowsInOpOrder());

Request Refuse(Field field, const QString& typed, const Encoded& encoded) {
    constexpr int kShownChars = 24; // enough to recognise a typo, short enough for a box
    QString shown = typed.trimmed();
    if (shown.size() > kShownChars) {
        // Never cut a character written as a surrogate pair in two.
        const int cut = shown.at(kShownChars - 1).isHighSurrogate() ? kShownChars - 1 : kShownChars;
        shown = shown.left(cut) + QStringLiteral("…");
    }
    Request request;
    request.outcome = Request::BadValue;
    request.field = field;
    request.offStep = encoded.offStep;
    request.message = Text::tr("%1 的值“%2”无法发送。\r\n请输入 %3。")
                          .arg(FieldLabel(field), shown, encoded.takes);
    return request;
}

// A typed field as a register value, or the refusal that names it.
std::optional<std::uint16_t> Encode(Field field, const Inputs& inputs, Request& refusal) {
    const QString typed = inputs.text(field);
    const ValueType type = TypeOf(field, inputs.model, inputs.tempHigh);
    // The station talked to is the window's own choice, never a script's narrowing.
    const Exactness exactness = field == Field::Station ? Exactness::Round : inputs.exactness;
    const Encoded encoded = EncodeNumber(type, typed, exactness);
    if (!encoded.raw)
        refusal = Refuse(field, typed, encoded);
    return encoded.raw;
}

} // namespace

std::span<const Command> CommandTable() {
    return kCommands;
}

const Command& FindRow(Op op) {
    return kCommands[static_cast<std::size_t>(op)];
}

std::uint16_t RowAddress(const Command& command, int model, bool tempHigh) {
    if (command.kind == Kind::Fixed)
        return command.address;
    return FieldRegister(command.fields[0], model, tempHigh).value_or(0);
}

Request ComposeRequest(const Command& command, const Inputs& inputs) {
    Request request;
    const std::uint16_t address = RowAddress(command, inputs.model, inputs.tempHigh);
    const auto done = [&](ByteArray frame) {
        request.frame = std::move(frame);
        request.curCmd = command.curCmd;
        return request;
    };

    if (command.kind == Kind::ReadStation0)
        return done(ReadFrame(0, address, command.count));

    int selected = -1;
    if (command.kind == Kind::WriteList) {
        selected = inputs.selection(command.fields[0]);
        if (selected < 0) {
            request.outcome = Request::NoSelection;
            request.message = Text::tr("请先选择\r\n");
            return request;
        }
        selected += TypeOf(command.fields[0], inputs.model).base;
    }

    Request refusal;
    const std::optional<std::uint16_t> encoded = Encode(Field::Station, inputs, refusal);
    if (!encoded)
        return refusal;
    // The station field's type keeps it to one address byte.
    const auto station = static_cast<std::uint8_t>(*encoded);
    switch (command.kind) {
    case Kind::Read:
    case Kind::ReadStation0:
        return done(ReadFrame(station, address, command.count));
    case Kind::Fixed:
        return done(WriteSingleFrame(station, address, command.value));
    case Kind::WriteList:
        return done(WriteSingleFrame(station, address, static_cast<std::uint16_t>(selected)));
    case Kind::WriteValue:
    case Kind::WriteBoth: {
        DataUnit unit{address, {}};
        for (int i = 0; i < command.count; ++i) {
            const std::optional<std::uint16_t> value = Encode(command.fields[i], inputs, refusal);
            if (!value)
                return refusal;
            unit.values.push_back(*value);
        }
        return done(command.kind == Kind::WriteBoth
                        ? WriteMultipleFrame(station, unit)
                        : WriteSingleFrame(station, address, unit.values.front()));
    }
    }
    return request;
}

} // namespace protocol
