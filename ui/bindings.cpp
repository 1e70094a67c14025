// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/bindings.h"

#include <array>

namespace bindings {

namespace {

using protocol::Field;
using protocol::Op;

// The names are the form's (frmMain.ui): a test checks each against it.
constexpr std::array kFields{
    FieldBinding{Field::Station, "Slaveaddr"},
    FieldBinding{Field::CH1, "CH1"},
    FieldBinding{Field::CH2, "CH2"},
    FieldBinding{Field::HardwareId, "random_ID"},
    FieldBinding{Field::ModuleTemperature, "NtcTemp"},
    FieldBinding{Field::NewStation, "fhGPRSaddr"},
    FieldBinding{Field::Speed, "bt"},
    FieldBinding{Field::SensorType, "sensor_TYPE"},
    FieldBinding{Field::UpdateSpeed, "Update_speed"},
    FieldBinding{Field::B1, "Array_type_CH1"},
    FieldBinding{Field::B2, "Array_type_CH2"},
    FieldBinding{Field::Offset1, "just1"},
    FieldBinding{Field::Offset2, "just2"},
    FieldBinding{Field::StopBits, "usart_stop"},
    FieldBinding{Field::Parity, "usart_PS"},
    FieldBinding{Field::Resistance1, "RES0"},
    FieldBinding{Field::Resistance2, "RES1"},
    FieldBinding{Field::FineResolution, "temp_High"},
};

// The array's size follows from its entries, so a new row needs no count changed. Lookups go both
// ways and stop at the first match, so each op and each button name may stand here only once; a
// second entry would be found in one direction and not in the other.
constexpr std::array kButtons{
    ButtonBinding{Op::ReadCh1, "Command8"},
    ButtonBinding{Op::ReadCh2, "Command9"},
    ButtonBinding{Op::ReadChannels, "Command12"},
    ButtonBinding{Op::ReadId, "Command58"},
    ButtonBinding{Op::ReadModuleTemperature, "Command25"},
    ButtonBinding{Op::ReadStation, "Command20"},
    ButtonBinding{Op::ReadSpeed, "Command7"},
    ButtonBinding{Op::ReadSensorType, "Command10"},
    ButtonBinding{Op::ReadUpdateSpeed, "Command15"},
    ButtonBinding{Op::ReadB1, "Command27"},
    ButtonBinding{Op::ReadB2, "Command40"},
    ButtonBinding{Op::ReadOffset1, "Command2"},
    ButtonBinding{Op::ReadOffset2, "Command14"},
    ButtonBinding{Op::ReadStopBits, "Command65"},
    ButtonBinding{Op::ReadParity, "Command57"},
    ButtonBinding{Op::ReadResistance1, "Command70"},
    ButtonBinding{Op::ReadResistance2, "Command69"},
    ButtonBinding{Op::ReadResistances, "Command66"},
    ButtonBinding{Op::ReadBValues, "Command54"},
    ButtonBinding{Op::ReadOffsets, "Command22"},
    ButtonBinding{Op::WriteSpeed, "Command6"},
    ButtonBinding{Op::WriteStopBits, "Command64"},
    ButtonBinding{Op::WriteParity, "Command60"},
    ButtonBinding{Op::WriteSensorType, "Command11"},
    ButtonBinding{Op::WriteStation, "Command21"},
    ButtonBinding{Op::WriteUpdateSpeed, "Command16"},
    ButtonBinding{Op::WriteOffset1, "Command3"},
    ButtonBinding{Op::WriteOffset2, "Command13"},
    ButtonBinding{Op::WriteB1, "Command26"},
    ButtonBinding{Op::WriteB2, "Command41"},
    ButtonBinding{Op::WriteOffsets, "Command19"},
    ButtonBinding{Op::WriteBValues, "Command55"},
    ButtonBinding{Op::Restart, "Command59"},
    ButtonBinding{Op::CommReset, "Command61"},
};

} // namespace

// The span looks straight at the constant table, which lasts as long as the program, so callers
// may keep it. It follows the order of the entries.
std::span<const FieldBinding> Fields() {
    return kFields;
}

// Works like Fields(): a view of the table and no copy, in the order written above.
std::span<const ButtonBinding> Buttons() {
    return kButtons;
}

// Walks the table from the top; Field::Offset1, for one, gives "just1". A miss gives an empty
// string and not a null pointer, so the result can be turned into a QLatin1String without a test.
const char* FieldWidget(Field field) {
    for (const FieldBinding& binding : kFields) {
        if (binding.field == field)
            return binding.widget;
    }
    return "";
}

// The reverse of FieldWidget(). The whole name must match, case included: "just1" gives
// Field::Offset1, while "Just1" gives Field::None.
Field FieldOfWidget(const QString& widget) {
    for (const FieldBinding& binding : kFields) {
        if (widget == QLatin1String(binding.widget))
            return binding.field;
    }
    return Field::None;
}

// An op missing from the table is no error, only one without a button, and callers have to expect
// the empty string.
const char* ButtonOf(Op op) {
    for (const ButtonBinding& binding : kButtons) {
        if (binding.op == op)
            return binding.button;
    }
    return "";
}

// Goes in two steps, from button name to op and from op to its row, so the table need not hold the
// row itself. For "Command8" that is the row of Op::ReadCh1. The result may be null and needs a
// test before use.
const protocol::Command* RowOfButton(const QString& button) {
    for (const ButtonBinding& binding : kButtons) {
        if (button == QLatin1String(binding.button))
            return &protocol::FindRow(binding.op);
    }
    return nullptr;
}

} // namespace bindings
