// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "protocol/fields.h"

#include <QString>

#include <array>
#include <utility>

// The fields spelled as their enumerators, for tables of cases that write a
// window's contents as text ("Station=17;Offset1=-1.5;Speed#5"): the protocol
// names its fields by value only, and the window's widget names are ui's.
inline constexpr std::array<std::pair<protocol::Field, const char*>, 18> kFieldNames{{
    {protocol::Field::Station, "Station"},
    {protocol::Field::CH1, "CH1"},
    {protocol::Field::CH2, "CH2"},
    {protocol::Field::HardwareId, "HardwareId"},
    {protocol::Field::ModuleTemperature, "ModuleTemperature"},
    {protocol::Field::NewStation, "NewStation"},
    {protocol::Field::Speed, "Speed"},
    {protocol::Field::SensorType, "SensorType"},
    {protocol::Field::UpdateSpeed, "UpdateSpeed"},
    {protocol::Field::B1, "B1"},
    {protocol::Field::B2, "B2"},
    {protocol::Field::Offset1, "Offset1"},
    {protocol::Field::Offset2, "Offset2"},
    {protocol::Field::StopBits, "StopBits"},
    {protocol::Field::Parity, "Parity"},
    {protocol::Field::Resistance1, "Resistance1"},
    {protocol::Field::Resistance2, "Resistance2"},
    {protocol::Field::FineResolution, "FineResolution"},
}};

// "" for Field::None.
inline QString NameOf(protocol::Field field) {
    for (const auto& [f, name] : kFieldNames) {
        if (f == field)
            return QLatin1String(name);
    }
    return {};
}

// Field::None for a name no field has.
inline protocol::Field FieldNamed(const QString& name) {
    for (const auto& [f, spelled] : kFieldNames) {
        if (name == QLatin1String(spelled))
            return f;
    }
    return protocol::Field::None;
}
