#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <span>

// The requests behind the main window's buttons: one row of data per button,
// and the composition of its command text from the window's fields.
namespace protocol {

// Model index of the model list: the offsets of N, D and H live in other
// registers, with another scale, than those of P and K.
enum ModelIndex { ModelNone = -1, ModelN = 0, ModelD = 1, ModelH = 2, ModelP = 3, ModelK = 4 };

// Sensor types of model K are stored with this added to the list index.
constexpr int kThermocoupleTypeBase = 16;

enum class Kind {
    Read,         // station address + text
    ReadStation0, // complete text, always station 00
    WriteList,    // station address + text + the list's selected index
    WriteValue,   // station address + register text + one 16-bit value
    WriteBoth,    // station address + header + channel 1 and channel 2 values
    Fixed,        // station address + text: restart and communication reset
};

// Which of a row's two texts applies: the first when the condition holds.
enum class Condition { Always, TempHigh, ModelNDH };

// How a typed field becomes a 16-bit register value.
enum class Encoding {
    None,
    Station, // whole number 0 to 255: the station address byte
    U16,     // whole number 0 to 65535
    S16,     // whole number -32768 to 32767
    Offset,  // degrees, times 100 for N, D, H and times 10 for P, K, then as S16
};

// What a read does to a field before asking: blank text, empty text, or no selection.
enum class Blank { Space, Empty, Selection };

struct BlankField {
    const char* field;
    Blank how;
};

// How a reply fills a row's fields: fields[i] from register i of the reply
// (the first register, then the second of a two-register read).
enum class Decoding {
    None,              // writes and the restart: the reply fills nothing
    Temperature,       // 0.1 °C, or 0.01 °C when the high resolution is checked
    BandedTemperature, // as Temperature, and at 0.01 °C coloured by the calibration band
    ModuleTemperature, // 0.1 °C whatever the resolution
    Offset,            // signed: 0.01 °C for N, D and H, 0.1 °C for P and K
    Unsigned,          // the register as a whole number
    Selection,         // the register's low byte is the list's entry
    SensorType,        // as Selection; model K's types are stored kThermocoupleTypeBase higher
    ResetConfirmation, // the echo of the communication reset: its value confirms it
};

struct Command {
    const char* button;
    Kind kind;
    int curCmd; // reply awaited; 0 for writes and the restart
    Condition condition;
    const char* text;      // when the condition holds (or always)
    const char* otherText; // otherwise
    const char* fields[2]; // blanked and filled by reads; the values or list of writes
    Decoding decoding;     // how the awaited reply fills the fields
    Blank blank;           // how a read blanks its fields
    Encoding encoding;
};

// Every button that talks to the module.
std::span<const Command> CommandTable();
const Command* FindCommand(const QString& button);
// The row whose reply code is curCmd; none for 0, the code of writes.
const Command* FindReply(int curCmd);

// What a request reads from the window, looked up by control name.
struct Inputs {
    std::function<QString(const char* field)> text;
    std::function<int(const char* field)> selection; // -1 when nothing is selected
    int model = ModelNone;
    bool tempHigh = false;
};

struct Request {
    enum Outcome {
        Send,        // commandText is ready; set curCmd, blank, send
        NoSelection, // the list to write from has no selection
        BadValue,    // a field cannot be encoded; message names it and its range
    };
    Outcome outcome = Send;
    QString commandText;
    int curCmd = 0;
    QString message;
    QString field; // the offending field of BadValue
};

// Composes the request of one button. Nothing is composed from a field that
// cannot be encoded: a bad value never reaches the wire.
Request ComposeRequest(const Command& command, const Inputs& inputs);

// The name shown to the technician for a field, in a refusal message.
QString FieldLabel(const char* field);

} // namespace protocol
