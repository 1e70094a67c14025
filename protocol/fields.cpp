// SPDX-License-Identifier: GPL-3.0-or-later
#include "protocol/fields.h"
#include "protocol/tr.h"

#include "protocol/encoding.h"
#include "protocol/parameters.h"
#include "protocol/registers.h"

#include <array>
#include <cmath>

namespace protocol {

namespace {

constexpr unsigned N = ModelBit(ModelN);
constexpr unsigned D = ModelBit(ModelD);
constexpr unsigned H = ModelBit(ModelH);
constexpr unsigned P = ModelBit(ModelP);
constexpr unsigned K = ModelBit(ModelK);
constexpr unsigned All = kEveryModel;

// How a field's register is read; the scale and list of some depend on the model.
enum class FieldShape {
    None,
    StationByte, // the one address byte of a request
    Unsigned,    // 0 to 65535
    BValue,      // written from -32768 to 32767, shown as the register holds it
    Temperature, // signed, 0.1 °C (0.01 °C when fine), kSensorError for a fault
    ModuleTemp,  // signed, 0.1 °C always, kSensorError for a fault
    Offset,      // signed, 0.01 °C on N, D, H and 0.1 °C on P, K
    Speeds,
    Sensors,
    Stops,
    Parities,
};

// Where a field's register is: one address, or another at the 0.01 °C
// resolution or on models P and K.
struct Place {
    std::uint16_t address = 0; // 0: no register of its own
    std::uint16_t fine = 0;    // at 0.01 °C, where it differs
    std::uint16_t pk = 0;      // on P and K, where it differs
};

constexpr Place At(std::uint16_t address) {
    return Place{address, 0, 0};
}
constexpr Place Fine(std::uint16_t address, std::uint16_t fine) {
    return Place{address, fine, 0};
}
constexpr Place PK(std::uint16_t address, std::uint16_t pk) {
    return Place{address, 0, pk};
}
constexpr Place NoRegister{};

struct FieldRow {
    Field field;
    const char* key;   // qtm830ctl's and a profile's name; nullptr: none
    const char* label; // translated in the context "protocol"; nullptr: shown by its key
    unsigned models;
    FieldShape shape;
    Place place;
    // Station and line settings: the module stores them at once and uses them
    // from its next restart.
    bool atRestart;
    const char* about; // one line for a help text, English, translatable
};

// The module's registers, one field a row, in the order a read of every
// parameter lists them. The window enables a field for the models that have it.
using namespace reg;
constexpr bool Now = false;
constexpr bool AtRestart = true;
// clang-format off
constexpr std::array kFields{
    FieldRow{Field::CH1, "ch1", nullptr, All, FieldShape::Temperature,
             Fine(Temperature1, FineTemperature1), Now,
             QT_TRANSLATE_NOOP("protocol", "CH1 temperature, °C (read only)")},
    FieldRow{Field::CH2, "ch2", nullptr, All, FieldShape::Temperature,
             Fine(Temperature1 + 1, FineTemperature1 + 1), Now,
             QT_TRANSLATE_NOOP("protocol", "CH2 temperature, °C (read only)")},
    FieldRow{Field::Offset1, "offset1", QT_TRANSLATE_NOOP("protocol", "偏移值 CH1"), All, FieldShape::Offset,
             PK(OffsetNDH1, OffsetPK1), Now,
             QT_TRANSLATE_NOOP("protocol", "CH1 zero offset, °C: 0.01 °C steps on N, D, H, 0.1 °C on P, K")},
    FieldRow{Field::Offset2, "offset2", QT_TRANSLATE_NOOP("protocol", "偏移值 CH2"), All, FieldShape::Offset,
             PK(OffsetNDH1 + 1, OffsetPK1 + 1), Now,
             QT_TRANSLATE_NOOP("protocol", "CH2 zero offset, °C")},
    FieldRow{Field::B1, "b1", QT_TRANSLATE_NOOP("protocol", "传感器B值 CH1"), N, FieldShape::BValue,
             At(BValue1), Now,
             QT_TRANSLATE_NOOP("protocol", "CH1 NTC B value (N)")},
    FieldRow{Field::B2, "b2", QT_TRANSLATE_NOOP("protocol", "传感器B值 CH2"), N, FieldShape::BValue,
             At(BValue1 + 1), Now,
             QT_TRANSLATE_NOOP("protocol", "CH2 NTC B value (N)")},
    FieldRow{Field::Resistance1, "res1", nullptr, N, FieldShape::Unsigned,
             At(Resistance1), Now,
             QT_TRANSLATE_NOOP("protocol", "CH1 NTC resistance, ohm (N, read only)")},
    FieldRow{Field::Resistance2, "res2", nullptr, N, FieldShape::Unsigned,
             At(Resistance1 + 1), Now,
             QT_TRANSLATE_NOOP("protocol", "CH2 NTC resistance, ohm (N, read only)")},
    FieldRow{Field::ModuleTemperature, "module-temp", nullptr, N | K, FieldShape::ModuleTemp,
             At(ModuleTemperature), Now,
             QT_TRANSLATE_NOOP("protocol", "module temperature, °C (N, K, read only)")},
    FieldRow{Field::HardwareId, "id", nullptr, All, FieldShape::Unsigned,
             At(HardwareId), Now,
             QT_TRANSLATE_NOOP("protocol", "hardware ID (read only)")},
    FieldRow{Field::NewStation, "station", QT_TRANSLATE_NOOP("protocol", "站地址设置"), All, FieldShape::Unsigned,
             At(Station), AtRestart,
             QT_TRANSLATE_NOOP("protocol", "station address, 1 to 247")},
    FieldRow{Field::Speed, "speed", nullptr, All, FieldShape::Speeds,
             At(Speed), AtRestart,
             QT_TRANSLATE_NOOP("protocol", "line speed, bit/s: 600 ... 115200")},
    FieldRow{Field::StopBits, "stop", nullptr, All, FieldShape::Stops,
             At(StopBits), AtRestart,
             QT_TRANSLATE_NOOP("protocol", "stop bits: 1.0, 1.5 or 2.0")},
    FieldRow{Field::Parity, "parity", nullptr, All, FieldShape::Parities,
             At(Parity), AtRestart,
             QT_TRANSLATE_NOOP("protocol", "parity: NONE, ODD or EVEN")},
    FieldRow{Field::SensorType, "sensor", nullptr, P | K, FieldShape::Sensors,
             At(SensorType), Now,
             QT_TRANSLATE_NOOP("protocol", "sensor type: PT100, PT1000 (P); K, J, R, S, T, E, B, N (K)")},
    FieldRow{Field::UpdateSpeed, "update-speed", QT_TRANSLATE_NOOP("protocol", "传感器更新速度"), D | H, FieldShape::Unsigned,
             At(UpdateSpeed), Now,
             QT_TRANSLATE_NOOP("protocol", "sensor update speed (D, H)")},
    // The window's own choices, which no register holds.
    FieldRow{Field::Station, nullptr, QT_TRANSLATE_NOOP("protocol", "地址"), All, FieldShape::StationByte,
             NoRegister, Now, nullptr},
    FieldRow{Field::FineResolution, nullptr, nullptr, N | D | H, FieldShape::None,
             NoRegister, Now, nullptr},
};
// clang-format on

constexpr std::size_t KeyCount() {
    std::size_t count = 0;
    for (const FieldRow& row : kFields)
        count += row.key ? 1 : 0;
    return count;
}

// The parameters as qtm830ctl and profiles name them: the rows with a key.
constexpr auto kParameters = [] {
    std::array<Parameter, KeyCount()> parameters{};
    std::size_t i = 0;
    for (const FieldRow& row : kFields) {
        if (row.key)
            parameters[i++] = Parameter{row.key, row.field, row.atRestart, row.about};
    }
    return parameters;
}();

const FieldRow* RowOf(Field field) {
    for (const FieldRow& row : kFields) {
        if (row.field == field)
            return &row;
    }
    return nullptr;
}

// Stations a script may write: those a request can address again, 1 to 247 as
// Modbus assigns them (0 is every module's, 248 and up are reserved).
constexpr std::int32_t kFirstStation = 1;
constexpr std::int32_t kLastStation = 247;

ValueType NumberType(std::int32_t low, std::int32_t high, int scale = 1) {
    ValueType type;
    type.kind = ValueType::Kind::Number;
    type.isSigned = low < 0;
    type.low = type.scriptLow = low;
    type.high = type.scriptHigh = high;
    type.scale = scale;
    return type;
}

ValueType ListType(QStringList entries, int base = 0) {
    ValueType type;
    type.kind = ValueType::Kind::List;
    type.entries = std::move(entries);
    type.base = base;
    type.low = type.scriptLow = base;
    type.high = type.scriptHigh = base + static_cast<int>(type.entries.size()) - 1;
    return type;
}

// Built on each call: the first entry, which stands for index 0 and names no
// speed, is in the interface's language.
QStringList SpeedEntries() {
    QStringList list{Text::tr("不支持")};
    for (std::size_t i = 1; i < kModuleSpeeds.size(); ++i)
        list << QString::number(kModuleSpeeds[i]);
    return list;
}

constexpr std::int32_t kS16Low = -32768;
constexpr std::int32_t kS16High = 32767;
constexpr std::int32_t kU16High = 0xFFFF;

// Offsets are sent in hundredths of a degree for N, D and H, in tenths for P and K.
int OffsetScale(int model) {
    return model < ModelP ? 100 : 10;
}

// What the module takes as an offset, as the offset fields' tooltip gives it:
// ±10.00 on N, D and H; on P and K a signed byte of tenths, -12.8 to 12.7. The
// module refuses more with exception 03, so nothing beyond is sent.
constexpr std::int32_t kOffsetNDHLimit = 1000;
constexpr std::int32_t kOffsetPKLow = -128;
constexpr std::int32_t kOffsetPKHigh = 127;

} // namespace

QString FieldLabel(Field field) {
    const FieldRow* row = RowOf(field);
    if (!row)
        return {};
    return row->label ? Text::tr(row->label) : QString::fromLatin1(row->key ? row->key : "");
}

bool HasLabel(Field field) {
    const FieldRow* row = RowOf(field);
    return row && row->label;
}

unsigned FieldModels(Field field) {
    const FieldRow* row = RowOf(field);
    return row ? row->models : 0;
}

bool ModelHasField(int model, Field field) {
    return model >= 0 && model < kModelCount && (FieldModels(field) & ModelBit(model)) != 0;
}

ValueType TypeOf(Field field, int model, bool fine) {
    const FieldRow* row = RowOf(field);
    ValueType type;
    switch (row ? row->shape : FieldShape::None) {
    case FieldShape::None:
        break;
    case FieldShape::StationByte:
        type = NumberType(0, 0xFF); // one address byte on the wire; never just its low byte
        break;
    case FieldShape::Unsigned:
        type = NumberType(0, kU16High);
        if (field == Field::NewStation) {
            type.scriptLow = kFirstStation;
            type.scriptHigh = kLastStation;
        }
        break;
    case FieldShape::BValue:
        // The window writes what is typed as a signed word and shows the register
        // unsigned, as the module's maker does (-1 reads back as 65535). A script
        // keeps to the values that read back as written.
        type = NumberType(kS16Low, kS16High);
        type.isSigned = false;
        type.scriptLow = 0;
        break;
    case FieldShape::Temperature:
        type = NumberType(kS16Low, kS16High, fine ? 100 : 10);
        type.faultValue = kSensorError;
        break;
    case FieldShape::ModuleTemp:
        type = NumberType(kS16Low, kS16High, 10);
        type.faultValue = kSensorError;
        break;
    case FieldShape::Offset:
        type = model < ModelP ? NumberType(-kOffsetNDHLimit, kOffsetNDHLimit, OffsetScale(model))
                              : NumberType(kOffsetPKLow, kOffsetPKHigh, OffsetScale(model));
        break;
    case FieldShape::Speeds:
        type = ListType(SpeedEntries());
        type.scriptLow = 1; // "不支持" is a reading, never a speed to set
        break;
    case FieldShape::Sensors:
        if (model == ModelP)
            type = ListType({QStringLiteral("PT100"), QStringLiteral("PT1000")});
        else if (model == ModelK)
            type = ListType({"K", "J", "R", "S", "T", "E", "B", "N"}, kThermocoupleTypeBase);
        else
            type.kind = ValueType::Kind::List;
        break;
    case FieldShape::Stops:
        type = ListType({QStringLiteral("1.0"), QStringLiteral("1.5"), QStringLiteral("2.0")});
        break;
    case FieldShape::Parities:
        type = ListType({QStringLiteral("NONE"), QStringLiteral("ODD"), QStringLiteral("EVEN")});
        break;
    }
    return type;
}

std::int32_t RegisterNumber(const ValueType& type, std::uint16_t raw) {
    return type.isSigned ? static_cast<std::int16_t>(raw) : raw;
}

int RegisterEntry(const ValueType& type, std::uint16_t raw) {
    return ListEntry(raw) - type.base;
}

std::optional<QString> RegisterText(const ValueType& type, std::uint16_t raw) {
    if (type.kind == ValueType::Kind::List) {
        const int entry = RegisterEntry(type, raw);
        if (entry < 0 || entry >= type.entries.size())
            return std::nullopt;
        return type.entries[entry];
    }
    const std::int32_t number = RegisterNumber(type, raw);
    if (type.faultValue && number == *type.faultValue)
        return Text::tr("错误");
    if (type.scale == 1)
        return QString::number(number);
    return NumberText(static_cast<float>(number) / static_cast<float>(type.scale));
}

QString StepText(const ValueType& type) {
    return NumberText(1.0f / static_cast<float>(type.scale));
}

Encoded EncodeNumber(const ValueType& type, const QString& typed, Exactness exactness) {
    const bool exact = exactness == Exactness::Exact;
    const std::int32_t low = exact ? type.scriptLow : type.low;
    const std::int32_t high = exact ? type.scriptHigh : type.high;
    Encoded encoded;
    if (type.scale == 1) {
        encoded.takes = Text::tr("%1 到 %2 之间的整数").arg(low).arg(high);
    } else {
        // With the step's decimals, as the fields' tooltips give a range: "-10.00".
        const double scale = type.scale;
        const int decimals = static_cast<int>(std::lround(std::log10(scale)));
        encoded.takes = Text::tr("%1 到 %2 之间的数")
                            .arg(QString::number(low / scale, 'f', decimals),
                                 QString::number(high / scale, 'f', decimals));
    }
    const std::optional<double> number = ParseNumber(typed);
    if (!number)
        return encoded;
    const double scaled = *number * type.scale;
    const std::int64_t value = RoundHalfEven(scaled);
    if (value < low || value > high)
        return encoded;
    if (exact && !IsWholeMultiple(typed, type.scale)) {
        encoded.offStep = true;
        return encoded;
    }
    encoded.raw = static_cast<std::uint16_t>(value);
    return encoded;
}

int ListEntryOf(Field field, int model, const QString& text) {
    const QString typed = text.trimmed();
    const ValueType type = TypeOf(field, model);
    const QStringList& entries = type.entries;
    for (int i = 0; i < entries.size(); ++i) {
        if (field == Field::Speed && i == 0)
            continue;
        if (typed.compare(entries[i], Qt::CaseInsensitive) == 0)
            return i;
    }
    if (field == Field::StopBits) {
        const std::optional<double> bits = ParseNumber(typed);
        for (int i = 0; bits && i < entries.size(); ++i) {
            if (*bits == entries[i].toDouble())
                return i;
        }
    }
    if (field == Field::Parity && typed.size() == 1) {
        for (int i = 0; i < entries.size(); ++i) {
            if (entries[i].startsWith(typed, Qt::CaseInsensitive))
                return i;
        }
    }
    return -1;
}

std::optional<std::uint16_t> FieldRegister(Field field, int model, bool fine) {
    const FieldRow* row = RowOf(field);
    if (!row || row->place.address == 0)
        return std::nullopt;
    if (fine && row->place.fine != 0)
        return row->place.fine;
    if (model >= ModelP && row->place.pk != 0)
        return row->place.pk;
    return row->place.address;
}

std::span<const Parameter> Parameters() {
    return kParameters;
}

} // namespace protocol
