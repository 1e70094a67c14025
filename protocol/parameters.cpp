// SPDX-License-Identifier: GPL-3.0-or-later
#include "protocol/parameters.h"
#include "protocol/tr.h"

#include "codec/codec.h"
#include "protocol/dataunit.h"
#include "protocol/encoding.h"
#include "protocol/frame.h"
#include "protocol/registers.h"
#include "protocol/replies.h"

#include <QCoreApplication>

#include <array>

namespace protocol {

namespace {

// Takes the first row whose sole field is this one. A row with a second field is skipped because
// it would touch another register too, so a field found only in such rows gives nullptr, which
// ComposeWrite reports as read only.
const Command* FindRow(Field field, bool write) {
    for (const Command& row : CommandTable()) {
        if (row.fields[0] != field || row.fields[1] != Field::None)
            continue;
        const bool isWrite = row.kind == Kind::WriteList || row.kind == Kind::WriteValue;
        if ((write && isWrite) || (!write && row.kind == Kind::Read))
            return &row;
    }
    return nullptr;
}

// Gives nullptr for a field without a parameter name, such as Station, and for the None in an
// unused slot of a row; DecodeParameters relies on that to skip them.
const Parameter* ParameterOfField(Field field) {
    for (const Parameter& parameter : Parameters()) {
        if (parameter.field == field)
            return &parameter;
    }
    return nullptr;
}

// Plays the window's part for ComposeRequest: the station is the only text filled in and no list
// has a selection. ComposeWrite then replaces the one callback its value goes through.
Inputs MakeInputs(int model, int station, bool fine) {
    Inputs inputs;
    inputs.model = model;
    inputs.tempHigh = fine;
    inputs.text = [station](Field field) {
        return field == Field::Station ? QString::number(station) : QString();
    };
    inputs.selection = [](Field) { return -1; };
    return inputs;
}

// Gives refusals made before composing the same BadValue outcome, so a caller tests one code for a
// read-only parameter, a model without it and an unknown list entry.
Request Refusal(const Parameter& parameter, const QString& message) {
    Request request;
    request.outcome = Request::BadValue;
    request.field = parameter.field;
    request.message = message;
    return request;
}

} // namespace

QString ModelName(int model) {
    // Indexed by ModelIndex, so the order must follow that enum; the range check keeps ModelNone,
    // -1, from indexing the array.
    static const char* const names[] = {"QTM830N", "QTM830D", "QTM830H", "QTM830P", "QTM830K"};
    return model >= 0 && model < kModelCount ? QString::fromLatin1(names[model]) : QString();
}

int ModelFromText(const QString& text) {
    QString name = text.trimmed().toUpper();
    // " k " becomes "K", then "QTM830K", model 4; "X" becomes "QTM830X", which matches no name and
    // ends as ModelNone.
    if (name.size() == 1)
        name = QStringLiteral("QTM830") + name;
    for (int model = 0; model < kModelCount; ++model) {
        if (name == ModelName(model))
            return model;
    }
    return ModelNone;
}

const Parameter* FindParameter(const QString& name) {
    for (const Parameter& parameter : Parameters()) {
        if (name.trimmed().compare(QLatin1String(parameter.name), Qt::CaseInsensitive) == 0)
            return &parameter;
    }
    return nullptr;
}

bool ModelHas(const Parameter& parameter, int model) {
    return model >= 0 && model < kModelCount && ModelHasField(model, parameter.field);
}

const Command* ReadRow(const Parameter& parameter) {
    return FindRow(parameter.field, false);
}

const Command* WriteRow(const Parameter& parameter) {
    return FindRow(parameter.field, true);
}

bool NeedsModel(const Parameter& parameter) {
    if (FieldModels(parameter.field) != kEveryModel)
        return true;
    // One model from each group is enough, since FieldRegister changes address only from ModelP
    // upward.
    if (FieldRegister(parameter.field, ModelN) != FieldRegister(parameter.field, ModelP))
        return true;
    const ValueType first = TypeOf(parameter.field, 0);
    for (int model = 1; model < kModelCount; ++model) {
        const ValueType type = TypeOf(parameter.field, model);
        // Ranges are not compared: where they vary by model, the scale (offsets, 100 against 10)
        // or the entries (sensor types) vary as well. A new field differing in range alone would
        // need a test here.
        if (type.scale != first.scale || type.base != first.base || type.entries != first.entries)
            return true;
    }
    return false;
}

Request ComposeAt(const Command& row, int model, int station, bool fine) {
    return ComposeRequest(row, MakeInputs(model, station, fine));
}

Request ComposeWrite(const Parameter& parameter, const QString& value, int model, int station) {
    const Command* row = WriteRow(parameter);
    const QString name = QString::fromLatin1(parameter.name);
    if (!row)
        return Refusal(parameter, Text::tr("%1 is read only").arg(name));
    // What every model has and writes alike needs no model named.
    if (model == ModelNone && !NeedsModel(parameter))
        model = ModelN;
    // Must follow the switch to ModelN, since ModelHas refuses ModelNone.
    if (!ModelHas(parameter, model))
        return Refusal(parameter, Text::tr("%1 has no %2").arg(ModelName(model), name));
    Inputs inputs = MakeInputs(model, station, false);
    inputs.exactness = Exactness::Exact;
    const ValueType type = TypeOf(parameter.field, model);
    if (row->kind == Kind::WriteList) {
        const int entry = ListEntryOf(parameter.field, model, value);
        if (entry < 0) {
            // Drops entries a script may not set: for speed, scriptLow 1 less base 0 skips the
            // first; for K sensors 16 - 16 skips none.
            const QStringList entries = type.entries.mid(type.scriptLow - type.base);
            return Refusal(parameter,
                           Text::tr("%1 cannot be \"%2\": choose one of %3")
                               .arg(name, value.trimmed(), entries.join(QStringLiteral(", "))));
        }
        inputs.selection = [entry](Field) { return entry; };
    } else {
        // The two stations stay apart: when the parameter is the stored station address, its field
        // is NewStation and gets value, while Station still addresses the module.
        inputs.text = [station, value](Field field) {
            return field == Field::Station ? QString::number(station) : value;
        };
    }
    Request request = ComposeRequest(*row, inputs);
    // For example, offset1 on N with "0.251" scales to 25.1 and rounds to 25, within range, but is
    // no multiple of 0.01, so the message names that step.
    if (request.offStep) {
        request.message =
            Text::tr("%1: %2 is not a whole multiple of %3, the step the module stores")
                .arg(name, value.trimmed(), StepText(type));
    } else if (request.outcome == Request::BadValue) {
        // The window's refusal names its own field; a parameter name leads here.
        request.message = name + QStringLiteral(": ") +
                          request.message.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    }
    return request;
}

std::vector<ParameterValue> DecodeParameters(const Command& row, const DataUnit& registers,
                                             int model, bool fine) {
    std::vector<ParameterValue> values;
    if (row.decoding != Decoding::Value && row.decoding != Decoding::BandedValue)
        return values;
    // Slot i of the row pairs with register i, so a skipped slot must still advance the index; a
    // short reply just yields fewer values.
    for (qsizetype i = 0; i < qsizetype(std::size(row.fields)); ++i) {
        const Parameter* parameter = ParameterOfField(row.fields[i]);
        if (!parameter || i >= registers.values.size())
            continue;
        // The field's own type, as the window decodes it.
        ParameterValue value;
        value.parameter = parameter;
        value.raw = registers.values[i];
        const std::optional<QString> text =
            RegisterText(TypeOf(parameter->field, model, fine), *value.raw);
        // A parity register with low byte 3 names none of the three entries: it is listed as "?"
        // with known false, and raw keeps what was read.
        value.known = text.has_value();
        value.text = text.value_or(QStringLiteral("?"));
        values.push_back(value);
    }
    return values;
}

std::optional<std::uint16_t> WrittenValue(const ByteArray& request) {
    const std::optional<DataUnit> unit = WrittenRegisters(request);
    if (!unit)
        return std::nullopt;
    return unit->values.front();
}

} // namespace protocol
