#include "tools/sim/options.h"

#include <QCommandLineParser>
#include <QFile>
#include <QMap>
#include <cmath>

namespace sim {

namespace {

struct OptionSpec {
    QStringList names;
    QString valueName; // empty for a flag
    QString description;
};

// Sensor temperatures the options accept, in °C: the widest range of the
// sensors the models take (thermocouple type B reaches 1800 °C).
constexpr double MinTemperature = -200.0;
constexpr double MaxTemperature = 1800.0;
constexpr int MaxMilliseconds = 60000;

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
        {{"link"}, "PATH", "Also make PATH a symbolic link to the device; removed on exit."},
        {{"temp1"}, "C", "CH1 sensor temperature in degrees Celsius (default 25)."},
        {{"temp2"}, "C", "CH2 sensor temperature in degrees Celsius (default 25)."},
        {{"id"}, "N", "Hardware ID, 0 to 65535, decimal or 0x hexadecimal (default 14972)."},
        {{"drift"}, "", "Let the temperatures wander slowly, within 0.75 C of their values."},
        {{"sensor-error"},
         "1|2",
         "That channel's sensor is broken and reads -2048. Give it twice for both."},
        {{"delay"}, "MS", "Wait MS milliseconds before each reply."},
        {{"drop"}, "N", "Ignore every N-th request (1: all of them)."},
        {{"bad-crc"}, "N", "Corrupt the CRC of every N-th reply."},
        {{"split"}, "MS", "Send each reply in two parts, MS milliseconds apart."},
        {{"noise"}, "", "Send a few garbage bytes now and then while the line is idle."},
        {{"v", "verbose"}, "", "Trace every frame heard and sent on standard error."},
        {{"h", "help"}, "", "Show this help and exit."},
    };
    return list;
}

QString invalid(const QString& option, const QString& expected, const QString& value) {
    return QStringLiteral("--%1 expects %2, not '%3'").arg(option, expected, value);
}

// A whole number within [min, max]; decimal, or hexadecimal with 0x when `anyBase`.
bool wholeNumber(const QString& text, int min, int max, int& out, bool anyBase = false) {
    bool ok = false;
    const qlonglong v = text.trimmed().toLongLong(&ok, anyBase ? 0 : 10);
    if (!ok || v < min || v > max)
        return false;
    out = static_cast<int>(v);
    return true;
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
        "\n"
        "Plays one QTM830 temperature transmitter module on a new pseudo-terminal,\n"
        "answering Modbus RTU requests as the module does. The first line on standard\n"
        "output is the device to open (for example /dev/pts/3); serving goes on until\n"
        "Ctrl-C or SIGTERM. Like a real module it understands requests only at its own\n"
        "line speed, stop bits and (as far as a pseudo-terminal shows) parity, and\n"
        "takes a new station address or line setting at its restart (55AA to register\n"
        "0025). Requests to station 0 are answered as if addressed to the module, with\n"
        "station 0 in the reply.\n"
        "\n"
        "Options:\n");
    for (const auto& s : specs()) {
        QString head = QStringLiteral("  ");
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
    ParsedOptions result;
    QCommandLineParser parser;
    for (const auto& s : specs())
        parser.addOption(QCommandLineOption(s.names, s.description, s.valueName));
    if (!parser.parse(arguments)) {
        result.error = parser.errorText();
        return result;
    }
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
    ModuleConfig& m = o.module;
    if (!parser.isSet("model")) {
        result.error = QStringLiteral("choose the model to play with --model N|D|H|P|K");
        return result;
    }
    {
        QString v = parser.value("model").trimmed().toUpper();
        if (v.startsWith("QTM830"))
            v = v.mid(6);
        static const QMap<QString, Model> models = {
            {"N", Model::N}, {"D", Model::D}, {"H", Model::H}, {"P", Model::P}, {"K", Model::K}};
        if (!models.contains(v)) {
            result.error = invalid("model", "one of N, D, H, P, K", parser.value("model"));
            return result;
        }
        m.model = models.value(v);
    }
    if (parser.isSet("address") && !wholeNumber(parser.value("address"), 1, 247, m.address)) {
        result.error =
            invalid("address", "a station address from 1 to 247", parser.value("address"));
        return result;
    }
    if (parser.isSet("baud")) {
        int baud = 0;
        const bool number = wholeNumber(parser.value("baud"), 1, 1000000, baud);
        m.speedIndex = number ? speedIndexOf(baud) : -1;
        if (m.speedIndex < 0) {
            result.error = invalid("baud",
                                   "one of 600, 1200, 2400, 4800, 9600, 19200, 38400, 43000, "
                                   "56000, 57600, 115200",
                                   parser.value("baud"));
            return result;
        }
    }
    if (parser.isSet("parity")) {
        const int i =
            QStringList{"none", "odd", "even"}.indexOf(parser.value("parity").trimmed().toLower());
        if (i < 0) {
            result.error = invalid("parity", "none, odd or even", parser.value("parity"));
            return result;
        }
        m.parityIndex = i;
    }
    if (parser.isSet("stop")) {
        const QString v = parser.value("stop").trimmed();
        if (v != "1" && v != "2") {
            result.error = invalid("stop", "1 or 2", parser.value("stop"));
            return result;
        }
        m.stopIndex = v == "1" ? 0 : 2;
    }
    for (int ch = 0; ch < 2; ++ch) {
        const QString name = QStringLiteral("temp%1").arg(ch + 1);
        if (!parser.isSet(name))
            continue;
        bool ok = false;
        const double t = parser.value(name).trimmed().toDouble(&ok);
        if (!ok || !std::isfinite(t) || t < MinTemperature || t > MaxTemperature) {
            result.error = invalid(name, "a temperature from -200 to 1800", parser.value(name));
            return result;
        }
        m.temperature[ch] = t;
    }
    if (parser.isSet("id")) {
        int id = 0;
        if (!wholeNumber(parser.value("id"), 0, 0xFFFF, id, true)) {
            result.error = invalid("id", "a number from 0 to 65535", parser.value("id"));
            return result;
        }
        m.hardwareId = static_cast<std::uint16_t>(id);
    }
    m.drift = parser.isSet("drift");
    for (const auto& v : parser.values("sensor-error")) {
        int ch = 0;
        if (!wholeNumber(v, 1, 2, ch)) {
            result.error = invalid("sensor-error", "channel 1 or 2", v);
            return result;
        }
        m.sensorError[ch - 1] = true;
    }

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
        {"bad-crc", 1, 1000000, "a whole number from 1 to 1000000", &f.badCrcEvery},
    };
    for (const auto& n : numbers) {
        if (parser.isSet(n.name) && !wholeNumber(parser.value(n.name), n.min, n.max, *n.target)) {
            result.error = invalid(n.name, n.expected, parser.value(n.name));
            return result;
        }
    }
    f.noise = parser.isSet("noise");

    if (parser.isSet("link")) {
        o.link = QFile::encodeName(parser.value("link")).toStdString();
        if (o.link.empty()) {
            result.error = QStringLiteral("--link expects a path");
            return result;
        }
    }
    o.verbose = parser.isSet("verbose");
    result.status = ParsedOptions::Status::Run;
    return result;
}

} // namespace sim
