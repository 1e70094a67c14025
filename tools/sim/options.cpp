// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/sim/options.h"

#include <QCommandLineParser>
#include <QFile>
#include <QMap>
#include <algorithm>
#include <arpa/inet.h>
#include <cmath>
#include <functional>

namespace sim {

namespace {

// Turns the program's arguments into a ParsedOptions and builds the help text from the same table
// that defines the options. specs() says which options exist; settings() holds how a per-module
// value is checked and stored, so a new per-module option needs an entry in both. parseOptions()
// first fills one ModuleConfig from the plain options, then either uses it as the sole module or
// copies it for each --module value, whose own settings parseModule() lays over the copy. The
// value parsers report a refusal by their return value, and parseOptions() stops at the first one
// with a message in the result.
struct OptionSpec {
    // The long name goes last: optionNames() reports the last entry, and helpText() ends the list
    // of names there.
    QStringList names;
    QString valueName; // empty for a flag
    // Line breaks are placed by hand; helpText() indents each line but does not wrap.
    QString description;
};

// Sensor temperatures the options accept, in °C: the widest range of the
// sensors the models take (thermocouple type B reaches 1800 °C).
constexpr double MinTemperature = -200.0;
// settings() repeats both bounds as text in its error messages, so a change here needs one there
// too.
constexpr double MaxTemperature = 1800.0;
// Also spelled out in the messages for --delay and --split in parseOptions().
constexpr int MaxMilliseconds = 60000;
constexpr int MaxPort = 65535;
// Exception codes a refused write may draw: those libmodbus can send.
constexpr int MinExceptionCode = 1;
constexpr int MaxExceptionCode = 11;
constexpr int DefaultRefusalCode = static_cast<int>(Exception::DeviceFailure);

// One table feeds the parser, the help and optionNames(). An entry alone only makes an option
// acceptable: without code in parseOptions() that reads it, it has no effect. In the other
// direction, QCommandLineParser treats a name missing from here as not set.
const QList<OptionSpec>& specs() {
    static const QList<OptionSpec> list = {
        {{"model"}, "N|D|H|P|K", "Model to play: QTM830N, D, H, P or K. Required."},
        {{"address"}, "A", "Station address, 1 to 247 (default 1)."},
        {{"baud"},
         "B",
         "Line speed: 600, 1200, 2400, 4800, 9600, 19200, 38400, 43000, 56000,\n"
         "57600 or 115200 (default 9600)."},
        {{"parity"},
         "none|odd|even",
         "Parity (default none). A pseudo-terminal carries no parity bit; of what\n"
         "the other side set, only odd parity shows. So a module set to odd answers\n"
         "only a line set to odd, and one set to none or even only a line set to\n"
         "none or even: none and even cannot be told apart."},
        {{"stop"}, "1|2", "Stop bits (default 1)."},
        {{"module"},
         "M:A[,..]",
         "A module on a bus of several: model M at station A, for example\n"
         "--module N:1 --module K:7,baud=19200 --module P:200. After a comma it takes\n"
         "baud=, parity=, stop=, temp1=, temp2= and id= of its own; the options of\n"
         "those names give every module's default. Each module has its own hardware\n"
         "ID (--id, or 14972, counted up from the first). Replaces --model and\n"
         "--address."},
        {{"link"}, "PATH", "Also make PATH a symbolic link to the device; removed on exit."},
        {{"modbus-tcp"},
         "HOST:PORT",
         "Serve Modbus TCP on HOST (an IPv4 address, as 127.0.0.1) and PORT (0: one\n"
         "the system picks) instead of a pseudo-terminal; the first line on standard\n"
         "output is then HOST:PORT as listened on. One module is a native device: the\n"
         "unit id is the station on its own line, and it answers its station and 0.\n"
         "With --module it is a gateway in front of its bus: the unit id picks the\n"
         "module, a station that does not answer (or where several collide) draws\n"
         "exception 0B and a unit id above 247 exception 0A. --delay and --split act\n"
         "on each reply; --bad-crc, --noise and --link need a serial line."},
        {{"tcp"},
         "HOST:PORT",
         "Also serve the line as raw RTU over TCP on HOST (an IPv4 address, as\n"
         "127.0.0.1) and PORT (0: one the system picks), as a serial device server\n"
         "in raw mode does: bytes pass as they are, one client at a time, a new one\n"
         "taking the line from the one before. The first line on standard output is\n"
         "then the address to connect to, as tcp://127.0.0.1:36001; the\n"
         "pseudo-terminal stays at the modules' line settings."},
        {{"temp1"}, "C", "CH1 sensor temperature in degrees Celsius (default 25)."},
        {{"temp2"}, "C", "CH2 sensor temperature in degrees Celsius (default 25)."},
        {{"id"}, "N", "Hardware ID, 0 to 65535, decimal or 0x hexadecimal (default 14972)."},
        {{"drift"}, "", "Let the temperatures wander slowly, within 0.75 C of their values."},
        {{"sensor-error"},
         "1|2",
         "That channel's sensor is broken and reads -2048. Give it twice for both."},
        {{"delay"}, "MS", "Wait MS milliseconds before each reply."},
        {{"drop"}, "N", "Ignore every N-th request (1: all of them)."},
        {{"silent-after"},
         "N",
         "Answer the first N requests, then none: a module that stops answering\n"
         "halfway through a run."},
        {{"bad-crc"}, "N", "Corrupt the CRC of every N-th reply."},
        {{"split"}, "MS", "Send each reply in two parts, MS milliseconds apart."},
        {{"noise"}, "", "Send a few garbage bytes now and then while the line is idle."},
        {{"refuse-write"},
         "ADDRESS[:CODE]",
         "Answer a write to the register at ADDRESS (decimal, or hexadecimal with\n"
         "0x, as 0x0258) with Modbus exception CODE, 1 to 11 (default 04, device\n"
         "failure), and change nothing. A write of several registers that includes\n"
         "it is refused whole. Give it again for more registers."},
        {{"own-address"},
         "",
         "Answer requests to station 0 from the module's own address, as some\n"
         "modules do, rather than from station 0."},
        {{"v", "verbose"}, "", "Trace every frame heard and sent on standard error."},
        {{"h", "help"}, "", "Show this help and exit."},
    };
    return list;
}

// The three texts go through a single arg() call, which fills all places in one pass. With chained
// calls, a value typed as "%1" could be taken for a place to fill.
QString invalid(const QString& option, const QString& expected, const QString& value) {
    return QStringLiteral("--%1 expects %2, not '%3'").arg(option, expected, value);
}

// A whole number within [min, max]; decimal, or hexadecimal with 0x when `anyBase`.
// Never octal: 0100 is a hundred, as a reader takes it.
bool wholeNumber(const QString& text, int min, int max, int& out, bool anyBase = false) {
    bool ok = false;
    const QString t = text.trimmed();
    const bool hex = anyBase && t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive);
    // Parsed as 64 bits so that a number too large for int still reaches the range check below
    // instead of wrapping into range. With `anyBase`, "0x0258" loses its first two characters and
    // "0258" is read in base 16, giving 600.
    const qlonglong v = hex ? t.mid(2).toLongLong(&ok, 16) : t.toLongLong(&ok, 10);
    if (!ok || v < min || v > max)
        return false;
    // `out` is written only on success, so a caller's default survives a refused text.
    out = static_cast<int>(v);
    return true;
}

bool parseModel(const QString& text, Model& model) {
    // Both the letter and the full name are taken, in either case: "qtm830n" becomes "QTM830N",
    // and dropping the six characters of the prefix leaves "N".
    QString v = text.trimmed().toUpper();
    if (v.startsWith("QTM830"))
        v = v.mid(6);
    static const QMap<QString, Model> models = {
        {"N", Model::N}, {"D", Model::D}, {"H", Model::H}, {"P", Model::P}, {"K", Model::K}};
    if (!models.contains(v))
        return false;
    model = models.value(v);
    return true;
}

bool parseTemperature(const QString& text, double& out) {
    bool ok = false;
    const double t = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(t) || t < MinTemperature || t > MaxTemperature)
        return false;
    out = t;
    return true;
}

// What one module can be given, by --NAME for the one module (or every module of
// a bus) and by NAME=VALUE in a --module value.
struct Setting {
    // Serves as the command-line option's name and as the key inside a --module value. It is
    // compared with lower-cased text, so it must be lower case here.
    const char* name;
    // Completes the sentence "expects ..., not ..." in both error messages.
    const char* expected;
    // Returns false for a value it refuses and then leaves the ModuleConfig as it was.
    std::function<bool(const QString&, ModuleConfig&)> set;
};

// Used twice: parseOptions() walks the list to set the defaults, and parseModule() looks up single
// entries to override them. Both ways therefore accept the same values.
const QList<Setting>& settings() {
    static const QList<Setting> list = {
        {"baud", "one of 600, 1200, 2400, 4800, 9600, 19200, 38400, 43000, 56000, 57600, 115200",
         [](const QString& v, ModuleConfig& m) {
             int baud = 0;
             // The bounds up to 1000000 are only a coarse filter for the number; speedIndexOf()
             // decides whether the speed is supported, and a negative index means it is not.
             const int index = wholeNumber(v, 1, 1000000, baud) ? speedIndexOf(baud) : -1;
             if (index < 0)
                 return false;
             m.speedIndex = index;
             return true;
         }},
        {"parity", "none, odd or even",
         [](const QString& v, ModuleConfig& m) {
             // The position in this list is the value stored: none 0, odd 1, even 2. PtyServer
             // compares the index with 1 to recognise odd parity, so the order must stay.
             const int i = QStringList{"none", "odd", "even"}.indexOf(v.trimmed().toLower());
             if (i < 0)
                 return false;
             m.parityIndex = i;
             return true;
         }},
        {"stop", "1 or 2",
         [](const QString& v, ModuleConfig& m) {
             if (v.trimmed() != "1" && v.trimmed() != "2")
                 return false;
             // The stored value is an index, not a count: "1" gives 0 and "2" gives 2. Index 1
             // cannot be chosen here; PtyServer treats any index but 0 as two stop bits.
             m.stopIndex = v.trimmed() == "1" ? 0 : 2;
             return true;
         }},
        {"temp1", "a temperature from -200 to 1800",
         [](const QString& v, ModuleConfig& m) { return parseTemperature(v, m.temperature[0]); }},
        {"temp2", "a temperature from -200 to 1800",
         [](const QString& v, ModuleConfig& m) { return parseTemperature(v, m.temperature[1]); }},
        {"id", "a number from 0 to 65535",
         [](const QString& v, ModuleConfig& m) {
             int id = 0;
             // The final `true` admits hexadecimal, so 0x1234 and 4660 give the same ID.
             if (!wholeNumber(v, 0, 0xFFFF, id, true))
                 return false;
             m.hardwareId = static_cast<std::uint16_t>(id);
             return true;
         }},
    };
    return list;
}

// MODEL:STATION[,NAME=VALUE...], for example K:7,baud=19200,id=0x1234.
bool parseModule(const QString& text, ModuleConfig& m, QString& error) {
    // split() returns at least one part even for an empty text, so first() is valid.
    // "K:7,baud=19200" gives the head "K:7" and one setting; a trailing comma gives an empty part,
    // which is refused below as an unknown setting.
    const QStringList parts = text.split(',');
    const QStringList head = parts.first().split(':');
    // The checks write straight into `m`, so after a failure it may be half changed, for example
    // with the model set but not the station. The caller must then discard it, as parseOptions()
    // does.
    if (head.size() != 2 || !parseModel(head[0], m.model) ||
        !wholeNumber(head[1], 1, 247, m.address)) {
        error = invalid(
            "module", "MODEL:STATION such as K:7 (model N, D, H, P or K, station 1 to 247)", text);
        return false;
    }
    for (int i = 1; i < parts.size(); ++i) {
        // Only the first '=' separates name and value. Without one, `eq` is -1 and left(-1)
        // returns the whole part, so a bare "baud" would match a setting by name; the test `eq >
        // 0` in the search stops that.
        const int eq = parts[i].indexOf('=');
        const QString name = parts[i].left(eq).trimmed().toLower();
        const QString value = parts[i].mid(eq + 1);
        const auto it = std::find_if(settings().begin(), settings().end(),
                                     [&](const Setting& s) { return eq > 0 && name == s.name; });
        if (it == settings().end()) {
            error = QStringLiteral("--module %1: '%2' is none of baud=, parity=, stop=, temp1=, "
                                   "temp2=, id=")
                        .arg(text, parts[i]);
            return false;
        }
        // Settings apply from left to right over the defaults already in `m`, so in
        // "baud=9600,baud=19200" the last one stands.
        if (!it->set(value, m)) {
            error = QStringLiteral("--module %1: %2 expects %3, not '%4'")
                        .arg(text, name, it->expected, value);
            return false;
        }
    }
    return true;
}

// ADDRESS[:CODE], for example 0x0258:03.
bool parseRefusedWrite(const QString& text, RefusedWrite& out) {
    const QStringList parts = text.split(':');
    int address = 0;
    // Stays in force when no colon is given. A colon with nothing after it is refused, because the
    // empty code is no number.
    int code = DefaultRefusalCode;
    // The address may be hexadecimal but the code is decimal only, leading zeros allowed:
    // "0x0258:03" gives address 600 and code 3, while "0x0258:0x03" is refused.
    if (parts.size() > 2 || !wholeNumber(parts[0], 0, 0xFFFF, address, true) ||
        (parts.size() == 2 && !wholeNumber(parts[1], MinExceptionCode, MaxExceptionCode, code)))
        return false;
    out.address = static_cast<std::uint16_t>(address);
    out.code = static_cast<std::uint8_t>(code);
    return true;
}

// HOST:PORT, the host an IPv4 address: libmodbus listens on no name.
std::optional<SimOptions::ModbusTcp> parseModbusTcp(const QString& text) {
    const int colon = text.lastIndexOf(':');
    SimOptions::ModbusTcp tcp;
    in_addr parsed{};
    tcp.host = text.left(colon).toStdString();
    // inet_pton() is used purely as a check: it takes dotted IPv4 notation and refuses names and
    // an empty host, and the parsed address is not kept. The test for a missing colon comes first,
    // since left(-1) would have returned the whole text as the host.
    if (colon < 0 || ::inet_pton(AF_INET, tcp.host.c_str(), &parsed) != 1 ||
        !wholeNumber(text.mid(colon + 1), 0, MaxPort, tcp.port))
        return std::nullopt;
    return tcp;
}

} // namespace

QStringList optionNames() {
    QStringList names;
    for (const auto& s : specs())
        names << s.names.last();
    return names;
}

QString helpText() {
    QString text = QStringLiteral(
        "Usage: qtm830-sim --model N|D|H|P|K [options]\n"
        "       qtm830-sim --module M:A --module M:A... [options]\n"
        "\n"
        "Plays one QTM830 temperature transmitter module on a new pseudo-terminal,\n"
        "answering Modbus RTU requests as the module does. The first line on standard\n"
        "output is the device to open (for example /dev/pts/3); serving goes on until\n"
        "Ctrl-C or SIGTERM. Like a real module it understands requests only at its own\n"
        "line speed, stop bits and (as far as a pseudo-terminal shows) parity, and\n"
        "takes a new station address or line setting at its restart (55AA to register\n"
        "0025). Requests to station 0 are answered as if addressed to the module, with\n"
        "station 0 in the reply (or its own address, with --own-address).\n"
        "\n"
        "With --module it plays several modules on one RS-485 bus, all on the one\n"
        "pseudo-terminal. A request goes to every module; the module of its station\n"
        "answers, if it listens at the line's settings. A request that several modules\n"
        "answer (station 0, or a station two modules share) makes them transmit at\n"
        "the same instant: their bytes overlap on the wire, where a 0 bit wins, and\n"
        "what arrives fails its check.\n"
        "\n"
        "Options:\n");
    for (const auto& s : specs()) {
        QString head = QStringLiteral("  ");
        // One dash for a single letter, two for longer names: {"v", "verbose"} is printed as "-v,
        // --verbose".
        for (const auto& n : s.names)
            head += (n.size() == 1 ? "-" : "--") + n + (n == s.names.last() ? "" : ", ");
        if (!s.valueName.isEmpty())
            head += ' ' + s.valueName;
        text += head + '\n';
        for (const auto& line : s.description.split('\n'))
            text += QStringLiteral("      ") + line + '\n';
    }
    text += QStringLiteral(
        "\nExit status: 0 when stopped, 1 when the line fails, 2 for bad options.\n");
    return text;
}

ParsedOptions parseOptions(const QStringList& arguments) {
    // The status starts as Error, so an early return below needs to set nothing but the message.
    ParsedOptions result;
    QCommandLineParser parser;
    for (const auto& s : specs())
        parser.addOption(QCommandLineOption(s.names, s.description, s.valueName));
    // parse() only reports a failure, whereas process() would print a message and end the program
    // itself.
    if (!parser.parse(arguments)) {
        result.error = parser.errorText();
        return result;
    }
    // Tested before the required options, so --help works without --model. A command line that
    // fails to parse, for example through an unknown option, is still an error even with --help.
    if (parser.isSet("help")) {
        result.status = ParsedOptions::Status::Help;
        return result;
    }
    if (!parser.positionalArguments().isEmpty()) {
        result.error =
            QStringLiteral("unexpected argument '%1'").arg(parser.positionalArguments().first());
        return result;
    }

    SimOptions& o = result.options;
    // For a single module this is the final configuration; on a bus it is the template copied for
    // each --module value. What is common to all modules must therefore be set before the copies
    // are made.
    ModuleConfig m;
    const bool bus = parser.isSet("module");
    if (bus) {
        for (const char* single : {"model", "address"}) {
            if (parser.isSet(single)) {
                result.error = QStringLiteral("--%1 describes one module; with --module give it "
                                              "in each module's value")
                                   .arg(single);
                return result;
            }
        }
    } else if (!parser.isSet("model")) {
        result.error = QStringLiteral("choose the model to play with --model N|D|H|P|K");
        return result;
    } else if (!parseModel(parser.value("model"), m.model)) {
        result.error = invalid("model", "one of N, D, H, P, K", parser.value("model"));
        return result;
    }
    // Reached with --address set only for a single module, because the bus branch above has
    // already refused that option.
    if (parser.isSet("address") && !wholeNumber(parser.value("address"), 1, 247, m.address)) {
        result.error =
            invalid("address", "a station address from 1 to 247", parser.value("address"));
        return result;
    }
    // Line settings, temperatures and ID: for the one module, or the default of every
    // module on the bus.
    for (const auto& setting : settings()) {
        // When an option is repeated, value() returns the last one given.
        if (parser.isSet(setting.name) && !setting.set(parser.value(setting.name), m)) {
            result.error = invalid(setting.name, setting.expected, parser.value(setting.name));
            return result;
        }
    }
    // Drift and sensor errors have no key in a --module value, so on a bus they hold for every
    // module.
    m.drift = parser.isSet("drift");
    for (const auto& v : parser.values("sensor-error")) {
        int ch = 0;
        if (!wholeNumber(v, 1, 2, ch)) {
            result.error = invalid("sensor-error", "channel 1 or 2", v);
            return result;
        }
        // Channels count from 1 on the command line and from 0 in the array; the range check above
        // keeps the index at 0 or 1.
        m.sensorError[ch - 1] = true;
    }
    if (!bus) {
        o.modules.push_back(m);
    } else {
        const QStringList values = parser.values("module");
        for (int i = 0; i < values.size(); ++i) {
            ModuleConfig each = m;
            // Each module its own hardware ID unless its value names one.
            each.hardwareId = static_cast<std::uint16_t>(m.hardwareId + i);
            if (!parseModule(values[i], each, result.error))
                return result;
            o.modules.push_back(each);
        }
    }

    // A reference into the result, so the targets in the table below write directly to what the
    // caller receives.
    Faults& f = o.faults;
    const struct {
        const char* name;
        int min;
        int max;
        const char* expected;
        int* target;
    } numbers[] = {
        {"delay", 0, MaxMilliseconds, "milliseconds from 0 to 60000", &f.delayMs},
        {"split", 0, MaxMilliseconds, "milliseconds from 0 to 60000", &f.splitMs},
        {"drop", 1, 1000000, "a whole number from 1 to 1000000", &f.dropEvery},
        {"silent-after", 1, 1000000, "a whole number from 1 to 1000000", &f.silentAfter},
        {"bad-crc", 1, 1000000, "a whole number from 1 to 1000000", &f.badCrcEvery},
    };
    // An option that is not given leaves its target at the default from Faults. PtyServer acts on
    // these numbers only when they are above 0, so --delay 0 and --split 0 are valid and mean no
    // wait.
    for (const auto& n : numbers) {
        if (parser.isSet(n.name) && !wholeNumber(parser.value(n.name), n.min, n.max, *n.target)) {
            result.error = invalid(n.name, n.expected, parser.value(n.name));
            return result;
        }
    }
    // The order given is kept: PtyServer::refusal() returns the code of the first entry that falls
    // within a write, so of two entries for one address the earlier decides.
    for (const auto& v : parser.values("refuse-write")) {
        RefusedWrite r;
        if (!parseRefusedWrite(v, r)) {
            result.error = invalid("refuse-write",
                                   "a register address from 0 to 0xFFFF, then optionally a colon "
                                   "and an exception code from 1 to 11, as 0x0258:03",
                                   v);
            return result;
        }
        f.refusedWrites.push_back(r);
    }
    f.noise = parser.isSet("noise");
    f.ownAddress = parser.isSet("own-address");

    if (parser.isSet("link")) {
        // encodeName() turns the path into the bytes the file system uses, rather than assuming
        // UTF-8.
        o.link = QFile::encodeName(parser.value("link")).toStdString();
        // An empty string in SimOptions means that no link is wanted, so an empty path has to be
        // refused here or the option would be silently ignored.
        if (o.link.empty()) {
            result.error = QStringLiteral("--link expects a path");
            return result;
        }
    }
    o.verbose = parser.isSet("verbose");
    if (parser.isSet("modbus-tcp")) {
        o.modbusTcp = parseModbusTcp(parser.value("modbus-tcp"));
        if (!o.modbusTcp) {
            result.error = invalid("modbus-tcp",
                                   "an IPv4 address and a port from 0 to 65535, "
                                   "as 127.0.0.1:1502",
                                   parser.value("modbus-tcp"));
            return result;
        }
        // parseModbusTcp() leaves this at false. It depends on whether --module was used, not on
        // how many modules there are: a single --module also makes a gateway.
        o.modbusTcp->gateway = bus;
        // Refused rather than ignored, so that nobody believes a fault is being played when it is
        // not. --delay and --split stay allowed.
        for (const char* serialOnly : {"bad-crc", "noise", "link"}) {
            if (parser.isSet(serialOnly)) {
                result.error =
                    QStringLiteral("--%1 acts on a serial line, which --modbus-tcp has not")
                        .arg(serialOnly);
                return result;
            }
        }
    }
    if (parser.isSet("tcp")) {
        const auto listen = parseModbusTcp(parser.value("tcp"));
        if (!listen) {
            result.error = invalid("tcp",
                                   "an IPv4 address and a port from 0 to 65535, "
                                   "as 127.0.0.1:36001",
                                   parser.value("tcp"));
            return result;
        }
        // Needs `o.modbusTcp` already filled in, so this block must follow the one for
        // --modbus-tcp.
        if (o.modbusTcp) {
            result.error = QStringLiteral("--tcp and --modbus-tcp serve the bus two ways: "
                                          "choose one");
            return result;
        }
        // Only host and port are carried over; the gateway flag has no meaning for raw bytes.
        o.tcp = SimOptions::RawTcp{listen->host, listen->port};
    }
    // The one place that sets Run. A new check belongs above it, so that a refused command line
    // cannot come back as ready to run.
    result.status = ParsedOptions::Status::Run;
    return result;
}

} // namespace sim
