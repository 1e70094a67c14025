#include "protocol/commands.h"
#include "protocol/tr.h"

#include "protocol/encoding.h"

#include <array>
#include <cstdint>

namespace protocol {

namespace {

// The texts address the registers named in protocol/registers.h: the CH1
// register of a pair, then CH2's where a read takes both.
constexpr auto A = Condition::Always;
constexpr auto TH = Condition::TempHigh;
constexpr auto NDH = Condition::ModelNDH;
constexpr auto Sp = Blank::Space;
constexpr auto Em = Blank::Empty;
constexpr auto Sel = Blank::Selection;
constexpr auto None = Encoding::None;
constexpr auto NoReply = Decoding::None;
constexpr auto Temp = Decoding::Temperature;
constexpr auto Band = Decoding::BandedTemperature;
constexpr auto Module = Decoding::ModuleTemperature;
constexpr auto Ofs = Decoding::Offset;
constexpr auto Num = Decoding::Unsigned;
constexpr auto List = Decoding::Selection;
constexpr auto Type = Decoding::SensorType;

// One button a row reads best as a table.
// clang-format off
constexpr std::array kCommands{
    // Reads, function 03.
    Command{"Command8", Kind::Read, 2, TH, " 03 02 a8 00 01", " 03 00 28 00 01", {"CH1", nullptr}, Temp, Sp, None},
    Command{"Command9", Kind::Read, 3, TH, " 03 02 a9 00 01", " 03 00 29 00 01", {"CH2", nullptr}, Temp, Sp, None},
    Command{"Command12", Kind::Read, 6, TH, " 03 02 a8 00 02", " 03 00 28 00 02", {"CH1", "CH2"}, Band, Sp, None},
    Command{"Command58", Kind::Read, 7, A, " 03 00 21 00 01", nullptr, {"random_ID", nullptr}, Num, Em, None},
    Command{"Command25", Kind::Read, 8, A, " 03 00 20 00 01", nullptr, {"NtcTemp", nullptr}, Module, Em, None},
    Command{"Command20", Kind::Read, 9, A, " 03 00 1E 00 01", nullptr, {"fhGPRSaddr", nullptr}, Num, Sp, None},
    Command{"Command7", Kind::Read, 10, A, " 03 00 1F 00 01", nullptr, {"bt", nullptr}, List, Sel, None},
    Command{"Command10", Kind::Read, 11, A, " 03 00 dc 00 01", nullptr, {"sensor_TYPE", nullptr}, Type, Sel, None},
    Command{"Command15", Kind::Read, 12, A, " 03 01 11 00 01", nullptr, {"Update_speed", nullptr}, Num, Sp, None},
    Command{"Command27", Kind::Read, 20, A, " 03 02 58 00 01", nullptr, {"Array_type_CH1", nullptr}, Num, Em, None},
    Command{"Command40", Kind::Read, 21, A, " 03 02 59 00 01", nullptr, {"Array_type_CH2", nullptr}, Num, Em, None},
    Command{"Command2", Kind::Read, 31, NDH, " 03 01 F4 00 01", " 03 02 F8 00 01", {"just1", nullptr}, Ofs, Sp, None},
    Command{"Command14", Kind::Read, 32, NDH, " 03 01 F5 00 01", " 03 02 F9 00 01", {"just2", nullptr}, Ofs, Sp, None},
    Command{"Command65", Kind::Read, 40, A, " 03 00 22 00 01", nullptr, {"usart_stop", nullptr}, List, Sel, None},
    Command{"Command57", Kind::Read, 41, A, " 03 00 23 00 01", nullptr, {"usart_PS", nullptr}, List, Sel, None},
    Command{"Command70", Kind::Read, 50, A, " 03 06 68 00 01", nullptr, {"RES0", nullptr}, Num, Em, None},
    Command{"Command69", Kind::Read, 51, A, " 03 06 69 00 01", nullptr, {"RES1", nullptr}, Num, Em, None},
    Command{"Command66", Kind::Read, 58, A, " 03 06 68 00 02", nullptr, {"RES0", "RES1"}, Num, Em, None},
    // The two read-all buttons of B values and offsets always address station 00.
    Command{"Command54", Kind::ReadStation0, 28, A, "00 03 02 58 00 02", nullptr, {"Array_type_CH1", "Array_type_CH2"}, Num, Em, None},
    Command{"Command22", Kind::ReadStation0, 39, NDH, "00 03 01 F4 00 02", "00 03 02 F8 00 02", {"just1", "just2"}, Ofs, Sp, None},
    // Writes of a list's selected index, function 06.
    Command{"Command6", Kind::WriteList, 0, A, " 06 00 1F 00 ", nullptr, {"bt", nullptr}, NoReply, Sp, None},
    Command{"Command64", Kind::WriteList, 0, A, " 06 00 22 00 ", nullptr, {"usart_stop", nullptr}, NoReply, Sp, None},
    Command{"Command60", Kind::WriteList, 0, A, " 06 00 23 00 ", nullptr, {"usart_PS", nullptr}, NoReply, Sp, None},
    Command{"Command11", Kind::WriteList, 0, A, " 06 00 dc 00 ", nullptr, {"sensor_TYPE", nullptr}, NoReply, Sp, None},
    // Writes of a typed value, function 06.
    Command{"Command21", Kind::WriteValue, 0, A, " 06 00 1E ", nullptr, {"fhGPRSaddr", nullptr}, NoReply, Sp, Encoding::U16},
    Command{"Command16", Kind::WriteValue, 0, A, " 06 01 11 ", nullptr, {"Update_speed", nullptr}, NoReply, Sp, Encoding::U16},
    Command{"Command3", Kind::WriteValue, 0, NDH, " 06 01 F4 ", " 06 02 F8 ", {"just1", nullptr}, NoReply, Sp, Encoding::Offset},
    Command{"Command13", Kind::WriteValue, 0, NDH, " 06 01 F5 ", " 06 02 F9 ", {"just2", nullptr}, NoReply, Sp, Encoding::Offset},
    Command{"Command26", Kind::WriteValue, 0, A, " 06 02 58 ", nullptr, {"Array_type_CH1", nullptr}, NoReply, Sp, Encoding::S16},
    Command{"Command41", Kind::WriteValue, 0, A, " 06 02 59 ", nullptr, {"Array_type_CH2", nullptr}, NoReply, Sp, Encoding::S16},
    // Set-all writes, function 10: two registers, four data bytes.
    Command{"Command19", Kind::WriteBoth, 0, NDH, " 10 01 F4 00 02 04 ", " 10 02 F8 00 02 04 ", {"just1", "just2"}, NoReply, Sp, Encoding::Offset},
    Command{"Command55", Kind::WriteBoth, 0, A, " 10 02 58 00 02 04 ", nullptr, {"Array_type_CH1", "Array_type_CH2"}, NoReply, Sp, Encoding::S16},
    // Module commands, function 06 with a fixed value.
    Command{"Command59", Kind::Fixed, 0, A, " 06 00 25 55 AA", nullptr, {nullptr, nullptr}, NoReply, Sp, None},
    Command{"Command61", Kind::Fixed, 4, A, " 06 01 09 12 34", nullptr, {nullptr, nullptr}, Decoding::ResetConfirmation, Sp, None},
};
// clang-format on

bool ConditionHolds(Condition condition, const Inputs& inputs) {
    switch (condition) {
    case Condition::Always:
        return true;
    case Condition::TempHigh:
        return inputs.tempHigh;
    case Condition::ModelNDH:
        return inputs.model < ModelP;
    }
    return true;
}

// Offsets are sent in hundredths of a degree for N, D and H, in tenths for P and K.
int OffsetScale(int model) {
    return model < ModelP ? 100 : 10;
}

struct Range {
    std::int64_t low;
    std::int64_t high;
};

Range RangeOf(Encoding encoding) {
    switch (encoding) {
    case Encoding::Station:
        return {0, 255}; // one address byte on the wire; never just its low byte
    case Encoding::U16:
        return {0, 0xFFFF};
    default:
        return {-32768, 32767};
    }
}

QString RangeText(Encoding encoding, int model) {
    if (encoding == Encoding::Offset) {
        const double scale = OffsetScale(model);
        return Text::tr("%1 到 %2 之间的数")
            .arg(NumberText(static_cast<float>(-32768 / scale)),
                 NumberText(static_cast<float>(32767 / scale)));
    }
    const Range range = RangeOf(encoding);
    return Text::tr("%1 到 %2 之间的整数").arg(range.low).arg(range.high);
}

Request Refuse(const char* field, const QString& typed, const QString& range) {
    constexpr int kShownChars = 24; // enough to recognise a typo, short enough for a box
    QString shown = typed.trimmed();
    if (shown.size() > kShownChars) {
        // Never cut a character written as a surrogate pair in two.
        const int cut = shown.at(kShownChars - 1).isHighSurrogate() ? kShownChars - 1 : kShownChars;
        shown = shown.left(cut) + QStringLiteral("…");
    }
    Request request;
    request.outcome = Request::BadValue;
    request.field = QString::fromLatin1(field);
    request.message =
        Text::tr("%1 的值“%2”无法发送。\r\n请输入 %3。").arg(FieldLabel(field), shown, range);
    return request;
}

// A typed field as a whole register value, or the refusal that names it.
std::optional<std::int64_t> Encode(const char* field, Encoding encoding, const Inputs& inputs,
                                   Request& refusal) {
    const QString typed = inputs.text(field);
    const std::optional<double> number = ParseNumber(typed);
    const double scaled =
        number ? *number * (encoding == Encoding::Offset ? OffsetScale(inputs.model) : 1) : 0;
    const std::int64_t value = RoundHalfEven(scaled);
    const Range range = RangeOf(encoding);
    if (!number || value < range.low || value > range.high) {
        refusal = Refuse(field, typed, RangeText(encoding, inputs.model));
        return std::nullopt;
    }
    return value;
}

} // namespace

std::span<const Command> CommandTable() {
    return kCommands;
}

const Command* FindReply(int curCmd) {
    if (curCmd == 0)
        return nullptr;
    for (const Command& command : kCommands) {
        if (command.curCmd == curCmd)
            return &command;
    }
    return nullptr;
}

const Command* FindCommand(const QString& button) {
    for (const Command& command : kCommands) {
        if (button == QLatin1String(command.button))
            return &command;
    }
    return nullptr;
}

QString FieldLabel(const char* field) {
    static const struct {
        const char* field;
        const char* label;
    } labels[] = {
        {"Slaveaddr", QT_TRANSLATE_NOOP("protocol", "地址")},
        {"fhGPRSaddr", QT_TRANSLATE_NOOP("protocol", "站地址设置")},
        {"Update_speed", QT_TRANSLATE_NOOP("protocol", "传感器更新速度")},
        {"just1", QT_TRANSLATE_NOOP("protocol", "偏移值 CH1")},
        {"just2", QT_TRANSLATE_NOOP("protocol", "偏移值 CH2")},
        {"Array_type_CH1", QT_TRANSLATE_NOOP("protocol", "传感器B值 CH1")},
        {"Array_type_CH2", QT_TRANSLATE_NOOP("protocol", "传感器B值 CH2")},
    };
    for (const auto& entry : labels) {
        if (qstrcmp(entry.field, field) == 0)
            return Text::tr(entry.label);
    }
    return QString::fromLatin1(field);
}

Request ComposeRequest(const Command& command, const Inputs& inputs) {
    Request request;
    const QString text = QString::fromLatin1(
        ConditionHolds(command.condition, inputs) || !command.otherText ? command.text
                                                                        : command.otherText);

    if (command.kind == Kind::ReadStation0) {
        request.commandText = text;
        request.curCmd = command.curCmd;
        return request;
    }

    int selected = -1;
    if (command.kind == Kind::WriteList) {
        selected = inputs.selection(command.fields[0]);
        if (selected < 0) {
            request.outcome = Request::NoSelection;
            request.message = Text::tr("请先选择\r\n");
            return request;
        }
        if (qstrcmp(command.fields[0], "sensor_TYPE") == 0 && inputs.model == ModelK)
            selected += kThermocoupleTypeBase;
    }

    Request refusal;
    const std::optional<std::int64_t> station =
        Encode("Slaveaddr", Encoding::Station, inputs, refusal);
    if (!station)
        return refusal;
    QString out = hh(*station) + text;

    switch (command.kind) {
    case Kind::Read:
    case Kind::Fixed:
        break;
    case Kind::WriteList:
        out += hh(selected);
        break;
    case Kind::WriteValue:
    case Kind::WriteBoth: {
        const int count = command.kind == Kind::WriteBoth ? 2 : 1;
        QStringList tokens;
        for (int i = 0; i < count; ++i) {
            const std::optional<std::int64_t> value =
                Encode(command.fields[i], command.encoding, inputs, refusal);
            if (!value)
                return refusal;
            tokens << RegisterTokens(static_cast<std::uint16_t>(*value));
        }
        out += tokens.join(QLatin1Char(' '));
        break;
    }
    case Kind::ReadStation0:
        break;
    }
    request.commandText = out;
    request.curCmd = command.curCmd;
    return request;
}

} // namespace protocol
