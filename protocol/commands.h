// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "codec/bytes.h"
#include "protocol/fields.h"

#include <QString>
#include <QStringList>

#include <cstdint>

#include <functional>
#include <span>

// The requests the module answers: one row of data per request, and its
// composition as a frame from the fields it reads.
namespace protocol {

enum class Kind {
    Read,         // station address + read of the row's registers
    ReadStation0, // the same, always at station 00
    WriteList,    // 06 of the list's selected entry
    WriteValue,   // 06 of one typed value
    WriteBoth,    // 10 of channel 1 and channel 2 values
    Fixed,        // 06 of the row's fixed value: restart and communication reset
};

// What a read does to a field before asking: blank text, empty text, or no selection.
enum class Blank { Space, Empty, Selection };

// How a reply fills a row's fields: fields[i] from register i of the reply, by
// the field's value type.
enum class Decoding {
    None,              // writes and the restart: the reply fills nothing
    Value,             // each field shows its register
    BandedValue,       // as Value, and at 0.01 °C coloured by the calibration band
    ResetConfirmation, // the echo of the communication reset: its value confirms it
};

// Each row's own identity: what it asks of the module. A program finds the
// rows it sends by it, and the window binds its buttons to them. Listed in
// the table's order.
enum class Op : std::uint8_t {
    ReadCh1,
    ReadCh2,
    ReadChannels,
    ReadId,
    ReadModuleTemperature,
    ReadStation,
    ReadSpeed,
    ReadSensorType,
    ReadUpdateSpeed,
    ReadB1,
    ReadB2,
    ReadOffset1,
    ReadOffset2,
    ReadStopBits,
    ReadParity,
    ReadResistance1,
    ReadResistance2,
    ReadResistances,
    ReadBValues, // at station 00
    ReadOffsets, // at station 00
    WriteSpeed,
    WriteStopBits,
    WriteParity,
    WriteSensorType,
    WriteStation,
    WriteUpdateSpeed,
    WriteOffset1,
    WriteOffset2,
    WriteB1,
    WriteB2,
    WriteOffsets,
    WriteBValues,
    Restart,
    CommReset,
};

struct Command {
    Op op;
    Kind kind;
    int curCmd; // reply awaited; 0 for writes and the restart
    std::uint8_t function;
    std::uint16_t count;   // registers read or written
    Field fields[2];       // blanked and filled by reads; the values or list of writes
    Decoding decoding;     // how the awaited reply fills the fields
    Blank blank;           // how a read blanks its fields
    std::uint16_t address; // a fixed write's register; the others' are their first field's
    std::uint16_t value;   // what a fixed write writes
};

// Every request the module is sent.
std::span<const Command> CommandTable();
// The row of an op; every op has one.
const Command& FindRow(Op op);

// The register a row addresses for a model and resolution: its first field's.
std::uint16_t RowAddress(const Command& command, int model, bool tempHigh);

// What a request reads from the window's fields.
struct Inputs {
    std::function<QString(Field field)> text;
    std::function<int(Field field)> selection; // -1 when nothing is selected
    int model = ModelNone;
    bool tempHigh = false;
    // Round: the window's way with a typed value. Exact: a value between two
    // steps of its field, or outside what a script may write, is refused.
    Exactness exactness = Exactness::Round;
};

struct Request {
    enum Outcome {
        Send,        // frame is ready; set curCmd, blank, send
        NoSelection, // the list to write from has no selection
        BadValue,    // a field cannot be encoded; message names it and its range
    };
    Outcome outcome = Send;
    ByteArray frame; // as it goes on the wire, CRC included; empty unless Send
    int curCmd = 0;
    QString message;
    Field field = Field::None; // the offending field of BadValue
    bool offStep = false;      // BadValue only for lying between two steps of the field
};

// Composes the request of one row. Nothing is composed from a field that
// cannot be encoded: a bad value never reaches the wire.
Request ComposeRequest(const Command& command, const Inputs& inputs);

} // namespace protocol
