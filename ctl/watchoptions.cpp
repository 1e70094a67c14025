// SPDX-License-Identifier: GPL-3.0-or-later
#include "ctl/watchoptions.h"
#include "ctl/tr.h"

#include "ctl/raw.h"
#include "master/master.h"
#include "trend/reading.h"

#include <QRegularExpression>

namespace ctl {

namespace {

// Turns the typed options of watch and raw into checked fields of Options, and carries negative
// numbers past a command-line parser. ProtectNegativeNumbers runs before that parser and
// RestoreNegativeNumbers on the positionals it returns, both relying on the same marker character.
// ParseWatchOptions stops at the first problem and returns its message; it needs the command,
// arguments, line and model in o already filled in.
constexpr qint64 kLongestRunMs = 366LL * 24 * 60 * 60 * 1000;

struct Unit {
    const char* suffix;
    qint64 ms;
};
constexpr Unit kUnits[] = {{"ms", 1},          {"s", 1000},         {"m", 60 * 1000},
                           {"h", 3600 * 1000}, {"d", 86400 * 1000}, {"", 1000}};

// Begins no argument a user types.
constexpr QChar kHidden(0xE000);

} // namespace

QStringList ProtectNegativeNumbers(const QStringList& arguments) {
    static const QRegularExpression negative(QStringLiteral("^-[0-9]"));
    QStringList out;
    // In "5 -12" the -12 is marked, since the 5 before it is no option; in "--x -12" it is left as
    // typed.
    for (qsizetype i = 0; i < arguments.size(); ++i)
        // After an option, it may be that option's value: left to the parser.
        out << (i > 0 && negative.match(arguments[i]).hasMatch() &&
                        !arguments[i - 1].startsWith(QLatin1Char('-'))
                    ? kHidden + arguments[i]
                    : arguments[i]);
    return out;
}

// Strips one leading marker and passes other arguments through unchanged, so it can take the whole
// positional list.
QStringList RestoreNegativeNumbers(const QStringList& positional) {
    QStringList out;
    for (const QString& argument : positional)
        out << (argument.startsWith(kHidden) ? argument.mid(1) : argument);
    return out;
}

std::optional<qint64> DurationMs(const QString& text) {
    static const QRegularExpression form(QStringLiteral("^\\s*(\\d{1,12})\\s*(ms|s|m|h|d|)\\s*$"));
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const qint64 number = match.captured(1).toLongLong();
    for (const Unit& unit : kUnits) {
        if (match.captured(2) == QLatin1String(unit.suffix)) {
            // Dividing the limit keeps the product below from overflowing: twelve digits of days
            // would not fit in 64 bits. For 2h, 2 is within 31622400000 / 3600000 = 8784, giving
            // 7200000 ms.
            if (number <= 0 || number > kLongestRunMs / unit.ms)
                return std::nullopt;
            return number * unit.ms;
        }
    }
    return std::nullopt;
}

// On an error o may already hold some of the new values: the interval is stored once its range
// check passes, the count even before its own.
QString ParseWatchOptions(Options& o, const std::optional<QString>& interval,
                          const std::optional<QString>& count,
                          const std::optional<QString>& duration, bool yes) {
    const bool watch = o.command == Command::Watch;
    if (!watch && (interval || count || duration))
        return Text::tr("--interval, --count and --duration belong to watch");
    if (yes && o.command != Command::Raw)
        return Text::tr("--yes belongs to raw write");
    o.yes = yes;
    if (o.command == Command::Raw) {
        // Only the parsed arguments tell a write from a read, so the demand for --yes has to wait
        // until ParseRaw succeeds.
        const ParsedRaw raw = ParseRaw(o.arguments);
        if (!raw.Ok())
            return raw.error;
        if (raw.command.write && !yes)
            return Text::tr("raw write changes the module's registers as typed, unchecked: add "
                            "--yes to send it");
        return {};
    }
    if (!watch)
        return {};
    if (!o.arguments.isEmpty())
        return Text::tr("watch takes no arguments");
    if (o.model == protocol::ModelNone)
        return Text::tr("watch needs the model: --model N, D, H, P or K");
    if (count && duration)
        return Text::tr("choose one of --count and --duration");
    if (interval) {
        bool ok = false;
        const int ms = interval->trimmed().toInt(&ok);
        if (!ok || ms < 1 || ms > kMaxIntervalMs)
            return Text::tr("--interval expects milliseconds from 1 to %1, not \"%2\"")
                .arg(kMaxIntervalMs)
                .arg(*interval);
        o.intervalMs = ms;
        o.intervalGiven = true;
    }
    // Runs without --interval too, so the interval o came with is held to the same limit. The
    // model must be known by here, as the shortest interval is worked out from it and the line.
    const int shortest = trend::ShortestIntervalMs(o.line, o.model);
    if (o.intervalMs < shortest)
        return Text::tr("--interval %1 is shorter than %2 can carry: the shortest is %3 ms")
            .arg(o.intervalMs)
            .arg(master::SettingText(o.line))
            .arg(shortest);
    if (count) {
        bool ok = false;
        o.count = count->trimmed().toLongLong(&ok);
        if (!ok || o.count < 1)
            return Text::tr("--count expects a number of readings from 1, not \"%1\"").arg(*count);
    }
    if (duration) {
        const auto ms = DurationMs(*duration);
        if (!ms)
            return Text::tr("--duration expects a time such as 90s, 10m, 2h or 1d, not \"%1\"")
                .arg(*duration);
        o.durationMs = *ms;
    }
    return {};
}

} // namespace ctl
