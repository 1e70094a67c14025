#include "ctl/main.h"
#include "ctl/tr.h"

#include "ctl/interrupt.h"
#include "ctl/options.h"
#include "ctl/output.h"
#include "ctl/plan.h"
#include "ctl/ports.h"
#include "ctl/raw.h"
#include "ctl/report.h"
#include "ctl/runner.h"
#include "ctl/watch.h"
#include "detect/finder.h"
#include "i18n/language.h"

#include <QCoreApplication>
#include <QEventLoop>

namespace ctl {

namespace {

QString InterruptedText(int signal) {
    return Text::tr("qtm830ctl: interrupted by signal %1; every port closed and set back\n")
        .arg(signal);
}

int Usage(std::FILE* err, const QStringList& errors) {
    for (const QString& error : errors)
        Put(err, QStringLiteral("qtm830ctl: ") + error + QLatin1Char('\n'));
    Put(err, Text::tr("Nothing was sent. 'qtm830ctl --help' shows the commands and options.\n"));
    return kExitUsage;
}

int Scan(const Options& options, std::FILE* out, std::FILE* err) {
    QStringList errors;
    detect::Options scan;
    if (options.ports.isEmpty()) {
        scan.ports = AllPorts();
    } else {
        for (const Target& target : ResolvePorts(options.ports, errors, true)) {
            if (target.port <= 0)
                errors << Text::tr("no serial port %1").arg(target.name);
            scan.ports.push_back(target.port);
        }
    }
    if (!errors.isEmpty())
        return Usage(err, errors);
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

    detect::Finder finder;
    QEventLoop loop;
    QObject::connect(&finder, &detect::Finder::finished, &loop, &QEventLoop::quit);
    // Stopped, the finder closes every port it opened and reports what it found.
    Interrupt interrupt;
    QObject::connect(&interrupt, &Interrupt::interrupted, &finder, &detect::Finder::Cancel);
    if (options.verbose)
        QObject::connect(
            &finder, &detect::Finder::progress, &finder,
            [err](const detect::Progress& p) { Put(err, p.Text() + QLatin1Char('\n')); });
    if (!finder.Start(scan)) {
        Put(err, Text::tr("qtm830ctl: the scan could not start\n"));
        return kExitFailed;
    }
    loop.exec();
    const std::vector<detect::PortResult> results = finder.Results();
    Put(out, ScanReport(options.format, results));
    int found = 0;
    int empty = 0;
    for (const detect::PortResult& port : results) {
        found += static_cast<int>(port.modules.size());
        empty += port.modules.empty() ? 1 : 0;
    }
    Put(err, QCoreApplication::translate("qtm830ctl", "%n module(s) found", nullptr, found) +
                 QLatin1Char('\n'));
    if (interrupt.Signal() != 0) {
        Put(err, InterruptedText(interrupt.Signal()));
        return interrupt.ExitStatus();
    }
    // Ports named: each must hold a module. All ports: one module somewhere is enough.
    return (options.ports.isEmpty() ? found > 0 : empty == 0) ? kExitOk : kExitFailed;
}

} // namespace

int Main(const QStringList& arguments, std::FILE* out, std::FILE* err) {
    const i18n::Choice language = i18n::ChooseLanguage(arguments);
    i18n::InstallLanguage(language.language);
    if (!language.error.isEmpty())
        return Usage(err, {language.error});
    if (!language.notKept.isEmpty())
        Put(err, QStringLiteral("qtm830ctl: ") + language.notKept + QLatin1Char('\n'));
    const ParsedOptions parsed = ParseOptions(arguments);
    if (!parsed.Ok())
        return Usage(err, {parsed.error});
    const Options& options = parsed.options;

    switch (options.command) {
    case Command::Help:
        Put(out, HelpText());
        return kExitOk;
    case Command::Version:
        Put(out, VersionText());
        return kExitOk;
    case Command::List:
        Put(out, ListReport(options.format, ListPorts()));
        return kExitOk;
    case Command::Scan:
        return Scan(options, out, err);
    default:
        break;
    }

    if (options.command == Command::Watch || options.command == Command::Raw) {
        QStringList errors;
        const std::vector<Target> targets = ResolvePorts(options.ports, errors);
        if (!errors.isEmpty())
            return Usage(err, errors);
        return options.command == Command::Watch ? RunWatch(options, targets, out, err)
                                                 : RunRaw(options, targets, out, err);
    }

    const Planned planned = MakePlan(options);
    QStringList errors = planned.errors;
    const std::vector<Target> targets = ResolvePorts(options.ports, errors);
    if (!errors.isEmpty())
        return Usage(err, errors);
    if (options.command == Command::Write &&
        std::any_of(planned.plan.writes.begin(), planned.plan.writes.end(),
                    [](const Setting& s) { return s.parameter->atRestart; }))
        Put(err, Text::tr("qtm830ctl: the station and line settings take effect when the module "
                          "restarts ('qtm830ctl restart')\n"));

    Reach reach;
    reach.line = options.line;
    reach.station = options.station;
    reach.fine = options.fine;
    reach.timeoutMs = options.timeoutMs;
    reach.retries = options.retries;

    Runner runner(options.command, planned.plan, reach, targets);
    QEventLoop loop;
    QObject::connect(&runner, &Runner::finished, &loop, &QEventLoop::quit);
    Interrupt interrupt;
    QObject::connect(&interrupt, &Interrupt::interrupted, &runner, [&runner](int signal) {
        runner.Abort(Text::tr("interrupted by signal %1").arg(signal));
    });
    if (options.verbose)
        QObject::connect(&runner, &Runner::frame, &runner,
                         [err](const QString& line) { Put(err, line + QLatin1Char('\n')); });
    runner.Start();
    if (!runner.Done())
        loop.exec();

    const std::vector<ModuleResult> results = runner.Results();
    Put(out, ModulesReport(options.format, options.command, results));
    Put(err, QStringLiteral("qtm830ctl: ") + Summary(results) + QLatin1Char('\n'));
    if (interrupt.Signal() != 0) {
        Put(err, InterruptedText(interrupt.Signal()));
        return interrupt.ExitStatus();
    }
    const bool allOk =
        std::all_of(results.begin(), results.end(), [](const ModuleResult& r) { return r.ok; });
    return allOk ? kExitOk : kExitFailed;
}

} // namespace ctl
