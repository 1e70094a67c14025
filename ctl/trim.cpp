// SPDX-License-Identifier: GPL-3.0-or-later
#include "ctl/trim.h"
#include "ctl/tr.h"

#include "ctl/interrupt.h"
#include "ctl/main.h"
#include "ctl/output.h"
#include "ctl/ports.h"
#include "ctl/trail.h"
#include "ctl/verbose.h"
#include "trend/csv.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaMethod>

#include <algorithm>
#include <cmath>

namespace ctl {

namespace {

// Runs a trim from its command line to its exit status. TakeTrimArguments lifts out the options
// that only a trim has, and what remains goes through ParseOptions as a watch command line.
// RunTrim turns away bad input and an unusable audit log before it opens the port, then waits in
// an event loop while the trim object works through the link. The record left by that object is
// the one source of both outputs: TrimReport prints it and TrimTrail turns it into audit records.
constexpr const char* kTrimCommand = "trim";
// The command whose line trim's other options are read as.
constexpr const char* kReadAs = "watch";
// Entry c is the option, without its dashes, that fills reference[c]. The report uses the same
// words as JSON keys and as the CSV channel cell, so renaming one changes the output as well as
// the command line.
constexpr const char* kChannelOptions[trim::kChannels] = {"ch1", "ch2"};
constexpr const char* kSamplesOption = "samples";
// The offsets' names in the audit log, as write names them.
constexpr const char* kOffsetNames[trim::kChannels] = {"offset1", "offset2"};
// °C to this many decimals: the finest step a reading or an offset has.
constexpr int kDecimals = 2;
// Deviation and drift get one decimal more than temperatures: a spread of 0.004 prints as 0.004,
// where two decimals would show 0.00.
constexpr int kStatDecimals = 3;

// Once error is set the other fields may be half filled, and RunTrim returns before it reads them.
struct TrimArguments {
    QStringList rest; // the command line without the trim's own options, read as watch's
    // Empty for a channel whose option was not given. An option given twice keeps its last value.
    std::array<std::optional<double>, trim::kChannels> reference;
    int samples = trim::kDefaultSamples;
    QString error;
};

// The value of option --name at arguments[i], as "--name VALUE" or
// "--name=VALUE"; i moves past it. nullopt when arguments[i] is not it.
std::optional<QString> OptionValue(const QStringList& arguments, qsizetype& i, const char* name,
                                   QString& error) {
    const QString option = QStringLiteral("--") + QLatin1String(name);
    const QString& argument = arguments[i];
    // The equals sign is part of the test, so --ch1=25.00 matches and --ch10=25.00 does not. The
    // value starts after the six characters of "--ch1=". Nothing after the sign gives an empty
    // string, which still counts as found and fails the caller's number check.
    if (argument.startsWith(option + QLatin1Char('=')))
        return argument.mid(option.size() + 1);
    if (argument != option)
        return std::nullopt;
    // An empty string is returned here, not nullopt, so that the caller sees the option as
    // recognised. The error set here also keeps the caller's own check from replacing this message
    // with one about a bad number.
    if (i + 1 >= arguments.size()) {
        error = Text::tr("--%1 needs a value").arg(QLatin1String(name));
        return QString();
    }
    // Steps onto the value, and the caller's loop then steps past it. The value is taken whatever
    // it looks like, so a negative reference such as --ch1 -5.00 is read as a number and not as
    // another option.
    return arguments[++i];
}

// Sorts the arguments in one pass: the trim's options go into fields, the command word becomes
// watch and the rest keeps its order. From qtm830ctl trim --ch1 25.00 /dev/ttyUSB0 -m N the rest
// is qtm830ctl watch /dev/ttyUSB0 -m N. The first error ends the pass, so it is the one reported.
TrimArguments TakeTrimArguments(const QStringList& arguments) {
    TrimArguments taken;
    bool renamed = false;
    for (qsizetype i = 0; i < arguments.size() && taken.error.isEmpty(); ++i) {
        bool mine = false;
        for (int c = 0; c < trim::kChannels; ++c) {
            if (const auto value = OptionValue(arguments, i, kChannelOptions[c], taken.error)) {
                mine = true;
                bool ok = false;
                const double reference = value->trimmed().toDouble(&ok);
                if (taken.error.isEmpty() && (!ok || !std::isfinite(reference)))
                    taken.error = Text::tr("--%1 expects the reference temperature in °C, not "
                                           "\"%2\"")
                                      .arg(QLatin1String(kChannelOptions[c]), *value);
                taken.reference[c] = reference;
            }
        }
        if (const auto value = OptionValue(arguments, i, kSamplesOption, taken.error)) {
            mine = true;
            bool ok = false;
            taken.samples = value->trimmed().toInt(&ok);
            // Both limits are themselves allowed. toInt refuses a fraction, so 10.5 is turned away
            // here just as a word is.
            if (taken.error.isEmpty() &&
                (!ok || taken.samples < trim::kMinSamples || taken.samples > trim::kMaxSamples))
                taken.error = Text::tr("--samples expects a number from %1 to %2, not \"%3\"")
                                  .arg(trim::kMinSamples)
                                  .arg(trim::kMaxSamples)
                                  .arg(*value);
        }
        if (mine)
            continue;
        // Only the first bare trim after the program's name is replaced; a later argument that
        // reads the same stays as given. Index 0 is passed over because a program called trim
        // would otherwise use up the one replacement.
        if (!renamed && i > 0 && arguments[i] == QLatin1String(kTrimCommand)) {
            taken.rest << QLatin1String(kReadAs);
            renamed = true;
            continue;
        }
        taken.rest << arguments[i];
    }
    return taken;
}

// The limits and defaults are written out in this text, so a change to trim::kDefaultSamples, for
// one, does not reach the page by itself.
QString HelpPage() {
    return Text::tr(
        "Usage: qtm830ctl trim --ch1 REF [--ch2 REF] [PORT] --model M [OPTIONS]\n"
        "\n"
        "Trims the offsets of CH1, CH2 or both against a reference thermometer whose\n"
        "sensor sits with the module's. Reads the offsets, takes N readings (at\n"
        "0.01 °C where the model has it) and their mean, standard deviation and\n"
        "drift; refuses, writing nothing, while a reading drifts more than 0.05 °C\n"
        "across them or scatters more than 0.05 °C; writes old offset + reference -\n"
        "mean where the offset's range takes it, reads it back and takes N readings\n"
        "again. Prints as found and as left side by side. The exit status is 0 when\n"
        "every channel as left lies within its offset's step of its reference, 1\n"
        "when not or when the trim stopped (the record then says what was written),\n"
        "2 for bad input, with nothing sent.\n"
        "\n"
        "Options:\n"
        "      --ch1 REF         CH1's reference reading, °C\n"
        "      --ch2 REF         CH2's reference reading, °C\n"
        "      --samples N       readings as found and as left (default 10)\n"
        "      --interval MS     milliseconds between readings (default 1000)\n"
        "  -p, --port PORT       the module's port\n"
        "  -a, --address N       the station to talk to (default 1)\n"
        "  -m, --model M         QTM830 model: N, D, H, P or K (needed)\n"
        "  -b, --baud BITS, --parity P, --stop N, --timeout MS, --retries N, -v\n"
        "      --json, --csv     the record as JSON, or CSV with one row per channel\n"
        "\n"
        "Examples:\n"
        "  qtm830ctl trim --ch1 25.00 --ch2 25.00 /dev/ttyUSB0 -m N\n"
        "  qtm830ctl trim --ch1 99.95 --samples 20 --interval 2000 /dev/ttyUSB0 -m P --json\n");
}

// The message promises that nothing was sent, so this may be called only before the link is
// opened.
int TrimUsage(std::FILE* err, const QString& error) {
    Put(err, QStringLiteral("qtm830ctl: ") + error + QLatin1Char('\n'));
    Put(err, Text::tr("Nothing was sent. 'qtm830ctl %1 --help' shows its usage and options.\n")
                 .arg(QLatin1String(kTrimCommand)));
    return kExitUsage;
}

QString Celsius(double value) {
    return QString::number(value, 'f', kDecimals);
}
// A negative number brings its own minus; the plus is added from zero up. The sign is chosen
// before rounding, so 0.004 at two decimals prints as +0.00.
QString Signed(double value, int decimals = kDecimals) {
    return (value >= 0 ? QStringLiteral("+") : QString()) + QString::number(value, 'f', decimals);
}

QJsonObject SamplesObject(const trim::Samples& set) {
    QJsonArray readings;
    // Rounds to thousandths: 24.95649 becomes 24956.49, then 24956, and is stored as 24.956. The
    // mean and the other statistics below go out unrounded.
    for (const double v : set.values)
        readings.append(std::round(v * 1000) / 1000);
    // A set without readings has no statistics to give, so count is its only key and a reader of
    // the JSON has to look at it first.
    if (set.Empty())
        return QJsonObject{{"count", 0}};
    return QJsonObject{{"count", static_cast<int>(set.values.size())},
                       {"mean", set.mean},
                       {"sd", set.stdDev},
                       {"drift", set.drift},
                       {"min", set.min},
                       {"max", set.max},
                       {"readings", readings}};
}

// Meant for a set that has readings: both calls in TrimReport test Empty first.
QString SetText(const trim::Samples& set) {
    return Text::tr("%1 °C (sd %2, drift %3, %4 readings)")
        .arg(Celsius(set.mean), QString::number(set.stdDev, 'f', kStatDecimals),
             Signed(set.drift, kStatDecimals))
        .arg(set.values.size());
}

QString EndText(const trim::Record& r) {
    switch (r.end) {
    case trim::Record::End::Done:
        // A trim that ran to its end can still leave a channel too far from its reference, so Done
        // alone does not mean success. WithinStep picks the wording here and takes part in the
        // exit status of RunTrim.
        return r.WithinStep() ? Text::tr("trimmed, within %1 °C of each reference")
                                    .arg(QString::number(r.step))
                              : Text::tr("trimmed, but not within %1 °C of each reference")
                                    .arg(QString::number(r.step));
    case trim::Record::End::Unstable:
    case trim::Record::End::OutOfRange:
        return Text::tr("not trimmed: %1").arg(r.why);
    case trim::Record::End::Failed:
        return Text::tr("stopped: %1").arg(r.why);
    case trim::Record::End::Cancelled:
        return Text::tr("cancelled: %1").arg(r.why);
    case trim::Record::End::None:
        break;
    }
    return {};
}

// The audit records of the offsets the trim wrote or meant to write: none
// when it ended before writing.
std::vector<audit::Record> TrimTrail(const trim::Record& r, const Target& target,
                                     const QString& operatorName) {
    std::vector<audit::Record> records;
    audit::Record common = audit::NewRecord(
        QStringLiteral("qtm830ctl %1").arg(QCoreApplication::applicationVersion()), operatorName);
    // The device is added only where it says more than the name. A port named bench on
    // /dev/ttyUSB0 is logged as bench (/dev/ttyUSB0); when the two are equal, or the device is
    // empty, the name stands alone.
    common.port = target.device.isEmpty() || target.device == target.name
                      ? target.name
                      : QStringLiteral("%1 (%2)").arg(target.name, target.device);
    common.station = r.station;
    common.model = protocol::ModelName(r.model);
    common.hardwareId = r.hardwareId;
    for (int c = 0; c < trim::kChannels; ++c) {
        const trim::ChannelRecord& ch = r.channel[c];
        // A channel is logged when it took part, had a new offset worked out and the run got as
        // far as Writing. The phases are compared by order, so the Phase enumerators must stay in
        // the order a trim passes through them.
        if (!ch.trimmed || !ch.newRaw || r.endedIn < trim::Phase::Writing)
            continue;
        audit::Record& record = records.emplace_back(common);
        record.parameter = QLatin1String(kOffsetNames[c]);
        record.before = ch.oldOffset;
        record.written = ch.newOffset;
        switch (ch.written) {
        case trim::Written::Verified:
            record.outcome = audit::Outcome::Verified;
            break;
        case trim::Written::Differs:
            record.outcome = audit::Outcome::Differs;
            break;
        case trim::Written::Unverified:
            record.outcome = audit::Outcome::Unverified;
            break;
        case trim::Written::Failed:
            record.outcome = audit::Outcome::Failed;
            break;
        case trim::Written::No:
            // The run got to the writing phase but not to this channel's write. The record still
            // shows the offset that was meant, marked as not written.
            record.outcome = audit::Outcome::NotWritten;
            break;
        }
        // A channel without a reason of its own takes the run's, so one left unwritten by a
        // cancelled trim says why. A verified channel keeps its own text, even when empty, because
        // what stopped the run later was not a fault of its write.
        record.why =
            ch.writeWhy.isEmpty() && ch.written != trim::Written::Verified ? r.why : ch.writeWhy;
    }
    return records;
}

} // namespace

// Skips the program's name, options and the word help, and lets the first plain argument decide:
// qtm830ctl --help trim is a trim, qtm830ctl watch trim is not. The separate value of an option
// counts as plain too, so in qtm830ctl -m N trim the N ends the search with false; the command has
// to come before such options.
bool IsTrim(const QStringList& arguments) {
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        if (arguments[i] == QLatin1String(kTrimCommand))
            return true;
        // "help trim" and "--help trim" are trim's too.
        if (!arguments[i].startsWith(QLatin1Char('-')) && arguments[i] != QLatin1String("help"))
            return false;
    }
    return false;
}

// All three formats leave out channels that were not trimmed, and none shows a zero for a figure
// that was never taken: JSON omits the key, CSV leaves the cell empty and text drops the clause.
QString TrimReport(Format format, const QString& port, const trim::Record& r) {
    const QString model = protocol::ModelName(r.model);
    if (format == Format::Json) {
        QJsonObject channels;
        for (int c = 0; c < trim::kChannels; ++c) {
            const trim::ChannelRecord& ch = r.channel[c];
            if (!ch.trimmed)
                continue;
            QJsonObject entry{{"reference", ch.reference},
                              {"as_found", SamplesObject(ch.asFound)},
                              {"as_left", SamplesObject(ch.asLeft)},
                              {"written", trim::WrittenKey(ch.written)}};
            // The raw offset tells whether the module's value is known. Without this test an
            // unread offset would be written as a number and look like a real one.
            if (ch.oldRaw)
                entry.insert("old_offset", ch.oldOffset.toDouble());
            if (ch.newRaw)
                entry.insert("new_offset", ch.newOffset.toDouble());
            if (!ch.asFound.Empty())
                entry.insert("as_found_error", ch.AsFoundError());
            if (!ch.asLeft.Empty())
                entry.insert("as_left_error", ch.AsLeftError());
            if (!ch.writeWhy.isEmpty())
                entry.insert("write_why", ch.writeWhy);
            channels.insert(QLatin1String(kChannelOptions[c]), entry);
        }
        const QJsonObject record{{"port", port},
                                 {"station", r.station},
                                 {"model", model},
                                 {"resolution", r.fine ? 0.01 : 0.1},
                                 {"step", r.step},
                                 {"samples", r.samples},
                                 {"interval_ms", r.intervalMs},
                                 {"started", trend::IsoTime(r.started.toMSecsSinceEpoch())},
                                 {"finished", trend::IsoTime(r.finished.toMSecsSinceEpoch())},
                                 {"result", trim::EndKey(r.end)},
                                 {"ended_in", trim::PhaseKey(r.endedIn)},
                                 {"within_step", r.WithinStep()},
                                 {"why", r.why},
                                 {"channels", channels}};
        return QString::fromUtf8(QJsonDocument(record).toJson(QJsonDocument::Indented));
    }
    if (format == Format::Csv) {
        // This head and the rows below are matched by position alone. A column added to one must
        // go in at the same place in the other.
        QString csv = trend::CsvRow(
            {"port", "station", "model", "channel", "reference", "as_found_mean", "as_found_sd",
             "as_found_drift", "as_found_error", "old_offset", "new_offset", "written",
             "as_left_mean", "as_left_sd", "as_left_drift", "as_left_error", "result", "why"});
        for (int c = 0; c < trim::kChannels; ++c) {
            const trim::ChannelRecord& ch = r.channel[c];
            if (!ch.trimmed)
                continue;
            const bool found = !ch.asFound.Empty();
            const bool left = !ch.asLeft.Empty();
            csv += trend::CsvRow(
                {port, QString::number(r.station), model, QLatin1String(kChannelOptions[c]),
                 Celsius(ch.reference), found ? Celsius(ch.asFound.mean) : QString(),
                 found ? QString::number(ch.asFound.stdDev, 'f', kStatDecimals) : QString(),
                 found ? QString::number(ch.asFound.drift, 'f', kStatDecimals) : QString(),
                 found ? Celsius(ch.AsFoundError()) : QString(), ch.oldOffset, ch.newOffset,
                 trim::WrittenKey(ch.written), left ? Celsius(ch.asLeft.mean) : QString(),
                 left ? QString::number(ch.asLeft.stdDev, 'f', kStatDecimals) : QString(),
                 left ? QString::number(ch.asLeft.drift, 'f', kStatDecimals) : QString(),
                 left ? Celsius(ch.AsLeftError()) : QString(), trim::EndKey(r.end),
                 ch.writeWhy.isEmpty() ? r.why : ch.writeWhy});
        }
        return csv;
    }
    QString text =
        Text::tr("%1 station %2 %3: %4\n").arg(port).arg(r.station).arg(model, EndText(r));
    for (int c = 0; c < trim::kChannels; ++c) {
        const trim::ChannelRecord& ch = r.channel[c];
        if (!ch.trimmed)
            continue;
        // The cast holds only while the values of trend::Channel run in the same order as the
        // trim's channel indexes.
        text += QStringLiteral("  %1  ").arg(trend::ChannelName(static_cast<trend::Channel>(c)));
        text += Text::tr("reference %1 °C").arg(Celsius(ch.reference));
        if (!ch.asFound.Empty())
            text += Text::tr("; as found %1, error %2")
                        .arg(SetText(ch.asFound), Signed(ch.AsFoundError()));
        if (ch.oldRaw)
            text += Text::tr("; offset %1").arg(ch.oldOffset);
        // With a reference of 25.00, a mean of 24.95 and an old offset of 0.10, the new one is
        // 0.10 + 25.00 - 24.95, shown as 0.10 -> 0.15. It is shown even when it never reached the
        // module; the clause after it tells what became of it.
        if (ch.newRaw)
            text += QStringLiteral(" -> %1").arg(ch.newOffset);
        text += QStringLiteral(", ") + trim::WrittenText(ch.written);
        if (!ch.writeWhy.isEmpty())
            text += QStringLiteral(" (%1)").arg(ch.writeWhy);
        if (!ch.asLeft.Empty())
            text += Text::tr("; as left %1, error %2")
                        .arg(SetText(ch.asLeft), Signed(ch.AsLeftError()));
        text += QLatin1Char('\n');
    }
    return text;
}

// The steps go from cheap to lasting: arguments, port name, audit log, and only then the port, so
// that whatever can be refused without the module is refused before it is touched. Refusals up to
// that point return kExitUsage; failures from the opening of the link onwards return kExitFailed.
int RunTrim(const QStringList& arguments, const Interrupt& interrupt, std::FILE* out,
            std::FILE* err) {
    const TrimArguments taken = TakeTrimArguments(arguments);
    if (!taken.error.isEmpty())
        return TrimUsage(err, taken.error);
    // Before watch's own checks, which would name watch.
    const bool modelGiven = std::any_of(taken.rest.begin(), taken.rest.end(), [](const QString& a) {
        // Looks only for the option's presence, with its value separate or joined by an equals
        // sign. What the value is worth is left to ParseOptions and to the ModelNone test below.
        return a == QLatin1String("-m") || a == QLatin1String("--model") ||
               a == QLatin1String("-model") || a.startsWith(QLatin1String("--model=")) ||
               a.startsWith(QLatin1String("-m="));
    });
    // A plain help counts as well, so qtm830ctl help trim, which names no model, gets past the
    // next check and on to the help page.
    const bool helpAsked = std::any_of(taken.rest.begin(), taken.rest.end(), [](const QString& a) {
        return a == QLatin1String("-h") || a == QLatin1String("--help") ||
               a == QLatin1String("help");
    });
    if (!modelGiven && !helpAsked)
        return TrimUsage(err, Text::tr("trim needs the model: --model N, D, H, P or K"));
    const ParsedOptions parsed = ParseOptions(taken.rest);
    if (parsed.options.command == Command::Help && parsed.Ok()) {
        Put(out, HelpPage());
        return kExitOk;
    }
    if (!parsed.Ok())
        return TrimUsage(err, parsed.error);
    const Options& options = parsed.options;
    // The scan above saw only that an option was there; this tests the model that came out of it.
    if (options.model == protocol::ModelNone)
        return TrimUsage(err, Text::tr("trim needs the model: --model N, D, H, P or K"));
    if (options.ports.size() != 1)
        return TrimUsage(err, Text::tr("trim works on one port at a time"));
    // These two are valid for watch and so get through ParseOptions. They are refused here because
    // ignoring them would leave the user believing that they set the length of the trim.
    if (options.count != 0 || options.durationMs != 0)
        return TrimUsage(err, Text::tr("trim takes --samples, not --count or --duration"));
    trim::Options trimming;
    trimming.model = options.model;
    trimming.station = options.station;
    trimming.reference = taken.reference;
    trimming.samples = taken.samples;
    trimming.intervalMs = options.intervalMs;
    trimming.retries = options.retries;
    // Check answers with an empty string when it has no objection. Asking it here gives its
    // refusals the usage status while the port is still closed.
    if (const QString why = trim::Trim::Check(trimming); !why.isEmpty())
        return TrimUsage(err, why);
    QStringList errors;
    const std::vector<Target> targets = ResolvePorts(options.ports, errors);
    if (!errors.isEmpty())
        return TrimUsage(err, errors.join(QStringLiteral("; ")));
    // Relies on ResolvePorts giving a target for the one port asked whenever it reports no error.
    // The reference points into targets, which therefore has to live as long as target is used.
    const Target& target = targets.front();
    if (target.port <= 0)
        return TrimUsage(err, Text::tr("no serial port %1").arg(target.name));

    // The offsets are written as write writes them: the log is checked first.
    Options audited = options;
    // The parsed command is watch, because that word took the place of trim. Only this copy says
    // Write; options keeps what was parsed.
    audited.command = Command::Write;
    const Trail trail(audited);
    // Stopping here means that no offset is changed while the log is known to refuse its record.
    if (const QString refusal = trail.Refusal(); !refusal.isEmpty()) {
        Put(err, QStringLiteral("qtm830ctl: ") + refusal + QLatin1Char('\n'));
        return kExitUsage;
    }

    links::Link link(links::Framing::Length);
    link.SetName(target.name);
    const master::PortStatus status = link.Open(target.port, options.line);
    if (status != master::PortStatus::Ok) {
        Put(err, QStringLiteral("qtm830ctl: ") +
                     Text::tr("%1 at %2: %3")
                         .arg(target.device.isEmpty() ? target.name : target.device,
                              master::SettingText(options.line),
                              master::PortStatusText(status, options.line)) +
                     QLatin1Char('\n'));
        return kExitFailed;
    }
    link.Master().SetResponseTimeoutMs(options.timeoutMs);
    if (options.verbose)
        QObject::connect(&link, &links::Link::traffic, &link,
                         [&link, err](const links::Traffic& e) {
                             if (const QString text = VerboseLine(link, e); !text.isEmpty())
                                 Put(err, text + QLatin1Char('\n'));
                         });

    // Declared after the link it works through, so it is destroyed first.
    trim::Trim trim(link, timing::SystemClock());
    QEventLoop loop;
    QObject::connect(&trim, &trim::Trim::finished, &loop, &QEventLoop::quit);
    // An interrupt does not leave this function by itself. It cancels the trim with its reason,
    // and the record that results is still printed and logged below.
    QObject::connect(&interrupt, &Interrupt::interrupted, &trim,
                     [&trim, &interrupt] { trim.Cancel(interrupt.Why()); });
    // A trim takes its readings over seconds: each one is told as it comes.
    QObject::connect(&trim, &trim::Trim::sampled, &trim,
                     [&](trim::Phase phase, int index, int count, const trend::Reading& reading) {
                         QStringList values;
                         for (int c = 0; c < trim::kChannels; ++c)
                             if (trimming.reference[c])
                                 values << trend::ChannelName(static_cast<trend::Channel>(c)) +
                                               QLatin1Char(' ') +
                                               QString::number(reading.value[c], 'f', kDecimals);
                         // Progress goes to standard error, which keeps standard output to the
                         // record alone, fit for a JSON or CSV reader. The index starts at zero,
                         // so index 2 of 10 is told as 3/10.
                         Put(err,
                             QStringLiteral("qtm830ctl: ") +
                                 (phase == trim::Phase::AsLeft ? Text::tr("as left %1/%2: %3")
                                                               : Text::tr("as found %1/%2: %3"))
                                     .arg(index + 1)
                                     .arg(count)
                                     .arg(values.join(QStringLiteral(", "))) +
                                 QLatin1Char('\n'));
                     });
    // Catches an interrupt that came before its signal was connected above. No record is printed
    // or logged on this way out, as no trim ran.
    if (interrupt.Stopped() || !trim.Start(trimming))
        return kExitFailed;
    // A trim that ended inside Start has already sent finished, and quit does nothing to a loop
    // that is not running yet. Entering exec then would wait for a signal that does not come
    // again.
    if (trim.Running())
        loop.exec();
    link.Close();

    const trim::Record& record = trim.Result();
    Put(out, TrimReport(options.format, target.name, record));
    // A trim that stops after a write leaves the module changed, so this is said on standard error
    // whatever format the record has.
    if (record.AnyWritten() && record.end != trim::Record::End::Done)
        Put(err, QStringLiteral("qtm830ctl: ") +
                     Text::tr("the module was written before the trim stopped: see each "
                              "channel's offset above") +
                     QLatin1Char('\n'));
    const bool logged =
        trail.Append(TrimTrail(record, target, options.operatorName), target.name, err);
    // A trim whose offsets could not be logged counts as failed, even with each channel within its
    // step.
    return record.WithinStep() && logged ? kExitOk : kExitFailed;
}

} // namespace ctl
