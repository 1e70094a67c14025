// SPDX-License-Identifier: GPL-3.0-or-later
#include "ctl/options.h"
#include "ctl/tr.h"

#include "ctl/watchoptions.h"
#include "protocol/parameters.h"
#include "serial/global.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

namespace ctl {

namespace {

struct NamedCommand {
    const char* name;
    Command command;
};
constexpr NamedCommand kCommands[] = {
    {"list", Command::List},   {"scan", Command::Scan},   {"read", Command::Read},
    {"write", Command::Write}, {"apply", Command::Apply}, {"restart", Command::Restart},
    {"watch", Command::Watch}, {"raw", Command::Raw},     {"help", Command::Help},
};

bool WholeNumber(const QString& text, int low, int high, int& out) {
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    if (!ok || value < low || value > high)
        return false;
    out = value;
    return true;
}

// One station (0 to 247), or stations 1 to 247 as a list of numbers and ranges:
// "1,7,20-24". Each station once, in the order given.
bool Stations(const QString& text, std::vector<int>& out) {
    std::vector<int> stations;
    for (const QString& part : text.split(QLatin1Char(','))) {
        const QStringList ends = part.split(QLatin1Char('-'));
        int first = 0;
        int last = 0;
        if (ends.size() > 2 || !WholeNumber(ends.front(), 0, kMaxStation, first) ||
            !WholeNumber(ends.back(), 0, kMaxStation, last) || last < first)
            return false;
        for (int station = first; station <= last; ++station) {
            if (std::find(stations.begin(), stations.end(), station) != stations.end())
                return false;
            stations.push_back(station);
        }
    }
    // Station 0 reaches every module at once: alone, or not at all.
    if (stations.size() > 1 && std::find(stations.begin(), stations.end(), 0) != stations.end())
        return false;
    out = stations;
    return true;
}

// A plain argument that names ports rather than a parameter, value or file:
// COMn or \\.\COMn, a path under /dev/, or anything else that leads to a device (such as a
// link to a pseudo-terminal); several of them separated by commas.
bool NamesPorts(const QString& argument) {
    static const QRegularExpression com(QStringLiteral(R"(^(\\\\\.\\)?COM[0-9]+$)"),
                                        QRegularExpression::CaseInsensitiveOption);
    const QStringList names = argument.split(QLatin1Char(','));
    return std::all_of(names.begin(), names.end(), [](const QString& name) {
        if (com.match(name).hasMatch() || name.startsWith(QLatin1String("/dev/")))
            return true;
        const QFileInfo info(name);
        return name.contains(QLatin1Char('/')) && info.exists() && !info.isFile() && !info.isDir();
    });
}

QString Invalid(const char* option, const QString& value, const QString& expected) {
    return Text::tr("--%1 expects %2, not \"%3\"").arg(QLatin1String(option), expected, value);
}

} // namespace

ParsedOptions ParseOptions(const QStringList& arguments) {
    ParsedOptions result;
    Options& o = result.options;

    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption port(QStringList{"p", "port"}, QString(), "PORT");
    const QCommandLineOption address(QStringList{"a", "address"}, QString(), "STATION");
    const QCommandLineOption model(QStringList{"m", "model"}, QString(), "MODEL");
    const QCommandLineOption baud(QStringList{"b", "baud"}, QString(), "BITS");
    const QCommandLineOption parity("parity", QString(), "PARITY");
    const QCommandLineOption stop("stop", QString(), "BITS");
    const QCommandLineOption fine("fine");
    const QCommandLineOption timeout("timeout", QString(), "MS");
    const QCommandLineOption retries("retries", QString(), "N");
    const QCommandLineOption verbose(QStringList{"v", "verbose"});
    const QCommandLineOption json("json");
    const QCommandLineOption csv("csv");
    const QCommandLineOption noRestart("no-restart");
    const QCommandLineOption interval("interval", QString(), "MS");
    const QCommandLineOption count("count", QString(), "N");
    const QCommandLineOption duration("duration", QString(), "TIME");
    const QCommandLineOption yes("yes");
    const QCommandLineOption bus("bus");
    const QCommandLineOption help(QStringList{"h", "help"});
    const QCommandLineOption version("version");
    // Taken before the parse: the language is chosen ahead of any message.
    const QCommandLineOption lang("lang", QString(), "LANG");
    parser.addOptions({port,    address, model,    baud,  parity,   stop,      fine,
                       timeout, retries, verbose,  json,  csv,      noRestart, help,
                       version, lang,    interval, count, duration, yes,       bus});
    // raw write takes negative values, which the parser would take for options.
    const QStringList protectedArguments = ProtectNegativeNumbers(arguments);
    if (!parser.parse(protectedArguments)) {
        result.error = parser.errorText();
        return result;
    }
    if (parser.isSet(help)) {
        o.command = Command::Help;
        return result;
    }
    if (parser.isSet(version)) {
        o.command = Command::Version;
        return result;
    }

    QStringList positional = RestoreNegativeNumbers(parser.positionalArguments());
    if (positional.isEmpty()) {
        result.error =
            Text::tr("name a command: list, scan, read, write, apply, restart, watch or raw");
        return result;
    }
    const QString name = positional.takeFirst();
    bool known = false;
    for (const NamedCommand& command : kCommands) {
        if (name == QLatin1String(command.name)) {
            o.command = command.command;
            known = true;
        }
    }
    if (!known) {
        result.error =
            Text::tr(
                "unknown command \"%1\": list, scan, read, write, apply, restart, watch or raw")
                .arg(name);
        return result;
    }
    // Every command takes its ports as plain arguments too, before or after
    // the others; apply's first argument is its profile, whatever it names.
    QStringList plainPorts;
    if (o.command != Command::List && o.command != Command::Help) {
        for (qsizetype i = 0; i < positional.size();) {
            const bool profile = o.command == Command::Apply && i == 0;
            if (!profile && (o.command == Command::Scan || NamesPorts(positional[i])))
                plainPorts << positional.takeAt(i);
            else
                ++i;
        }
    }
    o.arguments = positional;

    for (const QString& value : parser.values(port)) {
        for (const QString& one : value.split(QLatin1Char(','))) {
            if (one.trimmed().isEmpty()) {
                result.error = Invalid("port", value, Text::tr("a device path or COMn"));
                return result;
            }
            o.ports << one.trimmed();
        }
    }
    for (const QString& value : plainPorts)
        o.ports << value.split(QLatin1Char(','), Qt::SkipEmptyParts);
    if (parser.isSet(address)) {
        const QString value = parser.value(address).trimmed();
        if (value == QLatin1String("found")) {
            o.stationsFound = true;
        } else if (!Stations(value, o.stations)) {
            result.error = Invalid("address", parser.value(address),
                                   Text::tr("a station from 0 to 247, a list of stations from 1 "
                                            "to 247 such as 1,7,20-24, or found"));
            return result;
        }
        o.station = o.stationsFound ? 0 : o.stations.front();
        o.stationGiven = true;
    }
    if ((o.command == Command::Watch || o.command == Command::Raw) &&
        (o.stationsFound || o.stations.size() > 1)) {
        result.error = Text::tr("watch and raw talk to one station: give --address one station");
        return result;
    }
    o.bus = parser.isSet(bus);
    if (o.bus && o.command != Command::Scan) {
        result.error = Text::tr("--bus is for scan; other commands take --address found");
        return result;
    }
    if (parser.isSet(model)) {
        o.model = protocol::ModelFromText(parser.value(model));
        if (o.model == protocol::ModelNone) {
            result.error = Invalid("model", parser.value(model), Text::tr("N, D, H, P or K"));
            return result;
        }
    }
    if (parser.isSet(baud)) {
        if (!WholeNumber(parser.value(baud), 1, 1 << 30, o.line.baud) ||
            Global::GetBaudIndex(o.line.baud) < 0) {
            QStringList speeds;
            for (const std::string& rate : Global::BaudTable())
                speeds << QString::fromStdString(rate);
            result.error = Invalid("baud", parser.value(baud),
                                   Text::tr("a speed the serial port can be set to: %1")
                                       .arg(speeds.join(QStringLiteral(", "))));
            return result;
        }
        o.baudGiven = true;
    }
    if (parser.isSet(parity)) {
        const int entry = protocol::ListEntryOf(protocol::Field::Parity, protocol::ModelNone,
                                                parser.value(parity));
        if (entry < 0) {
            result.error = Invalid("parity", parser.value(parity), Text::tr("none, odd or even"));
            return result;
        }
        o.line.parity = master::ParityOfEntry(entry);
    }
    if (parser.isSet(stop)) {
        if (!WholeNumber(parser.value(stop), 1, 2, o.line.stopBits)) {
            result.error = Invalid("stop", parser.value(stop), Text::tr("1 or 2"));
            return result;
        }
    }
    o.timeoutGiven = parser.isSet(timeout);
    if (parser.isSet(timeout) &&
        !WholeNumber(parser.value(timeout), 1, kMaxTimeoutMs, o.timeoutMs)) {
        result.error =
            Invalid("timeout", parser.value(timeout), Text::tr("milliseconds from 1 to 60000"));
        return result;
    }
    o.timeoutGiven = parser.isSet(timeout);
    if (parser.isSet(retries) && !WholeNumber(parser.value(retries), 0, kMaxRetries, o.retries)) {
        result.error = Invalid("retries", parser.value(retries), Text::tr("a number from 0 to 10"));
        return result;
    }
    if (parser.isSet(json) && parser.isSet(csv)) {
        result.error = Text::tr("choose one of --json and --csv");
        return result;
    }
    o.format = parser.isSet(json) ? Format::Json : parser.isSet(csv) ? Format::Csv : Format::Text;
    o.fine = parser.isSet(fine);
    o.verbose = parser.isSet(verbose);
    o.restart = !parser.isSet(noRestart);

    if (const QString error = ParseWatchOptions(
            o, parser.isSet(interval) ? std::optional(parser.value(interval)) : std::nullopt,
            parser.isSet(count) ? std::optional(parser.value(count)) : std::nullopt,
            parser.isSet(duration) ? std::optional(parser.value(duration)) : std::nullopt,
            parser.isSet(yes));
        !error.isEmpty()) {
        result.error = error;
        return result;
    }

    switch (o.command) {
    case Command::List:
    case Command::Scan:
        if (o.command == Command::List && !o.arguments.isEmpty()) {
            result.error = Text::tr("list takes no arguments");
            return result;
        }
        break;
    case Command::Read:
        if (o.arguments.isEmpty()) {
            result.error = Text::tr("read what? Name parameters or all");
            return result;
        }
        break;
    case Command::Write:
        if (o.arguments.isEmpty()) {
            result.error = Text::tr("write what? Give NAME=VALUE");
            return result;
        }
        break;
    case Command::Apply:
        if (o.arguments.size() != 1) {
            result.error = Text::tr("apply takes one profile file");
            return result;
        }
        break;
    case Command::Restart:
        if (!o.arguments.isEmpty()) {
            result.error = Text::tr("restart takes no arguments");
            return result;
        }
        break;
    case Command::Watch:
    case Command::Raw:
    case Command::Help:
    case Command::Version:
        break;
    }
    if ((o.command == Command::Read || o.command == Command::Write || o.command == Command::Apply ||
         o.command == Command::Restart || o.command == Command::Watch ||
         o.command == Command::Raw) &&
        o.ports.isEmpty()) {
        result.error =
            Text::tr("name the port of the module with --port, or as an argument of its own");
        return result;
    }
    return result;
}

QString CommandName(Command command) {
    if (command == Command::Version) {
        return QStringLiteral("version");
    }
    for (const NamedCommand& named : kCommands) {
        if (named.command == command) {
            return QLatin1String(named.name);
        }
    }
    return {};
}

static QString BusHelpText() {
    return Text::tr(
        "\n"
        "Several modules on one RS-485 bus (one port, each module at its own station):\n"
        "  -a 1,7,20-24          read, write, apply and restart go to each station in\n"
        "                        turn on each port (a bus carries one request at a time),\n"
        "                        ports side by side; a module that fails does not stop\n"
        "                        the others, and each line of the report names its station\n"
        "  -a found              every station a scan of the port's bus finds at the line\n"
        "                        settings given (--baud, --parity, --stop)\n"
        "  scan --bus [PORT...]  read stations 1 to 247 one by one wherever a module\n"
        "                        answers; scan does it by itself where station 0 draws\n"
        "                        garbage, as several modules answering at once do\n"
        "A profile that writes the station is refused for several modules of one port\n"
        "(they would share it), and where a module already answers at that station.\n"
        "  qtm830ctl scan --bus /dev/ttyUSB0 --baud 9600\n"
        "  qtm830ctl read all --port /dev/ttyUSB0 --address found -m N\n"
        "  qtm830ctl write offset1=0.25 --port /dev/ttyUSB0 --address 1,7,20-24 -m N\n");
}

static QString PortArgumentHelpText() {
    return Text::tr("\n"
                    "Every command also takes its ports as plain arguments, as scan does: COMn, a\n"
                    "path under /dev/ or a link to a device. Ports given by path are numbered\n"
                    "COM1, COM2, ... in the order given, the same on every run.\n"
                    "  qtm830ctl read all /dev/ttyUSB0 -m N\n"
                    "  qtm830ctl apply line7.ini /dev/ttyUSB0 /dev/ttyUSB1\n");
}

QString HelpText() {
    QString parameters;
    for (const protocol::Parameter& parameter : protocol::Parameters()) {
        parameters += QStringLiteral("  %1  %2\n")
                          .arg(QLatin1String(parameter.name), -13)
                          .arg(QCoreApplication::translate("protocol", parameter.about));
    }
    return Text::tr(
               "Usage: qtm830ctl COMMAND [ARGUMENTS] [OPTIONS]\n"
               "\n"
               "Reads and writes QTM830 temperature modules over Modbus RTU from a script,\n"
               "with the registers, scales and refusals of the window qtm830-config.\n"
               "\n"
               "Commands:\n"
               "  list                  the serial ports, numbered as the window numbers them\n"
               "                        (COMn), with the device and its /dev/serial/by-id name\n"
               "  scan [PORT...]        look for modules on the ports (all of them when none\n"
               "                        is named) at every line setting, as the window's finder\n"
               "  read NAME...|all      read parameters, or every parameter the model has\n"
               "  write NAME=VALUE...   write parameters, then read each back and compare\n"
               "  apply PROFILE         write a profile's settings, read back and compare; when\n"
               "                        the station or line settings change, restart the module\n"
               "                        (55AA to 0025), find it at its new settings and check\n"
               "                        every setting again there\n"
               "  restart               restart the module and find it again at the station and\n"
               "                        line settings it has stored\n"
               "\n"
               "Options:\n"
               "  -p, --port PORT       the module's port: a device path (/dev/ttyUSB0), a\n"
               "                        /dev/serial/by-id name or COMn. Give it again, or a\n"
               "                        comma-separated list, to work on several modules at once,\n"
               "                        one per port, side by side\n"
               "  -a, --address N       station address to talk to, 0 to 247 (default 1). A\n"
               "                        module also answers station 0 as its own, whatever its\n"
               "                        address: use 0 only with one module on the line\n"
               "  -m, --model M         QTM830 model: N, D, H, P or K. Needed for every parameter\n"
               "                        whose register or scale depends on the model, and for all\n"
               "  -b, --baud BITS       line speed (default 9600)\n"
               "      --parity P        none, odd or even (default none)\n"
               "      --stop N          stop bits, 1 or 2 (default 1)\n"
               "      --fine            temperatures at 0.01 °C (N, D, H), as the window's "
               "\"0.01度\"\n"
               "      --timeout MS      response timeout for each request (default 500)\n"
               "      --retries N       requests sent again after no reply or a damaged reply\n"
               "                        (default 2); an exception is never sent again\n"
               "      --no-restart      apply: write and verify only, do not restart\n"
               "  -v, --verbose         every frame sent and received, as the window's monitor\n"
               "                        shows it, on standard error\n"
               "      --json            results as one JSON document\n"
               "      --csv             results as CSV, one row per parameter\n"
               "      --lang zh|en      messages in Chinese or English, kept for the next run\n"
               "                        of qtm830ctl and qtm830-config (default: Chinese)\n"
               "  -h, --help            this help\n"
               "      --version         the program's version\n"
               "\n"
               "Parameters:\n"
               "%1"
               "  all            every parameter the model has (read)\n"
               "Values are printed as the window shows them: temperatures in °C, 错误 for a\n"
               "broken sensor, list entries by their text. --json adds each raw register.\n"
               "Values are written as typed into the window: offset1=0.25, speed=19200,\n"
               "stop=1.0 (or 1, 1.5, 2), parity=EVEN (or e), sensor=PT100. A value that cannot\n"
               "be sent is refused before anything is sent.\n"
               "\n"
               "Profiles (apply) are text files with one section and NAME = VALUE lines:\n"
               "  # comment lines start with # or ;\n"
               "  [module]\n"
               "  model = QTM830N\n"
               "  station = 5\n"
               "  speed = 19200\n"
               "  offset1 = 0.25\n"
               "  b1 = 3950\n"
               "Names as above, each at most once, only parameters that are written. model is\n"
               "optional with --model. The window saves and loads the same files. A profile\n"
               "with an unknown name or a bad value is refused, naming its line, before\n"
               "anything is sent.\n"
               "\n"
               "Output: results on standard output, one line per module in the order of the\n"
               "ports (--json: one document; --csv: one row per parameter); messages and the\n"
               "summary on standard error.\n"
               "\n"
               "Exit status: 0 when every module did what was asked; 1 when a module failed\n"
               "(no reply, an exception, a value that read back differently, a port that did\n"
               "not open); 2 for a usage or profile error, with nothing sent.\n"
               "\n"
               "Examples:\n"
               "  qtm830ctl list\n"
               "  qtm830ctl scan /dev/ttyUSB0\n"
               "  qtm830ctl read all --port /dev/ttyUSB0 --model N --json\n"
               "  qtm830ctl read ch1 ch2 --port COM3 --address 5 --baud 19200 --fine -m D\n"
               "  qtm830ctl write offset1=0.25 offset2=-0.1 --port /dev/ttyUSB0 -m N\n"
               "  qtm830ctl apply line7.ini --port /dev/ttyUSB0,/dev/ttyUSB1,/dev/ttyUSB2 --csv\n"
               "  qtm830ctl restart --port /dev/ttyUSB0 --address 5\n")
               .arg(parameters) +
           WatchHelpText() + BusHelpText() + PortArgumentHelpText();
}

QString NoReplyHint(const Options& options) {
    return Text::tr("no reply within %1 ms at %2; a slow module needs --timeout, an unknown one "
                    "scan")
        .arg(options.timeoutMs)
        .arg(master::SettingText(options.line));
}

QString VersionText() {
    return QStringLiteral("qtm830ctl %1\n").arg(QCoreApplication::applicationVersion());
}

} // namespace ctl
