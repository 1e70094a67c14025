// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "codec/bytes.h"
#include "protocol/commands.h"
#include "protocol/dataunit.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// The module's parameters by name, for programs that speak of them in words (a
// command line, a profile file) rather than through the window's buttons. A
// parameter is one field of the window: its register, scale and encoding are
// those of the request table's rows that read and write that field, so the
// window and a parameter name can never disagree on them.
namespace protocol {

// "QTM830N" ... "QTM830K"; empty for ModelNone.
QString ModelName(int model);
// The model a text names: "N", "qtm830n", "QTM830K"; ModelNone otherwise.
int ModelFromText(const QString& text);

struct Parameter {
    const char* name; // as typed: "offset1"
    Field field;      // the window's field, which finds its rows of the request table
    // Station and line settings: the module stores them at once and uses them
    // from its next restart.
    bool atRestart;
    const char* about; // one line for a help text, English, translatable
};

// Every parameter, in the order a full read lists them.
std::span<const Parameter> Parameters();
// By name, in any case; nullptr when there is none.
const Parameter* FindParameter(const QString& name);

bool ModelHas(const Parameter& parameter, int model);
// The row that reads the parameter alone, and the one that writes it (nullptr
// for a parameter that is only read).
const Command* ReadRow(const Parameter& parameter);
const Command* WriteRow(const Parameter& parameter);
// Whether the register, scale or meaning depends on the model, or some models
// lack the parameter: then it cannot be read or written without knowing the model.
bool NeedsModel(const Parameter& parameter);

// The request of a row that takes nothing typed but the station: the reads,
// and the restart and communication reset. fine: the 0.01 °C resolution.
Request ComposeAt(const Command& row, int model, int station, bool fine);

// The request that writes value to the parameter at a station, with the value
// as the window's field would hold it (a list entry by its text, see
// ListEntryOf). Unlike the window, a number between two steps of the field and
// a station no request could address again are refused, not rounded: what is
// written reads back as given. A value that cannot be sent is BadValue with a
// message that names the parameter and what it takes. A parameter that does
// not need the model is composed without one (ModelNone).
Request ComposeWrite(const Parameter& parameter, const QString& value, int model, int station);

// A parameter's value as a reply shows it.
struct ParameterValue {
    const Parameter* parameter = nullptr;
    QString text;                     // as the window shows it: "25.3", "错误", "9600", "PT100"
    bool known = true;                // false: a list register holding no entry of the list
    std::optional<std::uint16_t> raw; // the register, when the reply holds it
};

// The parameters a read row's accepted reply fills from its registers
// (ReplyCheck::registers), decoded as the window decodes it, each with its raw
// register; a parameter the reply holds no register for is left out.
std::vector<ParameterValue> DecodeParameters(const Command& row, const DataUnit& registers,
                                             int model, bool fine);

// The register value a write request sends for its first register; nullopt
// for a frame that is no 06 or 10 write.
std::optional<std::uint16_t> WrittenValue(const ByteArray& request);

} // namespace protocol
