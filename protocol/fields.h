// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

// The window's fields and the one value type of each: what a register of the
// field holds, how a typed value becomes that register and how the register
// is shown again. Composing, refusing, decoding and checking a value read back
// all ask the field's type, so they cannot disagree.
namespace protocol {

// Model index of the model list: the offsets of N, D and H live in other
// registers, with another scale, than those of P and K.
enum ModelIndex { ModelNone = -1, ModelN = 0, ModelD = 1, ModelH = 2, ModelP = 3, ModelK = 4 };

constexpr int kModelCount = 5;

constexpr unsigned ModelBit(int model) {
    return 1u << static_cast<unsigned>(model);
}
constexpr unsigned kEveryModel = (1u << kModelCount) - 1;

// Sensor types of model K are stored with this added to the list index.
constexpr int kThermocoupleTypeBase = 16;

// A temperature register holding this reports a sensor fault.
constexpr int kSensorError = -2048;

enum class Field : std::uint8_t {
    None,
    Station, // the station talked to
    CH1,
    CH2,
    HardwareId,
    ModuleTemperature,
    NewStation, // the station address the module stores
    Speed,
    SensorType,
    UpdateSpeed,
    B1,
    B2,
    Offset1,
    Offset2,
    StopBits,
    Parity,
    Resistance1,
    Resistance2,
    FineResolution, // the 0.01 °C switch: no register of its own
};

// The name shown to the technician for a field, in a refusal message: its
// label, or for a field without one its parameter name ("speed").
QString FieldLabel(Field field);
// Whether a field has a label of its own ("偏移值 CH1"), not only a name.
bool HasLabel(Field field);

// The register of a field for a model and resolution (fine: 0.01 °C);
// nullopt for a field no register holds.
std::optional<std::uint16_t> FieldRegister(Field field, int model, bool fine = false);

// Whether a model has a field (and the window enables it).
bool ModelHasField(int model, Field field);
// The models that have a field, as ModelBit()s.
unsigned FieldModels(Field field);

struct ValueType {
    enum class Kind {
        None,   // no register
        Number, // a number; register = value × scale
        List,   // an entry of a list; register low byte = entry + base
    };
    Kind kind = Kind::None;
    bool isSigned = false;
    // The register values a write may send: the window's range.
    std::int32_t low = 0;
    std::int32_t high = 0;
    // The narrower range a script may write, where it differs (a station a
    // request can address again).
    std::int32_t scriptLow = 0;
    std::int32_t scriptHigh = 0;
    int scale = 1; // register units in one unit as typed: 10 for 0.1 °C steps
    // A register value that reports a fault instead of a value.
    std::optional<std::int32_t> faultValue;
    QStringList entries; // list entries as the window shows them
    int base = 0;        // added to an entry index in the register
};

// The type of a field for a model; fine: the 0.01 °C resolution of temperatures.
ValueType TypeOf(Field field, int model, bool fine = false);

// A register as the number it stands for, signed or not.
std::int32_t RegisterNumber(const ValueType& type, std::uint16_t raw);
// A list register carries its entry in its low byte.
constexpr int ListEntry(std::uint16_t raw) {
    return raw & 0xFF;
}
// The list entry a register names (its low byte less the base); may lie outside the list.
int RegisterEntry(const ValueType& type, std::uint16_t raw);
// A register as the window shows it: a number scaled, "错误" for a fault, a
// list entry by its text; nullopt for a list register naming no entry.
std::optional<QString> RegisterText(const ValueType& type, std::uint16_t raw);

// How a typed number becomes a register value.
enum class Exactness {
    Round, // the window's way: scaled, rounded half to even, within the window's range
    Exact, // a script's: a whole multiple of the step, within the script's range
};

struct Encoded {
    std::optional<std::uint16_t> raw; // nullopt when refused
    // The refusal: what the field takes ("0 到 255 之间的整数"), and whether the
    // value was refused only for lying between two steps.
    QString takes;
    bool offStep = false;
};
Encoded EncodeNumber(const ValueType& type, const QString& typed, Exactness exactness);

// The step of a number field as text: "1", "0.01".
QString StepText(const ValueType& type);

// The entry a text names: an entry as the window shows it, in any case, or a
// shorter spelling ("1" and "2" stop bits, "N", "O", "E" parity). -1 when none.
// The speed list's first entry, "不支持", is a reading and never named.
int ListEntryOf(Field field, int model, const QString& text);

} // namespace protocol
