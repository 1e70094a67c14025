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

// Turns the command line into an Options value, and holds the help, version and hint texts the
// program prints. ParseOptions finds the command, sorts plain arguments into ports and the
// command's own arguments, then checks the options one after another; the first failed check ends
// it with an error text. Help requests leave early with a topic, which HelpText later matches
// against the Pages table to build either one command's page or the general one. The command table
// serves both directions, name to Command while parsing and Command to name in CommandName. Help
// texts are stored untranslated and looked up as a page is built, so they follow the language in
// force by then.
struct NamedCommand {
    const char* name;
    Command command;
};
// Names are matched exactly, case included, so "Read" is unknown. Version has no row because it is
// asked for with an option and not a command word. A new command needs a row here, a page in
// Pages() and, where it talks to a module, a place in the port check at the end of ParseOptions.
constexpr NamedCommand kCommands[] = {
    {"list", Command::List},       {"scan", Command::Scan},   {"read", Command::Read},
    {"write", Command::Write},     {"apply", Command::Apply}, {"compare", Command::Compare},
    {"restart", Command::Restart}, {"watch", Command::Watch}, {"raw", Command::Raw},
    {"help", Command::Help},
};

// Reads a decimal number within low and high, both included, with spaces around it ignored. Empty
// text, "1.5", "0x10" and a number too large for int make toInt fail. out is written on success
// alone, so a caller may pass a field that already holds its default and find it untouched after a
// refusal.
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
    // Gathered apart from out, so a list refused halfway, such as "1,7,300", leaves the caller's
    // list as it was.
    std::vector<int> stations;
    for (const QString& part : text.split(QLatin1Char(','))) {
        // A single number gives one part, which is then both front and back: "7" becomes the range
        // 7 to 7. "20-24" gives two parts, and "1-2-3" three, which is refused. "-5" splits into
        // an empty text and "5", and the empty text is no number, so a negative station is refused
        // too.
        const QStringList ends = part.split(QLatin1Char('-'));
        int first = 0;
        int last = 0;
        if (ends.size() > 2 || !WholeNumber(ends.front(), 0, kMaxStation, first) ||
            !WholeNumber(ends.back(), 0, kMaxStation, last) || last < first)
            return false;
        // Both ends have passed WholeNumber, so the loop is bounded by kMaxStation.
        for (int station = first; station <= last; ++station) {
            // A repeated station refuses the whole list; it is not dropped quietly. "1-5,3" fails
            // at the 3, because 1 to 5 are already in the list. Callers can therefore count on
            // distinct entries.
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
    // The anchors make the whole name match: "com3" and "\\.\COM12" do, "COM" without digits and
    // "COM3x" do not. The expression is static, so it is built once and the lambda below can use
    // it without a capture.
    static const QRegularExpression com(QStringLiteral(R"(^(\\\\\.\\)?COM[0-9]+$)"),
                                        QRegularExpression::CaseInsensitiveOption);
    // Empty parts are kept, and an empty part names no port, so "COM3,,COM4" as a whole is not
    // taken for ports. An empty argument still gives one empty part, so all_of has something to
    // reject and does not answer true for an empty list.
    const QStringList names = argument.split(QLatin1Char(','));
    return std::all_of(names.begin(), names.end(), [](const QString& name) {
        if (com.match(name).hasMatch() || name.startsWith(QLatin1String("/dev/")))
            return true;
        // QFileInfo follows symbolic links, so what counts is the thing a link leads to: a link to
        // a terminal device passes, a link to a profile file does not. The slash is required so
        // that a bare word such as a parameter name is not taken for a device that happens to have
        // that name in the working directory.
        const QFileInfo info(name);
        return name.contains(QLatin1Char('/')) && info.exists() && !info.isFile() && !info.isDir();
    });
}

// The three texts go into one arg() call, which fills the places in a single pass. With chained
// calls, a typed value or an earlier text holding "%1" or "%3" would itself be filled in by the
// next call.
QString Invalid(const char* option, const QString& value, const QString& expected) {
    return Text::tr("--%1 expects %2, not \"%3\"").arg(QLatin1String(option), expected, value);
}

} // namespace

// The order of the steps matters. Version and help are answered first, so "read --help" works
// without a port or a parameter; the command must be known before plain arguments can be told from
// ports; and argument counts are checked last, once the ports have been taken out. A non-empty
// error in the result means the options are filled only up to the point of refusal and must not be
// acted on.
ParsedOptions ParseOptions(const QStringList& arguments) {
    ParsedOptions result;
    // A reference into the result, so what is stored through o is already in place at each return
    // below.
    Options& o = result.options;
    // Returns a copy of the result with the error set, so a check can refuse and leave the
    // function in one statement.
    const auto refuse = [&result](const QString& error) {
        result.error = error;
        return result;
    };

    QCommandLineParser parser;
    // A word after a single dash is read as a long option: "-baud 9600" means --baud 9600. The
    // price is that short options cannot be run together, so -v and -h have to be typed apart.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    // The value name is what makes the parser expect a value; an option declared without one is a
    // plain switch. The descriptions are left empty because the help pages are built from the
    // texts further down, not by the parser.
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
    const QCommandLineOption onlyDifferent("only-different");
    const QCommandLineOption interval("interval", QString(), "MS");
    const QCommandLineOption count("count", QString(), "N");
    const QCommandLineOption duration("duration", QString(), "TIME");
    const QCommandLineOption yes("yes");
    const QCommandLineOption bus("bus");
    const QCommandLineOption audit("audit", QString(), "FILE");
    const QCommandLineOption operatorName("operator", QString(), "NAME");
    const QCommandLineOption noAudit("no-audit");
    const QCommandLineOption help(QStringList{"h", "help"});
    const QCommandLineOption version("version");
    // Taken before the parse: the language is chosen ahead of any message.
    const QCommandLineOption lang("lang", QString(), "LANG");
    // An option has to be added here as well as declared above: parse() refuses a name it was not
    // given, and isSet() and values() cannot find it.
    parser.addOptions({port,     address, model,    baud, parity,    stop,         fine,    timeout,
                       retries,  verbose, json,     csv,  noRestart, help,         version, lang,
                       interval, count,   duration, yes,  bus,       onlyDifferent});
    parser.addOptions({audit, operatorName, noAudit});
    // raw write takes negative values, which the parser would take for options.
    const QStringList protectedArguments = ProtectNegativeNumbers(arguments);
    // parse() reports a failure and returns, where process() would print a message and end the
    // program. An unknown option or a missing value thus comes back to the caller as an error like
    // the others.
    if (!parser.parse(protectedArguments))
        return refuse(parser.errorText());
    // --version settles the run at once: a command word or a bad option value beside it is not
    // looked at. With --help also given, help wins.
    if (parser.isSet(version) && !parser.isSet(help)) {
        o.command = Command::Version;
        return result;
    }

    // Undoes the protection applied before the parse. It has to come before the arguments are
    // examined, since the command's own arguments are copied from this list.
    QStringList positional = RestoreNegativeNumbers(parser.positionalArguments());
    // With --help alone the result goes back with no topic and no error, for the general page.
    if (positional.isEmpty()) {
        if (parser.isSet(help))
            return result;
        return refuse(Text::tr("name a command: list, scan, read, write, apply, compare, trim, "
                               "restart, watch or raw"));
    }
    // Looks a word up in kCommands and, when it is not there, sets the result's error itself.
    // Callers need only pass the result on. It serves both the command word and the topic after
    // help.
    const auto known = [&result](const QString& name) -> std::optional<Command> {
        for (const NamedCommand& command : kCommands) {
            if (name == QLatin1String(command.name))
                return command.command;
        }
        result.error = Text::tr("unknown command \"%1\": list, scan, read, write, apply, compare, "
                                "trim, restart, watch or raw")
                           .arg(name);
        return std::nullopt;
    };
    // Takes the command off the list, so the positions below count from the argument after it:
    // index 0 is apply's profile, not the word apply.
    const std::optional<Command> named = known(positional.takeFirst());
    if (!named)
        return result;
    o.command = *named;
    // "read --help" and "help read" alike; "help --help" is help's own page.
    if (o.command == Command::Help || parser.isSet(help)) {
        // Sets the topic for --help. "read --help" gives Read; "help --help" gives Help; plain
        // "help" skips this and, with nothing after it, leaves the topic unset for the general
        // page.
        if (o.command != Command::Help || parser.isSet(help))
            o.helpTopic = o.command;
        // A word after help replaces the topic set above, so "help --help read" shows read's page.
        // If the word is no command, known() has set the error and the topic becomes empty.
        if (o.command == Command::Help && positional.size() > 1) {
            result.error = Text::tr("help takes one command");
        } else if (o.command == Command::Help && !positional.isEmpty()) {
            o.helpTopic = known(positional.front());
        }
        o.command = Command::Help;
        return result;
    }
    // Every command takes its ports as plain arguments too, before or after
    // the others; apply's first argument is its profile, whatever it names.
    QStringList plainPorts;
    // list is left out, so a port typed after it stays among its arguments and is refused by the
    // count check below instead of being silently ignored.
    if (o.command != Command::List) {
        // takeAt() moves the next argument into position i, so i advances only when an argument is
        // kept. For "write offset1=0.25 /dev/ttyUSB0 offset2=1" the port is taken at i = 1,
        // offset2=1 moves to 1 and is kept, and the arguments end as the two settings.
        for (qsizetype i = 0; i < positional.size();) {
            const bool profile =
                (o.command == Command::Apply || o.command == Command::Compare) && i == 0;
            // scan has no arguments but ports, so it takes each one untested, and a mistyped name
            // is not refused here. For the other commands a word that does not name a port stays
            // an argument, to be judged as a parameter, value or file.
            if (!profile && (o.command == Command::Scan || NamesPorts(positional[i])))
                plainPorts << positional.takeAt(i);
            else
                ++i;
        }
    }
    o.arguments = positional;

    // Ports given with --port come first in the list and plain ones after them, wherever they were
    // typed. An empty part is refused here: "--port COM3,,COM4" is an error.
    for (const QString& value : parser.values(port)) {
        for (const QString& one : value.split(QLatin1Char(','))) {
            if (one.trimmed().isEmpty())
                return refuse(Invalid("port", value, Text::tr("a device path or COMn")));
            o.ports << one.trimmed();
        }
    }
    // Dropping empty parts matters for scan, whose arguments were taken without NamesPorts: "scan
    // COM3,,COM4" gives two ports. For the other commands NamesPorts has already kept a list with
    // an empty part out of plainPorts.
    for (const QString& value : plainPorts)
        o.ports << value.split(QLatin1Char(','), Qt::SkipEmptyParts);
    // Each --address given counts: several are one list, each with the --model
    // after it where every one has its own. None is dropped for another.
    const QStringList addresses = parser.values(address);
    const QStringList models = parser.values(model);
    if (!addresses.isEmpty()) {
        // Joined before it is checked, so the rules of Stations hold across the options as well:
        // "--address 1 --address 7,20-24" is read as "1,7,20-24", while "--address 5 --address 5"
        // is refused as a repeat and "--address 0 --address 3" for its station 0.
        const QString value = addresses.join(QLatin1Char(',')).trimmed();
        if (addresses.size() > 1 && addresses.contains(QStringLiteral("found")))
            return refuse(Text::tr("--address found takes every station found: give it alone"));
        if (value == QLatin1String("found")) {
            o.stationsFound = true;
        } else if (!Stations(value, o.stations)) {
            return refuse(Invalid("address", value,
                                  Text::tr("a station from 0 to 247, a list of stations from 1 "
                                           "to 247 such as 1,7,20-24, or found")));
        }
        // station is the first of the list, for code that deals with one station. Where the
        // stations are still to be found it is 0 as a mere placeholder, and stationsFound has to
        // be asked first. front() has an entry to return, because Stations succeeds only with at
        // least one.
        o.station = o.stationsFound ? 0 : o.stations.front();
        o.stationGiven = true;
    }
    if (models.size() > 1) {
        // Models are paired with --address options, not with stations: "-a 1-3 -m N -a 7 -m D" has
        // two of each and passes, though it names four stations. The pairing goes by order among
        // options of the same name, since the parser does not keep how the two kinds were
        // interleaved.
        if (models.size() != addresses.size())
            return refuse(Text::tr("%1 --model for %2 --address: give one --model for every "
                                   "station, or one after each --address")
                              .arg(models.size())
                              .arg(addresses.size()));
        // Fills stationModels in step with o.stations, one entry per station: "-a 1-3 -m N -a 7 -m
        // D" gives N, N, N, D beside 1, 2, 3, 7. The two lists must keep the same length and
        // order.
        for (qsizetype i = 0; i < models.size(); ++i) {
            const int each = protocol::ModelFromText(models[i]);
            if (each == protocol::ModelNone)
                return refuse(Invalid("model", models[i], Text::tr("N, D, H, P or K")));
            std::vector<int> stations;
            // The result needs no check. More than one model implies as many addresses, for which
            // found was refused above, and the joined list has already passed, so each piece of it
            // is valid alone.
            Stations(addresses[i].trimmed(), stations);
            o.stationModels.insert(o.stationModels.end(), stations.size(), each);
        }
    }
    // Both an unresolved "found" and a list have to be caught: with found, o.stations is still
    // empty and its size alone would let it through.
    if ((o.command == Command::Watch || o.command == Command::Raw) &&
        (o.stationsFound || o.stations.size() > 1))
        return refuse(Text::tr("watch and raw talk to one station: give --address one station"));
    o.bus = parser.isSet(bus);
    if (o.bus && o.command != Command::Scan)
        return refuse(Text::tr("--bus is for scan; other commands take --address found"));
    // A single --model leaves stationModels empty and stands for all the stations through o.model
    // alone.
    if (parser.isSet(model)) {
        // With a model for each station, the first checks what is asked of all.
        o.model = protocol::ModelFromText(models.front());
        if (o.model == protocol::ModelNone)
            return refuse(Invalid("model", models.front(), Text::tr("N, D, H, P or K")));
    }
    if (parser.isSet(baud)) {
        // The upper bound here just keeps the number within reason; which speeds are usable is for
        // CanSetSpeed to say. It runs second because it needs the number WholeNumber has just
        // stored. For an option given twice, value() returns the last one, so "--baud 9600 --baud
        // 19200" means 19200.
        if (!WholeNumber(parser.value(baud), 1, 1 << 30, o.line.baud) ||
            !Global::CanSetSpeed(o.line.baud)) {
            QStringList speeds;
            for (const std::string& rate : Global::BaudTable())
                speeds << QString::fromStdString(rate);
            return refuse(Invalid("baud", parser.value(baud),
                                  Text::tr("a speed the serial port can be set to: %1")
                                      .arg(speeds.join(QStringLiteral(", ")))));
        }
        // Keeps a speed that was typed apart from the default of the same value: scan tries one
        // speed when it is given and every speed otherwise.
        o.baudGiven = true;
    }
    if (parser.isSet(parity)) {
        // The text is looked up in the list of the parity parameter, the same words a written
        // parity takes, and comes back as an entry number, negative when there is none.
        // ParityOfEntry turns that number into the line's parity, so it relies on the order of
        // that list.
        const int entry = protocol::ListEntryOf(protocol::Field::Parity, protocol::ModelNone,
                                                parser.value(parity));
        if (entry < 0)
            return refuse(Invalid("parity", parser.value(parity), Text::tr("none, odd or even")));
        o.line.parity = master::ParityOfEntry(entry);
    }
    if (parser.isSet(stop)) {
        // Whole stop bits only: "1.5" is refused here, although the stop parameter of a module can
        // be written as 1.5.
        if (!WholeNumber(parser.value(stop), 1, 2, o.line.stopBits))
            return refuse(Invalid("stop", parser.value(stop), Text::tr("1 or 2")));
    }
    // Without the option the && stops at isSet() and the default stays. The limits are also
    // spelled out in the messages here and for --retries, so a change to kMaxTimeoutMs or
    // kMaxRetries needs the text and its translations changed with it.
    if (parser.isSet(timeout) && !WholeNumber(parser.value(timeout), 1, kMaxTimeoutMs, o.timeoutMs))
        return refuse(
            Invalid("timeout", parser.value(timeout), Text::tr("milliseconds from 1 to 60000")));
    o.timeoutGiven = parser.isSet(timeout);
    if (parser.isSet(retries) && !WholeNumber(parser.value(retries), 0, kMaxRetries, o.retries))
        return refuse(Invalid("retries", parser.value(retries), Text::tr("a number from 0 to 10")));
    if (parser.isSet(json) && parser.isSet(csv))
        return refuse(Text::tr("choose one of --json and --csv"));
    // Both switches together were refused just above, so the order of the two tests decides
    // nothing.
    o.format = parser.isSet(json) ? Format::Json : parser.isSet(csv) ? Format::Csv : Format::Text;
    o.fine = parser.isSet(fine);
    o.verbose = parser.isSet(verbose);
    o.restart = !parser.isSet(noRestart);
    if (parser.isSet(audit) && parser.isSet(noAudit))
        return refuse(Text::tr("choose one of --audit and --no-audit"));
    // value() is empty both for an option not given and for one given empty, so isSet() is asked
    // first: "--audit=" is refused, while no --audit at all passes.
    if (parser.isSet(audit) && parser.value(audit).trimmed().isEmpty())
        return refuse(Text::tr("--audit expects a file"));
    if (parser.isSet(operatorName) && parser.value(operatorName).trimmed().isEmpty())
        return refuse(Text::tr("--operator expects a name"));
    // The path is kept as typed, spaces included, while the operator's name is trimmed. Either is
    // empty when its option was not given, and that is how a default is recognised later.
    o.auditPath = parser.value(audit);
    o.operatorName = parser.value(operatorName).trimmed();
    // Besides turning the record off, this reaches the module work: ReachOf sets readBefore for
    // write, apply and restart unless noAudit is set, so --no-audit also spares the reads made for
    // the record.
    o.noAudit = parser.isSet(noAudit);
    o.onlyDifferent = parser.isSet(onlyDifferent);
    // Refused for other commands instead of ignored, so that a write typed with --only-different
    // does not send settings the user expected to be skipped.
    if (o.onlyDifferent && o.command != Command::Apply)
        return refuse(Text::tr("--only-different is for apply"));

    // Called for every command, after the command and its arguments are in o. An option not given
    // is passed as nullopt, which keeps it distinct from one given with an empty value, as in
    // "--count=". An empty text in return means nothing was refused.
    if (const QString error = ParseWatchOptions(
            o, parser.isSet(interval) ? std::optional(parser.value(interval)) : std::nullopt,
            parser.isSet(count) ? std::optional(parser.value(count)) : std::nullopt,
            parser.isSet(duration) ? std::optional(parser.value(duration)) : std::nullopt,
            parser.isSet(yes));
        !error.isEmpty())
        return refuse(error);

    // Ports are already out of the arguments, so "read /dev/ttyUSB0" counts 0 and is asked what to
    // read. "apply /dev/ttyUSB0" counts 1, since its first argument is kept as the profile, and is
    // refused further down for the missing port.
    const qsizetype given = o.arguments.size();
    if (o.command == Command::List && given > 0)
        return refuse(Text::tr("list takes no arguments"));
    if (o.command == Command::Read && given == 0)
        return refuse(Text::tr("read what? Name parameters or all"));
    if (o.command == Command::Write && given == 0)
        return refuse(Text::tr("write what? Give NAME=VALUE"));
    if (o.command == Command::Apply && given != 1)
        return refuse(Text::tr("apply takes one profile file"));
    if (o.command == Command::Compare && given != 1)
        return refuse(Text::tr("compare takes one profile file"));
    // compare does take a list of station numbers; it is just the search for stations that it
    // refuses.
    if (o.command == Command::Compare && o.stationsFound)
        return refuse(Text::tr("compare takes stations by number, not found"));
    if (o.command == Command::Restart && given > 0)
        return refuse(Text::tr("restart takes no arguments"));
    // list, scan and the commands already answered above need no port: scan without one looks at
    // every port. A new command that talks to a module has to be added to this condition, or it
    // would run with an empty port list.
    if ((o.command == Command::Read || o.command == Command::Write || o.command == Command::Apply ||
         o.command == Command::Compare || o.command == Command::Restart ||
         o.command == Command::Watch || o.command == Command::Raw) &&
        o.ports.isEmpty())
        return refuse(
            Text::tr("name the port of the module with --port, or as an argument of its own"));
    return result;
}

// The reverse of the lookup in ParseOptions. Version is answered first because kCommands has no
// row for it; a Command found in neither place gives an empty string.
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

namespace {

// The entries of the options, each as every page shows it, in the language of
// the run: QCoreApplication::translate("qtm830ctl", ...).
constexpr const char* kPortOption = QT_TRANSLATE_NOOP(
    "qtm830ctl", "  -p, --port PORT       the module's port: a device path (/dev/ttyUSB0), a\n"
                 "                        /dev/serial/by-id name or COMn, also as a plain\n"
                 "                        argument. Give it again, or a comma-separated list,\n"
                 "                        to work on several ports at once, side by side\n");
// Some options mean something else to one command, so they have a second wording, and each page in
// Pages() picks the one that fits. All these texts end in a newline because the pages join them
// with nothing in between, and they keep the same column for the description.
constexpr const char* kScanPortOption = QT_TRANSLATE_NOOP(
    "qtm830ctl", "  -p, --port PORT       a port to scan, the same as a PORT argument\n");
constexpr const char* kAddressOption = QT_TRANSLATE_NOOP(
    "qtm830ctl", "  -a, --address N       the station to talk to, 0 to 247 (default 1). A module\n"
                 "                        answers station 0 as its own, whatever its address:\n"
                 "                        use 0 only with one module on the line. Several\n"
                 "                        modules on one bus: a list such as 1,7,20-24, each\n"
                 "                        station in turn, or found, every station a bus scan\n"
                 "                        of the port finds at the line settings given\n");
// For pages whose command does not take found: ParseOptions refuses it for compare, watch and raw.
constexpr const char* kOneAddressOption = QT_TRANSLATE_NOOP(
    "qtm830ctl", "  -a, --address N       the station to talk to, 0 to 247 (default 1)\n");
constexpr const char* kModelOption = QT_TRANSLATE_NOOP(
    "qtm830ctl", "  -m, --model M         QTM830 model: N, D, H, P or K. Needed for every\n"
                 "                        parameter whose register or scale depends on the\n"
                 "                        model, and for all\n");
constexpr const char* kWatchModelOption = QT_TRANSLATE_NOOP(
    "qtm830ctl", "  -m, --model M         QTM830 model: N, D, H, P or K (needed)\n");
constexpr const char* kBaudOption =
    QT_TRANSLATE_NOOP("qtm830ctl", "  -b, --baud BITS       line speed (default 9600)\n");
constexpr const char* kScanBaudOption = QT_TRANSLATE_NOOP(
    "qtm830ctl", "  -b, --baud BITS       try this line speed only (default: every speed)\n");
constexpr const char* kParityOption =
    QT_TRANSLATE_NOOP("qtm830ctl", "      --parity P        none, odd or even (default none)\n");
constexpr const char* kStopOption =
    QT_TRANSLATE_NOOP("qtm830ctl", "      --stop N          stop bits, 1 or 2 (default 1)\n");
constexpr const char* kFineOption = QT_TRANSLATE_NOOP(
    "qtm830ctl", "      --fine            temperatures at 0.01 °C (N, D, H), as the window's\n"
                 "                        \"0.01度\"\n");
// The default is written out in the text, here and in the retries, speed and interval entries.
// Nothing ties it to the value the program uses, so the two have to be changed together.
constexpr const char* kTimeoutOption = QT_TRANSLATE_NOOP(
    "qtm830ctl", "      --timeout MS      response timeout for each request (default 500)\n");
constexpr const char* kScanTimeoutOption = QT_TRANSLATE_NOOP(
    "qtm830ctl", "      --timeout MS      the least time to wait at each line setting, and with\n"
                 "                        --bus at each station\n");
constexpr const char* kWatchTimeoutOption = QT_TRANSLATE_NOOP(
    "qtm830ctl", "      --timeout MS      each request waits for its reply until the next\n"
                 "                        reading is due, at most this long (default 500)\n");
constexpr const char* kRetriesOption = QT_TRANSLATE_NOOP(
    "qtm830ctl", "      --retries N       requests sent again after no reply or a damaged reply\n"
                 "                        (default 2); an exception is never sent again\n");
constexpr const char* kScanRetriesOption = QT_TRANSLATE_NOOP(
    "qtm830ctl", "      --retries N       a line setting answered late or damaged is asked\n"
                 "                        again, up to N times (default 2)\n");
constexpr const char* kVerboseOption = QT_TRANSLATE_NOOP(
    "qtm830ctl", "  -v, --verbose         every frame sent and received, as the window's monitor\n"
                 "                        shows it, on standard error\n");
constexpr const char* kScanVerboseOption = QT_TRANSLATE_NOOP(
    "qtm830ctl", "  -v, --verbose         each line setting tried and each module found, on\n"
                 "                        standard error\n");
constexpr const char* kJsonOption =
    QT_TRANSLATE_NOOP("qtm830ctl", "      --json            results as one JSON document\n");
constexpr const char* kCsvOption =
    QT_TRANSLATE_NOOP("qtm830ctl", "      --csv             results as CSV, with a header row\n");
constexpr const char* kParameterCsvOption = QT_TRANSLATE_NOOP(
    "qtm830ctl", "      --csv             results as CSV, one row per parameter\n");
constexpr const char* kWatchJsonOption = QT_TRANSLATE_NOOP(
    "qtm830ctl", "      --json            one JSON object per reading, one a line\n");
constexpr const char* kWatchCsvOption = QT_TRANSLATE_NOOP(
    "qtm830ctl", "      --csv             one CSV row per reading, after a header row\n");
constexpr const char* kNoRestartOption = QT_TRANSLATE_NOOP(
    "qtm830ctl", "      --no-restart      write and verify only, do not restart: the station and\n"
                 "                        line settings then wait for the next restart\n");
constexpr const char* kOnlyDifferentOption = QT_TRANSLATE_NOOP(
    "qtm830ctl", "      --only-different  read the module first and write only the settings it\n"
                 "                        does not hold already\n");
// Three options in one entry, shown by write, apply and restart. These are the same commands for
// which ReachOf asks for the settings to be read before they are written.
constexpr const char* kAuditOption = QT_TRANSLATE_NOOP(
    "qtm830ctl", "      --audit FILE      the audit log each write is recorded in (default: the\n"
                 "                        user's, shared with the window); a log that cannot be\n"
                 "                        written refuses the command, exit 2\n"
                 "      --operator NAME   who writes, as the log records it (default: the user)\n"
                 "      --no-audit        write without a record\n");
constexpr const char* kBusOption = QT_TRANSLATE_NOOP(
    "qtm830ctl", "      --bus             read stations 1 to 247 one by one wherever a module\n"
                 "                        answers, for several modules on one bus; scan does it\n"
                 "                        by itself where station 0 draws garbage, as several\n"
                 "                        modules answering at once do\n");
constexpr const char* kIntervalOption = QT_TRANSLATE_NOOP(
    "qtm830ctl", "      --interval MS     milliseconds between readings (default 1000); one\n"
                 "                        shorter than the line speed can carry is refused,\n"
                 "                        naming the shortest\n");
constexpr const char* kCountOption =
    QT_TRANSLATE_NOOP("qtm830ctl", "      --count N         stop after N readings\n");
constexpr const char* kDurationOption =
    QT_TRANSLATE_NOOP("qtm830ctl", "      --duration TIME   stop after a time: 90s, 10m, 2h, 1d\n");
constexpr const char* kYesOption =
    QT_TRANSLATE_NOOP("qtm830ctl", "      --yes             send a raw write\n");
// Shown on the general page alone; each command's page mentions the language in its closing lines
// instead.
constexpr const char* kLangOption = QT_TRANSLATE_NOOP(
    "qtm830ctl", "      --lang zh|en      messages in Chinese or English, kept for the next run\n"
                 "                        of qtm830ctl and qtm830-config (default: Chinese);\n"
                 "                        help, --version and a usage error keep nothing\n");
constexpr const char* kHelpOption = QT_TRANSLATE_NOOP(
    "qtm830ctl", "  -h, --help            this help; after a command, that command's own\n");
constexpr const char* kVersionOption =
    QT_TRANSLATE_NOOP("qtm830ctl", "      --version         the program's version\n");
// trim reads its own options (ctl/trim.h) and has its own page; it is listed among the others.
constexpr const char* kTrimSummary =
    QT_TRANSLATE_NOOP("qtm830ctl", "  trim --ch1 REF ...    trim the offsets against a reference "
                                   "thermometer\n");

// Which parameters a page lists.
enum class Listed { None, All, Written };

// The source of one command's help. The texts are pointers to literals marked with
// QT_TRANSLATE_NOOP, which leaves them untranslated; the lookup happens when a page is built.
struct Page {
    Command command;
    // The command as the page of every command shows it, and what it does, in one line.
    const char* summary;
    // The usage line and what the command does; %1 the parameters, where listed.
    const char* about;
    // Has to agree with about: a page that lists parameters needs a %1 there, and a page with None
    // must not have one, since nothing would fill it and it would be printed as it stands.
    Listed parameters;
    // Shown in this order. When empty, as for help, the page has no options heading at all.
    std::vector<const char*> options;
    const char* examples; // command lines, the same in every language
};

// Built on the first call and kept until the program ends, so the reference stays valid. Its order
// is the order of the commands on the general page. Because it holds source texts, it does not
// matter whether the language was chosen before or after that first call.
const std::vector<Page>& Pages() {
    static const std::vector<Page> pages = {
        {Command::List,
         QT_TRANSLATE_NOOP("qtm830ctl", "  list                  the serial ports, numbered as the "
                                        "window numbers them\n"),
         QT_TRANSLATE_NOOP(
             "qtm830ctl", "Usage: qtm830ctl list [OPTIONS]\n"
                          "\n"
                          "Lists the serial ports, numbered COM1, COM2, ... as the window numbers\n"
                          "them, each with its device, its /dev/serial/by-id names and, when it\n"
                          "cannot be opened, why not.\n"),
         Listed::None,
         {kJsonOption, kCsvOption},
         "  qtm830ctl list\n"
         "  qtm830ctl list --json\n"},
        {Command::Scan,
         QT_TRANSLATE_NOOP(
             "qtm830ctl", "  scan [PORT...]        look for modules on the ports at every line "
                          "setting\n"
                          "  scan --bus [PORT...]  read stations 1 to 247 one by one, for several\n"
                          "                        modules on one bus\n"),
         QT_TRANSLATE_NOOP("qtm830ctl",
                           "Usage: qtm830ctl scan [--bus] [PORT...] [OPTIONS]\n"
                           "\n"
                           "Looks for modules on the ports named (every port when none is named)\n"
                           "at every line setting, as the window's finder does, and prints each\n"
                           "module found: its station, line settings, hardware ID and model. The\n"
                           "exit status is 1 when a port named holds no module, or, with no port\n"
                           "named, when no module is found anywhere.\n"),
         Listed::None,
         {kScanPortOption, kBusOption, kScanBaudOption, kScanTimeoutOption, kScanRetriesOption,
          kScanVerboseOption, kJsonOption, kCsvOption},
         "  qtm830ctl scan\n"
         "  qtm830ctl scan /dev/ttyUSB0 --timeout 1000 --retries 3\n"
         "  qtm830ctl scan --bus /dev/ttyUSB0 --baud 9600 --json\n"},
        {Command::Read,
         QT_TRANSLATE_NOOP("qtm830ctl", "  read NAME...|all      read parameters, or every "
                                        "parameter the model has\n"),
         QT_TRANSLATE_NOOP("qtm830ctl",
                           "Usage: qtm830ctl read NAME...|all [PORT...] [OPTIONS]\n"
                           "\n"
                           "Reads parameters, or every parameter the model has (all), from the\n"
                           "module on each port, and prints them as the window shows them:\n"
                           "temperatures in °C, Error (错误) for a broken sensor, list entries by\n"
                           "their text; --json adds each raw register. Reads of adjacent\n"
                           "registers are joined into one request.\n"
                           "\n"
                           "Parameters:\n"
                           "%1"),
         Listed::All,
         {kPortOption, kAddressOption, kModelOption, kBaudOption, kParityOption, kStopOption,
          kFineOption, kTimeoutOption, kRetriesOption, kVerboseOption, kJsonOption,
          kParameterCsvOption},
         "  qtm830ctl read all /dev/ttyUSB0 -m N\n"
         "  qtm830ctl read ch1 ch2 --port COM3 --address 5 --baud 19200 --fine -m D --json\n"
         "  qtm830ctl read all --port /dev/ttyUSB0 --address found -m N --csv\n"},
        {Command::Write,
         QT_TRANSLATE_NOOP("qtm830ctl", "  write NAME=VALUE...   write parameters, then read each "
                                        "back and compare\n"),
         QT_TRANSLATE_NOOP(
             "qtm830ctl",
             "Usage: qtm830ctl write NAME=VALUE... [PORT...] [OPTIONS]\n"
             "\n"
             "Writes parameters to the module on each port, then reads each back and\n"
             "compares. Values are typed as into the window: offset1=0.25, speed=19200,\n"
             "stop=1.0 (or 1, 1.5, 2), parity=EVEN (or e), sensor=PT100. A value that\n"
             "cannot be sent is refused, naming the parameter and what it takes, before\n"
             "anything is sent; so is a station written to several modules of one port,\n"
             "or to a station where a module already answers. The station and line\n"
             "settings take effect when the module restarts ('qtm830ctl restart').\n"
             "\n"
             "Parameters:\n"
             "%1"),
         Listed::Written,
         {kPortOption, kAddressOption, kModelOption, kBaudOption, kParityOption, kStopOption,
          kTimeoutOption, kRetriesOption, kVerboseOption, kJsonOption, kParameterCsvOption,
          kAuditOption},
         "  qtm830ctl write offset1=0.25 offset2=-0.1 /dev/ttyUSB0 -m N\n"
         "  qtm830ctl write speed=19200 parity=EVEN --port /dev/ttyUSB0 --address 5\n"
         "  qtm830ctl write offset1=0.25 --port /dev/ttyUSB0 --address 1,7,20-24 -m N\n"},
        {Command::Apply,
         QT_TRANSLATE_NOOP("qtm830ctl",
                           "  apply PROFILE         write a profile's settings and check them; "
                           "restart the\n"
                           "                        module when its station or line settings "
                           "change\n"),
         QT_TRANSLATE_NOOP(
             "qtm830ctl",
             "Usage: qtm830ctl apply PROFILE [PORT...] [OPTIONS]\n"
             "\n"
             "Writes a profile's settings to the module on each port, reads each back and\n"
             "compares. When the station or line settings change, restarts the module\n"
             "(55AA to 0025), finds it at its new settings and checks every setting again\n"
             "there. A profile is a text file with one section and NAME = VALUE lines:\n"
             "  # comment lines start with # or ;\n"
             "  [module]\n"
             "  model = QTM830N\n"
             "  station = 5\n"
             "  speed = 19200\n"
             "  offset1 = 0.25\n"
             "  b1 = 3950\n"
             "Names as below, each at most once; model is optional with --model. The\n"
             "window saves and loads the same files. A profile with an unknown name or a\n"
             "bad value is refused, naming its line, before anything is sent; so is one\n"
             "that writes the station to several modules of one port, or to a station\n"
             "where a module already answers, and one that moves the module to a line\n"
             "its port cannot be set to.\n"
             "\n"
             "Parameters:\n"
             "%1"),
         Listed::Written,
         {kPortOption, kAddressOption, kModelOption, kBaudOption, kParityOption, kStopOption,
          kNoRestartOption, kOnlyDifferentOption, kTimeoutOption, kRetriesOption, kVerboseOption,
          kJsonOption, kParameterCsvOption, kAuditOption},
         "  qtm830ctl apply line7.ini /dev/ttyUSB0\n"
         "  qtm830ctl apply line7.ini --port /dev/ttyUSB0,/dev/ttyUSB1,/dev/ttyUSB2 --csv\n"
         "  qtm830ctl apply line7.ini /dev/ttyUSB0 --no-restart -m N\n"
         "  qtm830ctl apply line7.ini /dev/ttyUSB0 --only-different\n"},
        {Command::Compare,
         QT_TRANSLATE_NOOP("qtm830ctl", "  compare PROFILE       compare a profile with what the "
                                        "module holds, field by field\n"),
         QT_TRANSLATE_NOOP(
             "qtm830ctl",
             "Usage: qtm830ctl compare PROFILE [PORT...] [OPTIONS]\n"
             "\n"
             "Reads every parameter the profile's model has from the module on each port\n"
             "and prints each beside the profile's value, marking those that differ. Values\n"
             "are compared as the registers they stand for, in the field's own steps, so\n"
             "0.50 and 0.5 are the same. Nothing is written; apply can write only what\n"
             "differs ('qtm830ctl apply --help'). The exit status is 0 when every module\n"
             "holds the profile, 1 when one differs or cannot be read, and 2 for a profile\n"
             "that cannot be used: damaged, or for another model than --model or the\n"
             "module.\n"
             "\n"
             "Parameters:\n"
             "%1"),
         Listed::Written,
         {kPortOption, kOneAddressOption, kModelOption, kBaudOption, kParityOption, kStopOption,
          kTimeoutOption, kRetriesOption, kVerboseOption, kJsonOption, kParameterCsvOption},
         "  qtm830ctl compare line7.ini /dev/ttyUSB0\n"
         "  qtm830ctl compare line7.ini --port /dev/ttyUSB0 --address 5 --json\n"},
        {Command::Restart,
         QT_TRANSLATE_NOOP("qtm830ctl", "  restart               restart the module and find it "
                                        "again at its settings\n"),
         QT_TRANSLATE_NOOP("qtm830ctl",
                           "Usage: qtm830ctl restart [PORT...] [OPTIONS]\n"
                           "\n"
                           "Restarts the module on each port (55AA to 0025) and finds it again at\n"
                           "the station and line settings it has stored. A module is not\n"
                           "restarted onto a line its port cannot be set to.\n"),
         Listed::None,
         {kPortOption, kAddressOption, kBaudOption, kParityOption, kStopOption, kTimeoutOption,
          kRetriesOption, kVerboseOption, kJsonOption, kParameterCsvOption, kAuditOption},
         "  qtm830ctl restart /dev/ttyUSB0\n"
         "  qtm830ctl restart --port /dev/ttyUSB0 --address 5 --baud 19200\n"
         "  qtm830ctl restart --port /dev/ttyUSB0,/dev/ttyUSB1 --address 1-3\n"},
        {Command::Watch,
         QT_TRANSLATE_NOOP("qtm830ctl", "  watch                 read and print the temperatures "
                                        "at every interval\n"),
         QT_TRANSLATE_NOOP(
             "qtm830ctl",
             "Usage: qtm830ctl watch [PORT...] --model M [OPTIONS]\n"
             "\n"
             "Reads CH1, CH2 and the module temperature (N, K) again and again and prints\n"
             "one timestamped record per reading, until --count or --duration is reached\n"
             "or the program is stopped (Ctrl+C, SIGTERM); then a summary on standard\n"
             "error (readings, gaps, minimum, maximum and mean of each channel) and exit\n"
             "status 0. Several ports are watched side by side, one timeline each. A\n"
             "reading not answered is a gap, never a zero; a port that goes away is\n"
             "opened again every few seconds and the timeline goes on. Each record is\n"
             "written out at once.\n"),
         Listed::None,
         {kPortOption, kOneAddressOption, kWatchModelOption, kBaudOption, kParityOption,
          kStopOption, kFineOption, kIntervalOption, kCountOption, kDurationOption,
          kWatchTimeoutOption, kVerboseOption, kWatchJsonOption, kWatchCsvOption},
         "  qtm830ctl watch /dev/ttyUSB0 -m N --count 10\n"
         "  qtm830ctl watch /dev/ttyUSB0 --model N --interval 500 --duration 8h --csv\n"
         "  qtm830ctl watch --port /dev/ttyUSB0,/dev/ttyUSB1 -m K --json\n"},
        {Command::Raw,
         QT_TRANSLATE_NOOP("qtm830ctl", "  raw read|write ...    read or write holding registers "
                                        "as typed, unchecked\n"),
         QT_TRANSLATE_NOOP(
             "qtm830ctl",
             "Usage: qtm830ctl raw read ADDRESS [COUNT] [PORT...] [OPTIONS]\n"
             "       qtm830ctl raw write ADDRESS VALUE... [PORT...] --yes [OPTIONS]\n"
             "\n"
             "raw read reads COUNT holding registers (default 1, at most 125) from\n"
             "ADDRESS with function 03. raw write writes one register (function 06)\n"
             "or several in a row (function 10), as typed, unchecked: it needs --yes.\n"
             "Addresses in decimal or 0x hexadecimal; values 0 to 65535, -32768 to -1\n"
             "or 0x0000 to 0xFFFF. Registers are printed in decimal, hexadecimal and\n"
             "signed; an exception the module answers is printed with its meaning.\n"),
         Listed::None,
         {kPortOption, kOneAddressOption, kBaudOption, kParityOption, kStopOption, kYesOption,
          kTimeoutOption, kRetriesOption, kVerboseOption, kJsonOption, kCsvOption},
         "  qtm830ctl raw read 0x28 2 /dev/ttyUSB0\n"
         "  qtm830ctl raw read 500 --port /dev/ttyUSB0 --address 5 --json\n"
         "  qtm830ctl raw write 0x1F4 25 -10 --port /dev/ttyUSB0 --yes\n"},
        {Command::Help,
         QT_TRANSLATE_NOOP("qtm830ctl", "  help [COMMAND]        this help, or a command's own\n"),
         QT_TRANSLATE_NOOP("qtm830ctl",
                           "Usage: qtm830ctl help [COMMAND]\n"
                           "\n"
                           "Shows every command and the common options, or COMMAND's usage,\n"
                           "options and examples, as 'qtm830ctl COMMAND --help' does.\n"),
         Listed::None,
         {},
         "  qtm830ctl help\n"
         "  qtm830ctl help watch\n"},
    };
    return pages;
}

// The context must be the one given to QT_TRANSLATE_NOOP above, and the source text is itself the
// key. If either differs from the catalogue, the lookup finds nothing and the English text is
// returned, so rewording an entry also means updating its translation.
QString Translated(const char* text) {
    return QCoreApplication::translate("qtm830ctl", text);
}

// One line for each parameter, in the order of the parameter table. Parameter descriptions belong
// to the "protocol" context, so they cannot go through Translated.
QString ParameterList(Listed listed) {
    QString list;
    for (const protocol::Parameter& parameter : protocol::Parameters()) {
        // For write, apply and compare, leaves out parameters that have no write row, so those
        // pages offer no name that can only be read.
        if (listed == Listed::Written && !protocol::WriteRow(parameter))
            continue;
        // The width of -13 pads the name on the right: "ch1" gets ten spaces, and with two before
        // and two after, the description starts at column 17. The "all" line below is spaced by
        // hand to the same column. A name longer than 13 would not be cut but push its description
        // along.
        list += QStringLiteral("  %1  %2\n")
                    .arg(QLatin1String(parameter.name), -13)
                    .arg(QCoreApplication::translate("protocol", parameter.about));
    }
    if (listed == Listed::All)
        list += Text::tr("  all            every parameter the model has\n");
    return list;
}

// Puts a page together as description, options, examples and the closing lines on language. The
// description already ends in a newline, so the one added here leaves a blank line after it.
QString CommandHelpText(const Page& page) {
    QString about = Translated(page.about);
    // arg() is called just for pages that have a %1; on a text without a place to fill, Qt would
    // print a warning and the list would be lost.
    if (page.parameters != Listed::None)
        about = about.arg(ParameterList(page.parameters));
    QString text = about + QLatin1Char('\n');
    if (!page.options.empty()) {
        text += Text::tr("Options:\n");
        for (const char* option : page.options)
            text += Translated(option);
        text += QLatin1Char('\n');
    }
    // The examples are read as Latin-1 and are not translated, so they should stay plain ASCII; a
    // character such as the degree sign, stored as UTF-8, would come out garbled. The translated
    // texts have no such limit.
    return text + Text::tr("Examples:\n") + QLatin1String(page.examples) +
           Text::tr("\n"
                    "--lang zh|en chooses the language, as for every command; 'qtm830ctl --help'\n"
                    "lists every command.\n");
}

} // namespace

// An empty topic equals no page's command, so it falls through to the general page. So does a
// command without an entry in Pages(), such as Version.
QString HelpText(std::optional<Command> topic) {
    for (const Page& page : Pages()) {
        if (topic == page.command)
            return CommandHelpText(page);
    }
    QString commands;
    for (const Page& page : Pages()) {
        // trim has no entry in Pages(), so its summary is slipped in just before help's. This
        // depends on the table having a Help entry: without one, trim would vanish from the list.
        if (page.command == Command::Help)
            commands += Translated(kTrimSummary);
        commands += Translated(page.summary);
    }
    QString options;
    // Entries that several commands share, plus language, help and version. Options tied to one
    // command, such as --bus or --interval, are left to that command's page.
    for (const char* option :
         {kPortOption, kAddressOption, kModelOption, kBaudOption, kParityOption, kStopOption,
          kTimeoutOption, kRetriesOption, kVerboseOption, kJsonOption, kCsvOption, kLangOption,
          kHelpOption, kVersionOption})
        options += Translated(option);
    // The three lists are filled in by one arg() call, in a single pass, so a percent sign and
    // digit inside one of them is left alone. A translation has to keep %1, %2 and %3, and may
    // place them in another order.
    return Text::tr(
               "Usage: qtm830ctl COMMAND [ARGUMENTS] [OPTIONS]\n"
               "\n"
               "Reads and writes QTM830 temperature modules over Modbus RTU from a script,\n"
               "with the registers, scales and refusals of the window qtm830-config.\n"
               "\n"
               "Commands:\n"
               "%1"
               "'qtm830ctl COMMAND --help' shows a command's usage, its options and examples.\n"
               "\n"
               "Common options (each command's help names those it takes):\n"
               "%2"
               "scan takes --timeout too, the least it waits at each line setting, and\n"
               "--retries, how often a setting answered late or damaged is asked again.\n"
               "Ports given by path are numbered COM1, COM2, ... in the order given, the\n"
               "same on every run.\n"
               "\n"
               "Parameters (read, write, apply):\n"
               "%3"
               "\n"
               "Output: results on standard output, one line per module in the order of the\n"
               "ports (--json: one document; --csv: one row per parameter); messages and the\n"
               "summary on standard error.\n"
               "\n"
               "Exit status: 0 when every module did what was asked; 1 when a module failed\n"
               "(no reply, an exception, a value that read back differently, a port that did\n"
               "not open); 2 for a usage or profile error, with nothing sent; 130 or 143 when\n"
               "stopped by SIGINT or SIGTERM (watch then ends with 0).\n"
               "\n"
               "Examples:\n"
               "  qtm830ctl list\n"
               "  qtm830ctl scan /dev/ttyUSB0\n"
               "  qtm830ctl read all /dev/ttyUSB0 -m N --json\n"
               "  qtm830ctl write offset1=0.25 --port /dev/ttyUSB0 -m N\n"
               "  qtm830ctl read --help\n")
        .arg(commands, options, ParameterList(Listed::All));
}

// Names the timeout and line settings from the options, the ones the command started with, not
// settings a module may have moved to after a restart.
QString NoReplyHint(const Options& options) {
    return Text::tr("no reply within %1 ms at %2; a slow module needs --timeout, an unknown one "
                    "scan")
        .arg(options.timeoutMs)
        .arg(master::SettingText(options.line));
}

// Not translated, so the output is the same in either language. The newline is part of the text,
// as in the help pages, so it can be printed as it is.
QString VersionText() {
    return QStringLiteral("qtm830ctl %1\n").arg(QCoreApplication::applicationVersion());
}

} // namespace ctl
