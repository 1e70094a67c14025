// SPDX-License-Identifier: GPL-3.0-or-later
#include "ctl/main.h"
#include "ctl/tr.h"

#include "ctl/compare.h"
#include "ctl/interrupt.h"
#include "ctl/options.h"
#include "ctl/output.h"
#include "ctl/plan.h"
#include "ctl/ports.h"
#include "ctl/raw.h"
#include "ctl/report.h"
#include "ctl/runner.h"
#include "ctl/trail.h"
#include "ctl/trim.h"
#include "ctl/watch.h"
#include "detect/finder.h"
#include "i18n/language.h"
#include "link/link.h"
#include "protocol/registers.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <map>
#include <memory>
#include <optional>

namespace ctl {

namespace {

// command: the one whose page the message points to; Help for the page of every command.
// asked: the modules were asked already (a station sweep, a look at a station),
// so that only "nothing was written" is true.
int Usage(std::FILE* err, const QStringList& errors, Command command = Command::Help,
          bool asked = false) {
    for (const QString& error : errors)
        Put(err, QStringLiteral("qtm830ctl: ") + error + QLatin1Char('\n'));
    if (command == Command::Help || command == Command::Version)
        Put(err,
            Text::tr("Nothing was sent. 'qtm830ctl --help' shows the commands and options.\n"));
    else if (asked)
        Put(err,
            Text::tr("Nothing was written. 'qtm830ctl %1 --help' shows its usage and options.\n")
                .arg(CommandName(command)));
    else
        Put(err, Text::tr("Nothing was sent. 'qtm830ctl %1 --help' shows its usage and options.\n")
                     .arg(CommandName(command)));
    return kExitUsage;
}

// The language of the run, installed at once: --lang's, or the one kept. A
// choice made with --lang is kept for the next run only by a command that gets
// past its checks, so help, the version and a usage error change no settings.
class Language {
public:
    explicit Language(const QStringList& arguments) : choice_(i18n::ReadLanguage(arguments)) {
        i18n::InstallLanguage(choice_.language);
    }

    const QString& Error() const { return choice_.error; }
    // Settings that are no settings file, passed over for the defaults.
    const QString& Refused() const { return choice_.settingsRefused; }

    void Keep(std::FILE* err) const {
        if (!choice_.chosen)
            return;
        if (const QString notKept = i18n::KeepLanguage(choice_.language); !notKept.isEmpty())
            Put(err, QStringLiteral("qtm830ctl: ") + notKept + QLatin1Char('\n'));
    }

private:
    i18n::Choice choice_;
};

// What the finder finds on the ports of scan, one result per port in their
// order; nullopt when it could not start. A port whose line is its device
// server's is scanned by a finder of its own, at line only. Stopped, a finder
// closes every port it opened and keeps what it found. verbose: where its
// progress is told, if anywhere.
std::optional<std::vector<detect::PortResult>> Find(const detect::Options& scan,
                                                    const master::LineSetting& line,
                                                    const Interrupt& interrupt,
                                                    std::FILE* verbose) {
    detect::Options sweeps = scan;
    detect::Options fixed = scan;
    sweeps.ports.clear();
    fixed.ports.clear();
    for (const int port : scan.ports)
        (SetsLine(port) ? sweeps : fixed).ports.push_back(port);
    fixed.lineFixed = true;
    fixed.current = line;
    detect::Finder finders[2];
    QEventLoop loop;
    int running = 0;
    for (int i = 0; i < 2; ++i) {
        detect::Finder& finder = finders[i];
        const detect::Options& options = i == 0 ? sweeps : fixed;
        if (options.ports.empty())
            continue;
        QObject::connect(&finder, &detect::Finder::finished, &loop, [&] {
            if (--running == 0)
                loop.quit();
        });
        QObject::connect(&interrupt, &Interrupt::interrupted, &finder, &detect::Finder::Cancel);
        if (verbose)
            QObject::connect(&finder, &detect::Finder::progress, &finder,
                             [verbose](const detect::Progress& p) {
                                 Put(verbose, p.Text() + QLatin1Char('\n'));
                             });
        if (!finder.Start(options))
            return std::nullopt;
        ++running;
    }
    if (running > 0)
        loop.exec();
    std::vector<detect::PortResult> results;
    std::size_t next[2] = {0, 0};
    for (const int port : scan.ports) {
        const int i = SetsLine(port) ? 0 : 1;
        detect::PortResult result = finders[i].Results().at(next[i]++);
        // A connect an interrupt cut short is a port not searched, not a network fault.
        if (interrupt.Stopped() && result.status == detect::PortResult::Status::PortFailed &&
            result.portStatus == serial::PortStatus::NetworkFailed)
            result.status = detect::PortResult::Status::Cancelled;
        results.push_back(std::move(result));
    }
    return results;
}

// Every module a bus scan of the ports finds at the line settings given; those
// found so far when it is interrupted.
std::vector<detect::PortResult> ScanBuses(const Options& options,
                                          const std::vector<Target>& targets, int first, int last,
                                          const Interrupt& interrupt) {
    detect::Options scan;
    for (const Target& target : targets)
        scan.ports.push_back(target.port);
    scan.current = options.line;
    scan.speeds = {options.line.baud};
    scan.sweepBus = true;
    scan.sweepAll = true;
    // Each station is asked as the model it answers like, and its names checked against it.
    scan.readModel = options.command != Command::Restart;
    scan.sweepFirst = first;
    scan.sweepLast = last;
    scan.retries = options.retries;
    if (options.timeoutGiven)
        scan.sweepAllowanceMs = options.timeoutMs;
    if (interrupt.Stopped())
        return {};
    return Find(scan, options.line, interrupt, nullptr).value_or(std::vector<detect::PortResult>{});
}

// How a read of the hardware ID at station was answered on each of the targets'
// ports, at the command's line: one request, before anything else is sent, asked
// on every port at once (the ports' modules do not wait for each other); nullopt
// where the port did not open.
std::vector<std::optional<requests::Outcome>>
StationAnswers(const std::vector<const Target*>& targets, const Options& options, int station) {
    std::vector<std::optional<requests::Outcome>> answered(targets.size());
    std::vector<std::unique_ptr<links::Link>> links;
    Interrupt interrupt;
    QEventLoop loop;
    std::size_t waiting = 0;
    for (std::size_t i = 0; i < targets.size() && !interrupt.Stopped(); ++i) {
        auto link = std::make_unique<links::Link>(links::Framing::Length);
        link->SetName(targets[i]->name);
        if (targets[i]->port <= 0 ||
            link->Open(targets[i]->port, options.line) != master::PortStatus::Ok)
            continue;
        link->Master().SetResponseTimeoutMs(options.timeoutMs);
        QObject::connect(&link->Queue(), &requests::Queue::finished, &loop,
                         [&, i](const requests::Request&, const requests::Outcome& outcome) {
                             answered[i] = outcome;
                             if (--waiting == 0)
                                 loop.quit();
                         });
        ++waiting;
        link->Submit(links::Link::Asked(
            master::ReadRequest(static_cast<std::uint8_t>(station), protocol::reg::HardwareId), 0));
        links.push_back(std::move(link));
    }
    QObject::connect(&interrupt, &Interrupt::interrupted, &loop, [&] {
        for (const auto& link : links)
            link->Abandon();
        loop.quit();
    });
    if (waiting > 0 && !interrupt.Stopped())
        loop.exec();
    // The jobs take the ports next: a reply still due is their first request's
    // to wait out, not this check's.
    for (const auto& link : links)
        link->CloseNow();
    return answered;
}

// Whether a reply to station 0 is of more than one module: replies that
// overlap fail their check or run on as bytes that make no frame, and whole
// ones come as several frames. Silence and a lost port are the job's to tell.
bool SeveralAnswer(const requests::Outcome& outcome) {
    using Kind = requests::Outcome::Kind;
    switch (outcome.kind) {
    case Kind::Answered:
        return !outcome.others.empty();
    case Kind::Refused:
        return outcome.check.verdict != protocol::Verdict::Exception || !outcome.others.empty();
    case Kind::LineFault:
        return outcome.lineFault != requests::Outcome::LineFault::Lost;
    default:
        return false;
    }
}

// The station a plan writes, if it writes one.
std::optional<int> StationWritten(const Plan& plan) {
    for (const Setting& setting : plan.writes) {
        if (setting.parameter == protocol::FindParameter(QStringLiteral("station")))
            return setting.value.trimmed().toInt();
    }
    return std::nullopt;
}

// The line a plan moves the module to: its speed, stop bits and parity where
// it writes them, the line talked at otherwise; nullopt when it writes none.
std::optional<master::LineSetting> LineWritten(const Plan& plan,
                                               const master::LineSetting& current) {
    // The registers as the writes set them, read as the restart reads them.
    std::optional<std::uint16_t> speed, stop, parity;
    for (const Setting& setting : plan.writes) {
        const protocol::Field field = setting.parameter->field;
        std::optional<std::uint16_t>* written = field == protocol::Field::Speed      ? &speed
                                                : field == protocol::Field::StopBits ? &stop
                                                : field == protocol::Field::Parity   ? &parity
                                                                                     : nullptr;
        if (!written)
            continue;
        const protocol::Request request =
            protocol::ComposeWrite(*setting.parameter, setting.value, plan.model, 1);
        if (request.outcome == protocol::Request::Send)
            *written = protocol::WrittenValue(request.frame); // refused by the plan otherwise
    }
    if (!speed && !stop && !parity)
        return std::nullopt;
    return master::LineAfterWrites(current, speed, stop, parity);
}

// Whether the target's port can be set to a line, and carries it: opened and
// closed again, with nothing sent. A port that does not open at all is left
// to its job, which says why.
master::PortStatus PortTakes(const Target& target, const master::LineSetting& line) {
    if (target.port <= 0)
        return master::PortStatus::Ok;
    master::Master master;
    const master::PortStatus status = master.Open(target.port, line);
    master.Close();
    switch (status) {
    case master::PortStatus::SpeedNotInTable:
    case master::PortStatus::SettingRefused:
    case master::PortStatus::ParityNotHeld:
        return status;
    default:
        return master::PortStatus::Ok;
    }
}

int Scan(const Options& options, const Language& language, std::FILE* out, std::FILE* err) {
    QStringList errors;
    detect::Options scan;
    if (options.ports.isEmpty()) {
        scan.ports = AllPorts();
    } else {
        for (const Target& target : ResolvePorts(options.ports, errors)) {
            if (target.port <= 0)
                errors << Text::tr("no serial port %1").arg(target.name);
            scan.ports.push_back(target.port);
        }
    }
    if (!errors.isEmpty())
        return Usage(err, errors, Command::Scan);
    language.Keep(err);
    if (scan.ports.empty()) {
        Put(err, Text::tr("qtm830ctl: no serial ports\n"));
        return kExitFailed;
    }
    if (options.baudGiven)
        scan.speeds = {options.line.baud};
    scan.readModel = true;
    if (options.timeoutGiven)
        scan.responseTimeoutMs = options.timeoutMs;
    scan.retries = options.retries;
    scan.sweepBus = options.bus;
    // A bus may hold modules at several line settings: its sweep goes on
    // through every candidate, as the finder's "找到后继续搜索" does.
    scan.sweepAll = options.bus;
    if (options.timeoutGiven)
        scan.sweepAllowanceMs = options.timeoutMs;

    for (const int port : scan.ports)
        if (!SetsLine(port))
            Put(err, Text::tr("qtm830ctl: %1: the line settings are the device server's, not set "
                              "from here: only stations are looked for, timed for %2\n")
                         .arg(detect::PortName(port), master::SettingText(options.line)));

    Interrupt interrupt;
    const std::optional<std::vector<detect::PortResult>> scanned =
        Find(scan, options.line, interrupt, options.verbose ? err : nullptr);
    if (!scanned) {
        Put(err, Text::tr("qtm830ctl: the scan could not start\n"));
        return kExitFailed;
    }
    const std::vector<detect::PortResult>& results = *scanned;
    Put(out, ScanReport(options.format, results));
    int found = 0;
    int empty = 0;
    bool collided = false;
    bool gone = false;
    for (const detect::PortResult& port : results) {
        found += static_cast<int>(port.modules.size());
        empty += port.modules.empty() ? 1 : 0;
        collided = collided || !port.stationCollisions.empty();
        gone = gone || WentAway(port);
        Put(err, CollisionsText(port.device.isEmpty() ? detect::PortName(port.port) : port.device,
                                port));
    }
    Put(err, QCoreApplication::translate("qtm830ctl", "%n module(s) found", nullptr, found) +
                 QLatin1Char('\n'));
    // Ports named: each must hold a module. All ports: one module somewhere is enough.
    // Modules that share a station are a fault wherever they are, and so is a
    // device gone before its scan ended, whatever it had shown.
    const bool ok = (options.ports.isEmpty() ? found > 0 : empty == 0) && !collided && !gone;
    return ok ? kExitOk : kExitFailed;
}

// The command given, run to its end; its exit status. command: the one run,
// once the arguments are read.
int Run(const QStringList& arguments, const Interrupt& interrupt, Command& command, std::FILE* out,
        std::FILE* err) {
    const Language language(arguments);
    if (!language.Refused().isEmpty())
        Put(err, QStringLiteral("qtm830ctl: ") + language.Refused() + QLatin1Char('\n'));
    if (!language.Error().isEmpty())
        return Usage(err, {language.Error()});
    if (IsTrim(arguments))
        return RunTrim(arguments, interrupt, out, err);
    const ParsedOptions parsed = ParseOptions(arguments);
    if (!parsed.Ok())
        return Usage(err, {parsed.error}, parsed.options.command);
    const Options& options = parsed.options;
    command = options.command;

    switch (options.command) {
    case Command::Help:
        Put(out, HelpText(options.helpTopic));
        return kExitOk;
    case Command::Version:
        Put(out, VersionText());
        return kExitOk;
    case Command::List:
        language.Keep(err);
        Put(out, ListReport(options.format, ListPorts()));
        return kExitOk;
    case Command::Scan:
        return Scan(options, language, out, err);
    default:
        break;
    }

    if (options.command == Command::Watch || options.command == Command::Raw) {
        QStringList errors;
        const std::vector<Target> targets = ResolvePorts(options.ports, errors);
        if (!errors.isEmpty())
            return Usage(err, errors, options.command);
        language.Keep(err);
        return options.command == Command::Watch ? RunWatch(options, targets, out, err)
                                                 : RunRaw(options, targets, out, err);
    }

    const Planned planned = MakePlan(options);
    QStringList errors = planned.errors;
    const std::vector<Target> targets = ResolvePorts(options.ports, errors);
    if (!errors.isEmpty())
        return Usage(err, errors, options.command);
    // A write the audit log could not record is not made: before anything is sent.
    const Trail trail(options);
    if (const QString refusal = trail.Refusal(); !refusal.isEmpty()) {
        Put(err, QStringLiteral("qtm830ctl: ") + refusal + QLatin1Char('\n'));
        return kExitUsage;
    }
    // Written and not restarted now: the module moves at its next restart.
    if ((options.command == Command::Write ||
         (options.command == Command::Apply && !planned.plan.restart)) &&
        std::any_of(planned.plan.writes.begin(), planned.plan.writes.end(),
                    [](const Setting& s) { return s.parameter->atRestart; }))
        Put(err, Text::tr("qtm830ctl: the station and line settings take effect when the module "
                          "restarts ('qtm830ctl restart')\n"));

    const Reach reach = ReachOf(options);

    // Each port's modules, one task each, in the order of the ports.
    std::vector<Task> tasks;
    std::vector<ModuleResult> collided;
    bool missing = false;
    if (options.stationsFound) {
        const std::vector<detect::PortResult> found =
            ScanBuses(options, targets, detect::kMinStation, detect::kMaxStation, interrupt);
        for (std::size_t i = 0; i < targets.size(); ++i) {
            std::vector<detect::Module> modules =
                i < found.size() ? found[i].modules : std::vector<detect::Module>{};
            std::sort(modules.begin(), modules.end(),
                      [](const auto& a, const auto& b) { return a.station < b.station; });
            // Modules that share a station cannot be talked to there: each such station
            // is reported as a failed one, not dropped.
            const std::vector<detect::Collision> none;
            for (const detect::Collision& c : i < found.size() ? found[i].stationCollisions : none)
                collided.push_back(CollisionResult(targets[i], c));
            // A sweep cut short has not looked everywhere.
            if (modules.empty() && !interrupt.Stopped() &&
                (i >= found.size() || found[i].stationCollisions.empty())) {
                Put(err, Text::tr("qtm830ctl: %1: no module answers at %2\n")
                             .arg(targets[i].name, master::SettingText(options.line)));
                missing = true;
            }
            for (const detect::Module& module : modules) {
                Reach at = reach;
                at.station = module.station;
                at.line = module.line;
                Task& task = tasks.emplace_back(Task{targets[i], at, std::nullopt});
                if (options.command != Command::Restart)
                    errors << PlanOwnModel(
                        task, options,
                        ModelToUse(options.model, module.model, module.possibleModels));
            }
        }
    } else {
        for (const Target& target : targets) {
            for (std::size_t s = 0; s < options.stations.size(); ++s) {
                Reach at = reach;
                at.station = options.stations[s];
                Task& task = tasks.emplace_back(Task{target, at, std::nullopt});
                if (!options.stationModels.empty())
                    errors << PlanOwnModel(task, options, options.stationModels[s]);
            }
        }
    }
    // From here a refusal comes after modules were asked already.
    bool asked = options.stationsFound;
    if (!errors.isEmpty())
        return Usage(err, errors, options.command, asked);
    if (options.command == Command::Compare) {
        language.Keep(err);
        return RunCompare(options, planned.plan, tasks, interrupt, out, err);
    }

    // A station written to several modules of one port, or to one where another
    // module already answers, would leave two modules on one station.
    if (const std::optional<int> station = StationWritten(planned.plan)) {
        std::map<int, std::vector<int>> perPort;
        for (const Task& task : tasks)
            perPort[task.target.port].push_back(task.reach.station);
        for (const Target& target : targets) {
            const std::vector<int>& stations = perPort[target.port];
            if (stations.size() > 1)
                errors << Text::tr("%1: the station %2 would go to %3 modules of one bus, which "
                                   "would all answer at once; write each its own station")
                              .arg(target.name)
                              .arg(*station)
                              .arg(stations.size());
        }
        if (errors.isEmpty()) {
            std::vector<const Target*> looked;
            for (const Target& target : targets) {
                const std::vector<int>& stations = perPort[target.port];
                // At station 0 the module's own station is unknown: it may be the one there.
                if (stations.empty() || stations.front() == *station || stations.front() == 0 ||
                    *station == 0)
                    continue;
                looked.push_back(&target);
            }
            const auto answers = StationAnswers(looked, options, *station);
            asked = asked || !looked.empty();
            for (std::size_t i = 0; i < looked.size(); ++i) {
                // Bytes of any kind: two modules there would garble their reply.
                if (answers[i] && (answers[i]->kind == requests::Outcome::Kind::Answered ||
                                   answers[i]->kind == requests::Outcome::Kind::Refused))
                    errors << Text::tr("%1: a module already answers at station %2; writing "
                                       "station %2 to the module at station %3 would make them "
                                       "collide")
                                  .arg(looked[i]->name)
                                  .arg(*station)
                                  .arg(perPort[looked[i]->port].front());
            }
        }
        if (!errors.isEmpty())
            return Usage(err, errors, options.command, asked);
    }
    // Every module of a bus takes what is sent to station 0: a write there is
    // sent only where one module answers it.
    if (options.command != Command::Read) {
        std::vector<const Target*> atZero;
        for (const Task& task : tasks)
            if (task.reach.station == 0)
                atZero.push_back(&task.target);
        const auto answers = StationAnswers(atZero, options, 0);
        asked = asked || !atZero.empty();
        for (std::size_t i = 0; i < atZero.size(); ++i)
            if (answers[i] && SeveralAnswer(*answers[i]))
                errors << Text::tr("%1: several modules answer station 0: address each by its own "
                                   "station")
                              .arg(atZero[i]->name);
        if (!errors.isEmpty())
            return Usage(err, errors, options.command, asked);
    }
    // apply restarts the module onto its new line at once and must follow it there.
    if (const std::optional<master::LineSetting> line = LineWritten(planned.plan, options.line);
        line && planned.plan.restart) {
        for (const Target& target : targets) {
            if (!SetsLine(target.port) && *line != options.line) {
                errors << Text::tr("%1: the line settings are the device server's, not set from "
                                   "here: the module would move to %2, where this port cannot "
                                   "follow; use 'write' and 'restart', then set the device server "
                                   "to that line")
                              .arg(target.name, master::SettingText(*line));
                continue;
            }
            const master::PortStatus status = PortTakes(target, *line);
            if (status != master::PortStatus::Ok)
                errors << Text::tr("%1 cannot be set to %2 (%3): the module would move to a line "
                                   "this port cannot follow")
                              .arg(target.name, master::SettingText(*line),
                                   master::PortStatusText(status, *line));
        }
        if (!errors.isEmpty())
            return Usage(err, errors, options.command, asked);
    }

    language.Keep(err);
    if (options.onlyDifferent && !interrupt.Stopped())
        KeepOnlyDifferent(planned.plan, tasks, options, interrupt, err);
    Runner runner(options.command, planned.plan, tasks);
    // Each module's records as soon as it is done: a run killed later keeps them.
    bool unrecorded = false;
    QObject::connect(&runner, &Runner::moduleDone, &runner,
                     [&trail, &unrecorded, err](const ModuleResult& result) {
                         unrecorded = !trail.Append(result, err) || unrecorded;
                     });
    // Stopped already (in a sweep, a check or by an output): no module is talked to.
    RunToEnd(runner, interrupt, options.verbose, err);

    const std::vector<ModuleResult> results = WithCollisions(runner.Results(), collided, targets);
    Put(out, ModulesReport(options.format, options.command, results));
    Put(err, QStringLiteral("qtm830ctl: ") + Summary(results) + QLatin1Char('\n'));
    if (std::any_of(results.begin(), results.end(),
                    [](const ModuleResult& r) { return r.noReply; }))
        Put(err, QStringLiteral("qtm830ctl: ") + NoReplyHint(options) + QLatin1Char('\n'));
    const bool allOk =
        std::all_of(results.begin(), results.end(), [](const ModuleResult& r) { return r.ok; });
    return allOk && !missing && !unrecorded ? kExitOk : kExitFailed;
}

} // namespace

int Main(const QStringList& arguments, std::FILE* out, std::FILE* err) {
    // Before anything else: from here on a signal, whenever it comes, ends the
    // run through its command's report, never the program in an exchange.
    const Interrupt interrupt;
    Command command = Command::Help;
    int status = Run(arguments, interrupt, command, out, err);
    // A watch too: its summary is printed, and a script tells a watch that
    // ran its count from one that was stopped.
    if (interrupt.Signal() != 0) {
        if (command != Command::Watch)
            Put(err, interrupt.Said());
        status = interrupt.ExitStatus();
    }
    return FinishOutput(status, out, err);
}

} // namespace ctl
