#include "protocol/parameters.h"
#include "protocol/tr.h"

#include "codec/codec.h"
#include "protocol/encoding.h"
#include "protocol/frame.h"
#include "protocol/registers.h"
#include "protocol/replies.h"

#include <QCoreApplication>

#include <array>

namespace protocol {

namespace {

constexpr unsigned N = ModelBit(ModelN);
constexpr unsigned D = ModelBit(ModelD);
constexpr unsigned H = ModelBit(ModelH);
constexpr unsigned P = ModelBit(ModelP);
constexpr unsigned K = ModelBit(ModelK);
constexpr unsigned All = kEveryModel;

// The fields only some models have; the window enables them for those alone.
// Every other field belongs to every model.
struct FieldModels {
    const char* field;
    unsigned models;
};
constexpr std::array kModelFields{
    FieldModels{"Array_type_CH1", N},
    FieldModels{"Array_type_CH2", N},
    FieldModels{"RES0", N},
    FieldModels{"RES1", N},
    FieldModels{"NtcTemp", N | K},
    FieldModels{"Update_speed", D | H},
    FieldModels{"sensor_TYPE", P | K},
    FieldModels{"temp_High", N | D | H},
};

constexpr bool SameText(const char* a, const char* b) {
    while (*a && *a == *b) {
        ++a;
        ++b;
    }
    return *a == *b;
}

constexpr unsigned ModelsOf(const char* field) {
    for (const FieldModels& entry : kModelFields) {
        if (SameText(entry.field, field))
            return entry.models;
    }
    return All;
}

// clang-format off
constexpr std::array kParameters{
    Parameter{"ch1", "CH1", ModelsOf("CH1"), false,
              QT_TRANSLATE_NOOP("protocol", "CH1 temperature, °C (read only)")},
    Parameter{"ch2", "CH2", ModelsOf("CH2"), false,
              QT_TRANSLATE_NOOP("protocol", "CH2 temperature, °C (read only)")},
    Parameter{"offset1", "just1", ModelsOf("just1"), false,
              QT_TRANSLATE_NOOP("protocol", "CH1 zero offset, °C: 0.01 °C steps on N, D, H, 0.1 °C on P, K")},
    Parameter{"offset2", "just2", ModelsOf("just2"), false,
              QT_TRANSLATE_NOOP("protocol", "CH2 zero offset, °C")},
    Parameter{"b1", "Array_type_CH1", ModelsOf("Array_type_CH1"), false,
              QT_TRANSLATE_NOOP("protocol", "CH1 NTC B value (N)")},
    Parameter{"b2", "Array_type_CH2", ModelsOf("Array_type_CH2"), false,
              QT_TRANSLATE_NOOP("protocol", "CH2 NTC B value (N)")},
    Parameter{"res1", "RES0", ModelsOf("RES0"), false,
              QT_TRANSLATE_NOOP("protocol", "CH1 NTC resistance, ohm (N, read only)")},
    Parameter{"res2", "RES1", ModelsOf("RES1"), false,
              QT_TRANSLATE_NOOP("protocol", "CH2 NTC resistance, ohm (N, read only)")},
    Parameter{"module-temp", "NtcTemp", ModelsOf("NtcTemp"), false,
              QT_TRANSLATE_NOOP("protocol", "module temperature, °C (N, K, read only)")},
    Parameter{"id", "random_ID", ModelsOf("random_ID"), false,
              QT_TRANSLATE_NOOP("protocol", "hardware ID (read only)")},
    Parameter{"station", "fhGPRSaddr", ModelsOf("fhGPRSaddr"), true,
              QT_TRANSLATE_NOOP("protocol", "station address, 1 to 247")},
    Parameter{"speed", "bt", ModelsOf("bt"), true,
              QT_TRANSLATE_NOOP("protocol", "line speed, bit/s: 600 ... 115200")},
    Parameter{"stop", "usart_stop", ModelsOf("usart_stop"), true,
              QT_TRANSLATE_NOOP("protocol", "stop bits: 1.0, 1.5 or 2.0")},
    Parameter{"parity", "usart_PS", ModelsOf("usart_PS"), true,
              QT_TRANSLATE_NOOP("protocol", "parity: NONE, ODD or EVEN")},
    Parameter{"sensor", "sensor_TYPE", ModelsOf("sensor_TYPE"), false,
              QT_TRANSLATE_NOOP("protocol", "sensor type: PT100, PT1000 (P); K, J, R, S, T, E, B, N (K)")},
    Parameter{"update-speed", "Update_speed", ModelsOf("Update_speed"), false,
              QT_TRANSLATE_NOOP("protocol", "sensor update speed (D, H)")},
};
// clang-format on

QString Tr(const char* text) {
    return QCoreApplication::translate("protocol", text);
}

const QStringList& StopEntries() {
    static const QStringList entries = {QStringLiteral("1.0"), QStringLiteral("1.5"),
                                        QStringLiteral("2.0")};
    return entries;
}

const QStringList& ParityEntries() {
    static const QStringList entries = {QStringLiteral("NONE"), QStringLiteral("ODD"),
                                        QStringLiteral("EVEN")};
    return entries;
}

// Built on each call: its first entry, which stands for index 0 and names no
// speed, is in the interface's language.
QStringList SpeedEntries() {
    QStringList list{Text::tr("不支持")};
    for (std::size_t i = 1; i < kModuleSpeeds.size(); ++i)
        list << QString::number(kModuleSpeeds[i]);
    return list;
}

bool Is(const char* field, const char* name) {
    return qstrcmp(field, name) == 0;
}

const Command* FindRow(const char* field, bool write) {
    for (const Command& row : CommandTable()) {
        if (!row.fields[0] || qstrcmp(row.fields[0], field) != 0 || row.fields[1])
            continue;
        const bool isWrite = row.kind == Kind::WriteList || row.kind == Kind::WriteValue;
        if ((write && isWrite) || (!write && row.kind == Kind::Read))
            return &row;
    }
    return nullptr;
}

const Parameter* ParameterOfField(const char* field) {
    for (const Parameter& parameter : kParameters) {
        if (qstrcmp(parameter.field, field) == 0)
            return &parameter;
    }
    return nullptr;
}

Inputs MakeInputs(int model, int station, bool fine) {
    Inputs inputs;
    inputs.model = model;
    inputs.tempHigh = fine;
    inputs.text = [station](const char* field) {
        return Is(field, "Slaveaddr") ? QString::number(station) : QString();
    };
    inputs.selection = [](const char*) { return -1; };
    return inputs;
}

Request Refusal(const Parameter& parameter, const QString& message) {
    Request request;
    request.outcome = Request::BadValue;
    request.field = QString::fromLatin1(parameter.field);
    request.message = message;
    return request;
}

} // namespace

QString ModelName(int model) {
    static const char* const names[] = {"QTM830N", "QTM830D", "QTM830H", "QTM830P", "QTM830K"};
    return model >= 0 && model < kModelCount ? QString::fromLatin1(names[model]) : QString();
}

int ModelFromText(const QString& text) {
    QString name = text.trimmed().toUpper();
    if (name.size() == 1)
        name = QStringLiteral("QTM830") + name;
    for (int model = 0; model < kModelCount; ++model) {
        if (name == ModelName(model))
            return model;
    }
    return ModelNone;
}

bool ModelHasField(int model, const char* field) {
    return model >= 0 && model < kModelCount && (ModelsOf(field) & ModelBit(model)) != 0;
}

QStringList ListEntries(const char* field, int model) {
    if (Is(field, "bt"))
        return SpeedEntries();
    if (Is(field, "usart_stop"))
        return StopEntries();
    if (Is(field, "usart_PS"))
        return ParityEntries();
    if (Is(field, "sensor_TYPE")) {
        if (model == ModelP)
            return {QStringLiteral("PT100"), QStringLiteral("PT1000")};
        if (model == ModelK)
            return {"K", "J", "R", "S", "T", "E", "B", "N"};
    }
    return {};
}

int ListEntryOf(const char* field, int model, const QString& text) {
    const QString typed = text.trimmed();
    const QStringList entries = ListEntries(field, model);
    for (int i = 0; i < entries.size(); ++i) {
        // The speed list's "不支持" is a reading, never a value to set.
        if (Is(field, "bt") && i == 0)
            continue;
        if (typed.compare(entries[i], Qt::CaseInsensitive) == 0)
            return i;
    }
    if (Is(field, "usart_stop")) {
        const std::optional<double> bits = ParseNumber(typed);
        for (int i = 0; bits && i < entries.size(); ++i) {
            if (*bits == entries[i].toDouble())
                return i;
        }
    }
    if (Is(field, "usart_PS") && typed.size() == 1) {
        for (int i = 0; i < entries.size(); ++i) {
            if (entries[i].startsWith(typed, Qt::CaseInsensitive))
                return i;
        }
    }
    return -1;
}

std::span<const Parameter> Parameters() {
    return kParameters;
}

const Parameter* FindParameter(const QString& name) {
    for (const Parameter& parameter : kParameters) {
        if (name.trimmed().compare(QLatin1String(parameter.name), Qt::CaseInsensitive) == 0)
            return &parameter;
    }
    return nullptr;
}

bool ModelHas(const Parameter& parameter, int model) {
    return model >= 0 && model < kModelCount && (parameter.models & ModelBit(model)) != 0;
}

const Command* ReadRow(const Parameter& parameter) {
    return FindRow(parameter.field, false);
}

const Command* WriteRow(const Parameter& parameter) {
    return FindRow(parameter.field, true);
}

bool NeedsModel(const Parameter& parameter) {
    if (parameter.models != kEveryModel)
        return true;
    for (const Command* row : {ReadRow(parameter), WriteRow(parameter)}) {
        if (row && (row->condition == Condition::ModelNDH || row->decoding == Decoding::Offset ||
                    row->decoding == Decoding::SensorType || row->encoding == Encoding::Offset))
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
        return Refusal(parameter, Tr("%1 is read only").arg(name));
    // What every model has and writes alike needs no model named.
    if (model == ModelNone && !NeedsModel(parameter))
        model = ModelN;
    if (!ModelHas(parameter, model))
        return Refusal(parameter, Tr("%1 has no %2").arg(ModelName(model), name));
    Inputs inputs = MakeInputs(model, station, false);
    if (row->kind == Kind::WriteList) {
        const int entry = ListEntryOf(parameter.field, model, value);
        if (entry < 0) {
            QStringList entries = ListEntries(parameter.field, model);
            if (Is(parameter.field, "bt"))
                entries.removeFirst();
            return Refusal(parameter,
                           Tr("%1 cannot be \"%2\": choose one of %3")
                               .arg(name, value.trimmed(), entries.join(QStringLiteral(", "))));
        }
        inputs.selection = [entry](const char*) { return entry; };
    } else {
        inputs.text = [station, value](const char* field) {
            return Is(field, "Slaveaddr") ? QString::number(station) : value;
        };
    }
    Request request = ComposeRequest(*row, inputs);
    if (request.outcome == Request::BadValue) {
        // The window's refusal names its own field; a parameter name leads here.
        request.message = name + QStringLiteral(": ") +
                          request.message.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    }
    return request;
}

std::vector<ParameterValue> DecodeParameters(const Command& row, const ByteArray& frame, int model,
                                             bool fine) {
    const ReplyEffects effects = DecodeReply(row, frame, model, fine);
    const std::size_t dataSize = frame.size() >= kCrcSize ? frame.size() - kCrcSize : 0;
    std::vector<ParameterValue> values;
    for (std::size_t i = 0; i < std::size(row.fields); ++i) {
        const char* field = row.fields[i];
        const Parameter* parameter = field ? ParameterOfField(field) : nullptr;
        if (!parameter)
            continue;
        ParameterValue value;
        value.parameter = parameter;
        const std::size_t at = kFirstRegister + i * kRegisterSize;
        if (at + kRegisterSize <= dataSize)
            value.raw = static_cast<std::uint16_t>(frame[at] << 8 | frame[at + 1]);
        bool filled = false;
        for (const TextUpdate& update : effects.texts) {
            if (qstrcmp(update.field, field) == 0) {
                value.text = update.text;
                filled = true;
            }
        }
        for (const SelectionUpdate& update : effects.selections) {
            if (qstrcmp(update.list, field) != 0)
                continue;
            const QStringList entries = ListEntries(field, model);
            filled = true;
            if (update.entry >= 0 && update.entry < entries.size()) {
                value.text = entries[update.entry];
            } else {
                value.known = false;
                value.text = QStringLiteral("?");
            }
        }
        if (filled)
            values.push_back(value);
    }
    return values;
}

std::optional<ByteArray> RequestFrame(const QString& commandText) {
    std::optional<ByteArray> frame = GetByteArrForHexString(commandText.toStdString(), ' ');
    if (!frame || frame->empty())
        return std::nullopt;
    const CrcBytes crc = GetCRC(*frame, frame->size());
    frame->push_back(crc.crcL);
    frame->push_back(crc.crcH);
    return frame;
}

std::optional<std::uint16_t> WrittenValue(const ByteArray& request) {
    if (request.size() < kRequestSize)
        return std::nullopt;
    const std::uint8_t function = request[kFunctionAt];
    // 06 carries its value where a read carries its count; 10 after its byte count.
    std::size_t at = 0;
    if (function == kWriteSingle)
        at = kValueAt;
    else if (function == kWriteMultiple)
        at = kRequestSize - kCrcSize + 1;
    else
        return std::nullopt;
    if (at + kRegisterSize > request.size() - kCrcSize)
        return std::nullopt;
    return static_cast<std::uint16_t>(request[at] << 8 | request[at + 1]);
}

} // namespace protocol
