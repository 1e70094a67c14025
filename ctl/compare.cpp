// SPDX-License-Identifier: GPL-3.0-or-later
#include "ctl/compare.h"
#include "ctl/tr.h"

#include "ctl/main.h"
#include "ctl/output.h"
#include "ctl/report.h"

#include <QJsonArray>

#include <algorithm>

namespace ctl {

namespace {

using Verdict = compare::Row::Verdict;

// Reads every parameter of each task's module through a Runner, compares the values with the
// plan's writes taken as a profile, and reports the outcome or acts on it. ReadAndCompare does the
// shared work and keeps the order of the tasks, so result i belongs to task i. RunCompare prints
// those results as text, JSON or CSV and derives the exit status from them. KeepOnlyDifferent uses
// them to cut down each task's writes before they are applied.
protocol::profile::Profile ProfileOf(const Plan& plan) {
    protocol::profile::Profile profile;
    profile.model = plan.model;
    for (const Setting& setting : plan.writes)
        profile.settings.push_back({setting.parameter, setting.value, setting.line});
    return profile;
}

std::vector<protocol::ParameterValue> ValuesOf(const ModuleResult& module) {
    std::vector<protocol::ParameterValue> values;
    for (const ValueResult& value : module.values) {
        // A value without a register is left out rather than passed as empty, so its row counts as
        // not read instead of as another value.
        if (value.raw)
            values.push_back({value.parameter, value.text, value.known, value.raw});
    }
    return values;
}

// The read of every parameter the model has, and nothing written.
Plan ReadPlan(const Plan& plan) {
    Plan read;
    read.model = plan.model;
    // Goes through the whole parameter table, not the plan's writes, so that settings the profile
    // leaves out are shown with the module's value too.
    for (const protocol::Parameter& parameter : protocol::Parameters()) {
        if (protocol::ModelHas(parameter, plan.model))
            read.reads.push_back(&parameter);
    }
    return read;
}

// A module that could not be compared: it failed, or is another model.
bool Failed(const Compared& compared) {
    return !compared.module.error.isEmpty() || !compared.module.mismatch.isEmpty();
}

QString Where(const ModuleResult& module) {
    // Modules on a bus share one port name, so the station is needed to tell them apart.
    return module.target.name +
           (module.onBus ? Text::tr(" station %1").arg(module.station) : QString());
}

QString VerdictText(Verdict verdict) {
    switch (verdict) {
    // Same and NotSet give no text: the missing mark and the "-" in the profile column already
    // tell them apart.
    case Verdict::Same:
        return {};
    case Verdict::Differs:
        return Text::tr("differs");
    case Verdict::Unread:
        return Text::tr("not read");
    case Verdict::NotSet:
        return {};
    }
    return {};
}

QString ModuleText(const compare::Row& row) {
    if (!row.moduleRaw)
        return QStringLiteral("-");
    // A list register naming no entry shows its number instead of a text: 7 becomes "?(7)".
    return row.moduleKnown ? row.moduleText : QStringLiteral("?(%1)").arg(*row.moduleRaw);
}

QString TextReport(const std::vector<Compared>& results) {
    QString out;
    for (const Compared& compared : results) {
        const ModuleResult& module = compared.module;
        const compare::Comparison& comparison = compared.comparison;
        // The total the differences are set against: with 30 rows, 12 of them set and 3 different,
        // the line says 3 of 12. Rows the profile does not set are listed below but not counted.
        const int set = static_cast<int>(
            std::count_if(comparison.rows.begin(), comparison.rows.end(),
                          [](const compare::Row& row) { return row.verdict != Verdict::NotSet; }));
        out += Where(module) + QStringLiteral(": ");
        // Errors and mismatches are tested before Matches, because a profile that sets nothing has
        // no different row and would otherwise be said to be held by a module that failed.
        if (!module.error.isEmpty())
            out += Text::tr("failed: %1").arg(module.error);
        else if (!module.mismatch.isEmpty())
            out += Text::tr("not compared: %1").arg(module.mismatch);
        else if (comparison.Matches())
            out += Text::tr("holds the profile (%n setting(s))", nullptr, set);
        else
            out += Text::tr("differs in %1 of %n setting(s)", nullptr, set)
                       .arg(comparison.Different());
        out += QLatin1Char('\n');
        // Only a module of another model has its rows left out. One that failed with an error
        // still lists them, with whatever was read before the failure.
        if (!module.mismatch.isEmpty())
            continue;
        for (const compare::Row& row : comparison.rows) {
            const QString mark = row.Different() ? QStringLiteral("* ") : QStringLiteral("  ");
            // Negative widths pad on the right, so "stop" is followed by eight spaces to fill its
            // twelve columns. A longer text is not cut and pushes the rest of its line along.
            out += QStringLiteral("%1%2 %3 %4 %5")
                       .arg(mark)
                       .arg(QLatin1String(row.parameter->name), -12)
                       .arg(row.verdict == Verdict::NotSet ? QStringLiteral("-") : row.profileText,
                            -10)
                       .arg(ModuleText(row), -10)
                       .arg(VerdictText(row.verdict));
            // An empty verdict leaves the padding of the column before it at the end of the line.
            // Trimmed before the newline is added, since after it no space would be at the end.
            while (out.endsWith(QLatin1Char(' ')))
                out.chop(1);
            out += QLatin1Char('\n');
        }
    }
    return out;
}

QJsonObject RowObject(const compare::Row& row) {
    QJsonObject entry{{"name", QLatin1String(row.parameter->name)},
                      {"verdict", QLatin1String(compare::VerdictKeyword(row.verdict))}};
    // Keys are present only where they have something to say. A "profile" without a "profileRaw"
    // is a value no write can send.
    if (row.verdict != Verdict::NotSet)
        entry["profile"] = row.profileText;
    if (row.profileRaw)
        entry["profileRaw"] = int(*row.profileRaw);
    if (row.moduleRaw) {
        entry["module"] = row.moduleText;
        entry["moduleRaw"] = int(*row.moduleRaw);
        // Written only when false, so a reader takes a missing "known" as true.
        if (!row.moduleKnown)
            entry["known"] = false;
    }
    if (!row.step.isEmpty())
        entry["step"] = row.step;
    return entry;
}

QString JsonReport(const QString& profile, const std::vector<Compared>& results) {
    QJsonArray modules;
    int matching = 0;
    int failed = 0;
    for (const Compared& compared : results) {
        const ModuleResult& module = compared.module;
        QJsonArray fields;
        if (module.mismatch.isEmpty()) {
            for (const compare::Row& row : compared.comparison.rows)
                fields.append(RowObject(row));
        }
        // Matches alone is not enough: a module that failed can have no different row if the
        // profile sets nothing.
        const bool matches = !Failed(compared) && compared.comparison.Matches();
        matching += matches ? 1 : 0;
        failed += Failed(compared) ? 1 : 0;
        QJsonObject object{{"port", module.target.name},
                           {"device", module.target.device},
                           {"station", module.station},
                           {"line", master::SettingText(module.line)},
                           {"model", protocol::ModelName(compared.comparison.model)},
                           {"matches", matches},
                           {"different", compared.comparison.Different()},
                           {"fields", fields}};
        if (!module.error.isEmpty())
            object["error"] = module.error;
        if (!module.mismatch.isEmpty())
            object["mismatch"] = module.mismatch;
        modules.append(object);
    }
    const int count = static_cast<int>(results.size());
    // Each module counts once, as matching, failed or, for the remainder, differing: of 5 modules
    // with 3 matching and 1 failed, 1 differs. This holds because a failed module is never counted
    // as matching.
    const QJsonObject summary{{"modules", count},
                              {"matching", matching},
                              {"differing", count - matching - failed},
                              {"failed", failed}};
    return Json(
        {{"command", "compare"}, {"profile", profile}, {"modules", modules}, {"summary", summary}});
}

QString CsvReport(const std::vector<Compared>& results) {
    QString out = CsvRow({"port", "device", "station", "parameter", "profile", "module", "step",
                          "verdict", "message"});
    for (const Compared& compared : results) {
        const ModuleResult& m = compared.module;
        // The three leading cells of every row for this module; each row below adds six more to
        // fill the nine columns of the header.
        const QStringList head{m.target.name, m.target.device, QString::number(m.station)};
        if (!m.mismatch.isEmpty()) {
            // A module of another model gets this single row, with "model" in the parameter column
            // and the reason as its message.
            out += CsvRow(head + QStringList{"model", "", "", "", "failed", m.mismatch});
            continue;
        }
        for (const compare::Row& row : compared.comparison.rows)
            out +=
                CsvRow(head + QStringList{QLatin1String(row.parameter->name), row.profileText,
                                          row.moduleRaw ? row.moduleText : QString(), row.step,
                                          QLatin1String(compare::VerdictKeyword(row.verdict)), ""});
        // Follows the field rows, so values read before the failure are kept. The empty parameter
        // cell marks a row about the module as a whole.
        if (!m.error.isEmpty())
            out += CsvRow(head + QStringList{"", "", "", "", "failed", m.error});
    }
    return out;
}

} // namespace

std::vector<Compared> ReadAndCompare(const Plan& plan, const std::vector<Task>& tasks,
                                     const Options& options, const Interrupt& interrupt,
                                     std::FILE* err) {
    // Each task's own model, where its station has one, is compared for.
    std::vector<Task> reads = tasks;
    // Changes the copy only: tasks must keep its writes, which serve as the profile once the reads
    // are done.
    for (Task& task : reads)
        task.plan = ReadPlan(task.plan.value_or(plan));
    Runner runner(Command::Read, ReadPlan(plan), reads);
    RunToEnd(runner, interrupt, options.verbose, err);
    std::vector<Compared> results;
    const std::vector<ModuleResult> modules = runner.Results();
    for (std::size_t i = 0; i < modules.size(); ++i) {
        // value_or returns a copy, which this reference keeps alive to the end of the loop body.
        // It is the plan with the writes, not the read plan the runner was given.
        const Plan& own = tasks[i].plan.value_or(plan);
        results.push_back({modules[i], compare::Compare(ProfileOf(own), ValuesOf(modules[i]))});
    }
    return results;
}

QString ComparisonReport(Format format, const QString& profile,
                         const std::vector<Compared>& results) {
    switch (format) {
    case Format::Text:
        return TextReport(results);
    case Format::Json:
        return JsonReport(profile, results);
    case Format::Csv:
        return CsvReport(results);
    }
    return {};
}

int RunCompare(const Options& options, const Plan& plan, const std::vector<Task>& tasks,
               const Interrupt& interrupt, std::FILE* out, std::FILE* err) {
    const std::vector<Compared> results = ReadAndCompare(plan, tasks, options, interrupt, err);
    // The report goes to out and everything said about the run to err, so JSON or CSV on out can
    // be parsed as it is.
    Put(out, ComparisonReport(options.format, options.arguments.value(0), results));
    int matching = 0;
    bool otherModel = false;
    bool failed = false;
    for (const Compared& compared : results) {
        otherModel = otherModel || !compared.module.mismatch.isEmpty();
        failed = failed || Failed(compared);
        matching += !Failed(compared) && compared.comparison.Matches() ? 1 : 0;
    }
    const int count = static_cast<int>(results.size());
    Put(err, QStringLiteral("qtm830ctl: ") +
                 Text::tr("%1 of %n module(s) hold the profile", nullptr, count).arg(matching) +
                 QLatin1Char('\n'));
    // Said once, however many modules gave no reply.
    if (std::any_of(results.begin(), results.end(),
                    [](const Compared& c) { return c.module.noReply; }))
        Put(err, QStringLiteral("qtm830ctl: ") + NoReplyHint(options) + QLatin1Char('\n'));
    // Another model outranks other failures: with one module matching, one failed and one of
    // another model, the status is kExitUsage.
    if (otherModel)
        return kExitUsage;
    // With no modules at all, 0 of 0 match and the status is kExitOk.
    return matching == count && !failed ? kExitOk : kExitFailed;
}

void KeepOnlyDifferent(const Plan& plan, std::vector<Task>& tasks, const Options& options,
                       const Interrupt& interrupt, std::FILE* err) {
    const std::vector<Compared> results = ReadAndCompare(plan, tasks, options, interrupt, err);
    for (std::size_t i = 0; i < tasks.size() && i < results.size(); ++i) {
        // A copy, so the shared plan stays whole for the other tasks; model and everything else
        // but the writes are kept as they were.
        Plan own = tasks[i].plan.value_or(plan);
        const std::vector<const protocol::Parameter*> different = results[i].comparison.ToWrite();
        // A setting whose value could not be read is written: it may differ.
        std::erase_if(own.writes, [&different](const Setting& s) {
            // Compared by address: a setting and a comparison row mean the same parameter when
            // they point to the same object.
            return std::find(different.begin(), different.end(), s.parameter) == different.end();
        });
        // The total is taken from the task's plan before it is replaced below, as own has already
        // been cut down: 12 settings of which 3 differ give "3 of 12".
        Put(err, QStringLiteral("qtm830ctl: ") + Where(results[i].module) + QStringLiteral(": ") +
                     Text::tr("%1 of %n setting(s) to write", nullptr,
                              static_cast<int>(tasks[i].plan.value_or(plan).writes.size()))
                         .arg(own.writes.size()) +
                     QLatin1Char('\n'));
        // Set even when no write is left. A task without a plan of its own falls back to the
        // shared one, which would bring back every setting just removed.
        tasks[i].plan = std::move(own);
    }
}

} // namespace ctl
