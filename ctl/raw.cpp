// SPDX-License-Identifier: GPL-3.0-or-later
#include "ctl/raw.h"
#include "ctl/tr.h"

#include "codec/codec.h"
#include "ctl/interrupt.h"
#include "ctl/main.h"
#include "ctl/output.h"
#include "ctl/verbose.h"
#include "link/link.h"
#include "master/master.h"
#include "protocol/dataunit.h"
#include "protocol/frame.h"
#include "protocol/replytext.h"
#include "trend/csv.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace ctl {

namespace {

// Register addresses are 16 bits: a run of registers ends below this.
constexpr std::uint32_t kRegisterSpace = 0x10000;

// Reads text as a plain decimal or 0x number no larger than high. The base is fixed by the prefix,
// so "010" is ten and not octal eight, and "0x" alone fails because no digits are left to convert.
// There is no lower bound but zero: a caller that can't take 0 checks for it.
std::optional<std::uint32_t> Unsigned(const QString& text, std::uint32_t high) {
    const QString t = text.trimmed();
    bool ok = false;
    const bool hex = t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive);
    const qulonglong value = hex ? t.mid(2).toULongLong(&ok, 16) : t.toULongLong(&ok, 10);
    // The value is still 64 bits wide here, so with high 0xFFFF the text "65536" is refused;
    // narrowed first it would have become 0. The plus sign is tested for itself because Qt's
    // conversion would accept it.
    if (!ok || t.isEmpty() || t.startsWith(QLatin1Char('+')) || value > high)
        return std::nullopt;
    return static_cast<std::uint32_t>(value);
}

// A register value: 0 to 65535, 0x0000 to 0xFFFF, or -32768 to -1 as two's complement.
std::optional<std::uint16_t> RegisterValue(const QString& text) {
    // A minus sign chooses the signed reading; all else goes through the unsigned one. "-1" has
    // magnitude 1 and becomes 0xFFFF, "-32768" becomes 0x8000, and "-32769" is over the bound and
    // refused.
    const QString t = text.trimmed();
    if (t.startsWith(QLatin1Char('-'))) {
        const auto magnitude = Unsigned(t.mid(1), 32768);
        // A minus directly before 0x is refused: hexadecimal gives the register's bits, which
        // already carry the sign.
        if (!magnitude || t.mid(1).startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
            return std::nullopt;
        // Negated as a signed 32-bit number first, so that the cast to 16 bits yields the two's
        // complement.
        return static_cast<std::uint16_t>(-static_cast<std::int32_t>(*magnitude));
    }
    const auto value = Unsigned(t, 0xFFFF);
    if (!value)
        return std::nullopt;
    return static_cast<std::uint16_t>(*value);
}

// A register address or value as raw prints it: "0x01F4".
QString Hex4(std::uint32_t value) {
    return QStringLiteral("0x") + protocol::Hex4(value);
}

// What became of one target. A target that fails leaves ok false, says why in error and has no
// registers, which the reports rely on. Of the failures, noReply marks those that earn the hint at
// the end of the run.
struct RawResult {
    Target target;
    bool ok = false;
    QString error;
    bool noReply = false;
    std::vector<std::uint16_t> registers; // read, or written and echoed
};

// Opens the target's port, makes one exchange and closes up with the link's scope. Each way out
// returns a result that names the target, so the caller gets one per port whatever happens.
RawResult RunOne(const Options& options, const RawCommand& command, const Target& target,
                 const Interrupt& interrupt, std::FILE* err) {
    RawResult result;
    result.target = target;
    // Tested before the port is touched: after an interrupt the targets still waiting pass through
    // here and only collect the reason.
    if (interrupt.Stopped()) {
        result.error = interrupt.Why();
        return result;
    }
    // ResolvePorts leaves the number 0 for a COM name that has no device, so there is nothing to
    // open.
    if (target.port <= 0) {
        result.error = Text::tr("no serial port %1").arg(target.name);
        return result;
    }
    links::Link link(links::Framing::Length);
    link.SetName(target.name);
    const master::PortStatus status = link.Open(target.port, options.line);
    if (status != master::PortStatus::Ok) {
        // A connect an interrupt cut short is said so, not as the network's fault.
        result.error = interrupt.Stopped()
                           ? interrupt.Why()
                           : Text::tr("%1 at %2: %3")
                                 .arg(target.device.isEmpty() ? target.name : target.device,
                                      master::SettingText(options.line),
                                      master::PortStatusText(status, options.line));
        return result;
    }
    link.Master().SetResponseTimeoutMs(options.timeoutMs);
    // The handler holds the link by reference, which is sound because the link is also the sender:
    // the connection ends with it. A traffic entry that gives no text prints no line.
    if (options.verbose)
        QObject::connect(&link, &links::Link::traffic, [&link, err](const links::Traffic& entry) {
            if (const QString text = VerboseLine(link, entry); !text.isEmpty())
                Put(err, text + QLatin1Char('\n'));
        });
    // An interrupt gives the exchange up.
    QObject::connect(&interrupt, &Interrupt::interrupted, &link, &links::Link::Abandon);
    // The cast keeps only the low eight bits, so the station must already fit a byte when it gets
    // here.
    const ByteArray request = RawRequest(command, static_cast<std::uint8_t>(options.station));
    // Sent again after no reply or a damaged one.
    requests::Outcome outcome;
    // An interrupt that came while the port was being opened was raised before Abandon was
    // connected to it. The second look at Stopped catches that case, and the outcome then stays
    // NotSent.
    outcome.kind = requests::Outcome::Kind::NotSent;
    if (!interrupt.Stopped())
        outcome = link.Ask(links::Link::Asked(request, options.retries));
    if (!outcome.Answered()) {
        // An exchange given up on an interrupt is said so, not as the line's fault.
        result.error = interrupt.Stopped() ? interrupt.Why() : links::Link::Why(outcome);
        // Only silence sets this. A refusal or a damaged reply shows that something is there, and
        // the hint about no reply would mislead.
        result.noReply = outcome.kind == requests::Outcome::Kind::NoReply;
        return result;
    }
    result.ok = true;
    // After an answered write the values reported are the ones sent; only a read takes them from
    // the reply. Either way entry i belongs to the register at address + i.
    if (command.write) {
        result.registers = command.values;
    } else {
        for (std::size_t i = 0; i < command.count; ++i)
            result.registers.push_back(outcome.Register(i).value_or(0));
    }
    return result;
}

// The function number follows the same choice as RawRequest: 6 for one value written, 16 for
// several, 3 for a read. Change the two together. A failed target still has a "registers" array,
// an empty one, and "error" appears only when there is text for it. The register value 0xFFFE is
// given as value 65534 and signed -2.
QJsonObject ResultObject(const RawCommand& command, const Options& options, const RawResult& r) {
    QJsonArray registers;
    for (std::size_t i = 0; i < r.registers.size(); ++i) {
        const std::uint16_t value = r.registers[i];
        registers.append(QJsonObject{{"address", int(command.address + i)},
                                     {"value", int(value)},
                                     {"hex", Hex4(value)},
                                     {"signed", int(static_cast<std::int16_t>(value))}});
    }
    QJsonObject object{{"port", r.target.name},
                       {"device", r.target.device},
                       {"station", options.station},
                       {"function", command.write ? (command.values.size() == 1 ? 6 : 16) : 3},
                       {"address", int(command.address)},
                       {"ok", r.ok},
                       {"registers", registers}};
    if (!r.error.isEmpty())
        object["error"] = r.error;
    return object;
}

} // namespace

// Stops at the first error. The command may be partly filled by then, so it means something only
// when Ok() is true.
ParsedRaw ParseRaw(const QStringList& arguments) {
    ParsedRaw parsed;
    RawCommand& c = parsed.command;
    const QString usage = Text::tr("raw takes read ADDRESS [COUNT] or write ADDRESS VALUE...");
    // The verb and the address are needed by both forms; this test also keeps the two index
    // accesses below within the list.
    if (arguments.size() < 2) {
        parsed.error = usage;
        return parsed;
    }
    const QString& verb = arguments[0];
    if (verb != QLatin1String("read") && verb != QLatin1String("write")) {
        parsed.error = usage;
        return parsed;
    }
    c.write = verb == QLatin1String("write");
    const auto address = Unsigned(arguments[1], 0xFFFF);
    if (!address) {
        parsed.error = Text::tr("a register address is 0 to 65535 or 0x0000 to 0xFFFF, not \"%1\"")
                           .arg(arguments[1]);
        return parsed;
    }
    c.address = static_cast<std::uint16_t>(*address);
    if (!c.write) {
        if (arguments.size() > 3) {
            parsed.error = usage;
            return parsed;
        }
        std::uint32_t count = 1;
        if (arguments.size() == 3) {
            // Unsigned checks only the upper limit, hence the separate test for 0. A count left
            // out is 1.
            const auto typed = Unsigned(arguments[2], protocol::kMaxReadRegisters);
            if (!typed || *typed == 0) {
                parsed.error = Text::tr("a read takes 1 to %1 registers, not \"%2\"")
                                   .arg(protocol::kMaxReadRegisters)
                                   .arg(arguments[2]);
                return parsed;
            }
            count = *typed;
        }
        c.count = static_cast<std::uint16_t>(count);
    } else {
        if (arguments.size() < 3) {
            parsed.error = usage;
            return parsed;
        }
        // The two leading arguments are the verb and the address, the rest are values. Counting
        // them before the loop also keeps the later cast to a 16-bit count from losing anything.
        if (static_cast<std::size_t>(arguments.size() - 2) > protocol::kMaxWriteRegisters) {
            parsed.error =
                Text::tr("a write takes at most %1 registers").arg(protocol::kMaxWriteRegisters);
            return parsed;
        }
        // One bad value refuses the whole command, so no part of a list is ever taken as the
        // write.
        for (qsizetype i = 2; i < arguments.size(); ++i) {
            const auto value = RegisterValue(arguments[i]);
            if (!value) {
                parsed.error = Text::tr("a register value is -32768 to 65535 or 0x0000 to 0xFFFF, "
                                        "not \"%1\"")
                                   .arg(arguments[i]);
                return parsed;
            }
            c.values.push_back(*value);
        }
        c.count = static_cast<std::uint16_t>(c.values.size());
    }
    // The sum is taken in 32 bits and can't wrap. Address 0xFFFF with one register gives 65536,
    // the limit itself, and passes; with two it gives 65537 and is refused. Later code adds an
    // index to the address and relies on this.
    if (c.address + std::uint32_t{c.count} > kRegisterSpace) {
        parsed.error = Text::tr("registers %1 to %2 run past the last register, 0xFFFF")
                           .arg(Hex4(c.address))
                           .arg(Hex4(c.address + std::uint32_t{c.count} - 1));
        return parsed;
    }
    return parsed;
}

// A write must carry at least one value, as ParseRaw ensures. Exactly one goes out as a
// single-register write, more as a multiple write, and a read uses only the address and the count.
ByteArray RawRequest(const RawCommand& command, std::uint8_t station) {
    if (!command.write)
        return protocol::ReadFrame(station, command.address, command.count);
    if (command.values.size() == 1)
        return protocol::WriteSingleFrame(station, command.address, command.values.front());
    protocol::DataUnit unit{command.address, {}};
    for (std::uint16_t value : command.values)
        unit.values.push_back(value);
    return protocol::WriteMultipleFrame(station, unit);
}

// The widths hold the longest values, "(65535)", 65535 and -32768, so the columns stay in line.
// Address 500 with value 65535 prints 0x01F4, (500), 65535, 0xFFFF and -1.
QString RegisterLine(std::uint16_t address, std::uint16_t value) {
    return QStringLiteral("%1 %2 %3 %4 %5")
        .arg(Hex4(address))
        .arg(QStringLiteral("(%1)").arg(address), -7)
        .arg(value, 6)
        .arg(Hex4(value))
        .arg(static_cast<std::int16_t>(value), 7);
}

int RunRaw(const Options& options, const std::vector<Target>& targets, std::FILE* out,
           std::FILE* err) {
    // The arguments must be ones ParseRaw accepts: its error is not looked at here.
    const ParsedRaw parsed = ParseRaw(options.arguments);
    const RawCommand& command = parsed.command;
    std::vector<RawResult> results;
    // An interrupt gives up the exchange on the line; the ports after it are
    // not opened, and each result says why.
    const Interrupt interrupt;
    for (const Target& target : targets)
        results.push_back(RunOne(options, command, target, interrupt, err));

    // The report is built whole and written in one go after the last target, in the order the
    // targets were named.
    QString text;
    switch (options.format) {
    case Format::Json: {
        QJsonArray modules;
        for (const RawResult& r : results)
            modules.append(ResultObject(command, options, r));
        text = QString::fromUtf8(QJsonDocument(QJsonObject{{"modules", modules}}).toJson());
        break;
    }
    case Format::Csv:
        text = trend::CsvRow(
            {"port", "device", "station", "address", "value", "hex", "signed", "error"});
        for (const RawResult& r : results) {
            const QStringList head{r.target.name, r.target.device,
                                   QString::number(options.station)};
            // A failed target gets one row with the register columns empty. Having no registers,
            // it adds nothing in the loop below.
            if (!r.ok)
                text += trend::CsvRow(head + QStringList{"", "", "", "", r.error});
            for (std::size_t i = 0; i < r.registers.size(); ++i) {
                const std::uint16_t value = r.registers[i];
                text += trend::CsvRow(
                    head + QStringList{QString::number(command.address + i), QString::number(value),
                                       Hex4(value),
                                       QString::number(static_cast<std::int16_t>(value)), ""});
            }
        }
        break;
    case Format::Text:
        for (const RawResult& r : results) {
            text += QStringLiteral("%1 %2: ").arg(r.target.name).arg(options.station);
            if (!r.ok) {
                text += r.error + QLatin1Char('\n');
                continue;
            }
            text += (command.write ? Text::tr("written") : Text::tr("read")) + QLatin1Char('\n');
            text += QStringLiteral("  ") + Text::tr("address          value    hex  signed") +
                    QLatin1Char('\n');
            for (std::size_t i = 0; i < r.registers.size(); ++i)
                text +=
                    QStringLiteral("  ") +
                    RegisterLine(static_cast<std::uint16_t>(command.address + i), r.registers[i]) +
                    QLatin1Char('\n');
        }
        break;
    }
    Put(out, text);
    const auto failed =
        std::count_if(results.begin(), results.end(), [](const RawResult& r) { return !r.ok; });
    // Failures go to err in each format, so they are still seen when out is sent to a file.
    for (const RawResult& r : results) {
        if (!r.ok)
            Put(err, QStringLiteral("qtm830ctl: %1: %2\n").arg(r.target.name, r.error));
    }
    // Given once, however many ports stayed silent.
    if (std::any_of(results.begin(), results.end(), [](const RawResult& r) { return r.noReply; }))
        Put(err, QStringLiteral("qtm830ctl: ") + NoReplyHint(options) + QLatin1Char('\n'));
    // One failed target is enough to fail the run, even if the others were read or written.
    return failed == 0 ? kExitOk : kExitFailed;
}

} // namespace ctl
