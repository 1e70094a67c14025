// SPDX-License-Identifier: GPL-3.0-or-later
#include "ctl/plan.h"
#include "ctl/tr.h"

#include "codec/codec.h"
#include "protocol/frame.h"
#include "protocol/profile.h"
#include "protocol/registers.h"
#include "serial/global.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <algorithm>

namespace ctl {

namespace {

QString Name(const protocol::Parameter& parameter) {
    return QString::fromLatin1(parameter.name);
}

// With written set, only parameters that have a write row are listed. The result fills the list of
// names in the unknown-parameter errors, so it follows the order of the parameter table.
QStringList NamesOf(bool written) {
    QStringList names;
    for (const protocol::Parameter& parameter : protocol::Parameters()) {
        if (!written || protocol::WriteRow(parameter))
            names << Name(parameter);
    }
    return names;
}

// What a parameter needs beyond its name: a model that has it.
QString ModelProblem(const protocol::Parameter& parameter, int model) {
    // Without a model only parameters that need one are refused. ModelHas is asked further down,
    // once a model is known.
    if (model == protocol::ModelNone) {
        if (protocol::NeedsModel(parameter))
            return Text::tr("%1 depends on the model: give --model N, D, H, P or K")
                .arg(Name(parameter));
        return {};
    }
    if (!protocol::ModelHas(parameter, model))
        return Text::tr("%1 has no %2").arg(protocol::ModelName(model), Name(parameter));
    return {};
}

// A value's refusal, or empty: the window's encoding, and a speed the port can run at.
QString ValueProblem(const Setting& setting, int model, int station) {
    const protocol::Parameter& parameter = *setting.parameter;
    if (QString problem = ModelProblem(parameter, model); !problem.isEmpty())
        return problem;
    // Composing the write is the check itself: nothing is sent here, and only the outcome and its
    // message are used. The station goes in as well, so a value is judged for the station it is
    // meant for.
    const protocol::Request request =
        protocol::ComposeWrite(parameter, setting.value, model, station);
    if (request.outcome != protocol::Request::Send)
        return request.message;
    // The typed value becomes a list entry and the entry a baud rate, because CanSetSpeed is asked
    // about the rate. This comes after ComposeWrite, so only a value it accepted is looked up and
    // narrowed to 16 bits.
    if (parameter.field == protocol::Field::Speed) {
        const int entry = protocol::ListEntryOf(parameter.field, model, setting.value);
        const std::int32_t baud = protocol::ModuleSpeed(static_cast<std::uint16_t>(entry));
        if (!Global::CanSetSpeed(baud))
            return Text::tr("speed %1: no serial port can be set to it, so the module could not be "
                            "reached again")
                .arg(baud);
    }
    return {};
}

// A value no model that has its parameter would take: the refusal for
// --model's, or for the first such model; empty when one takes it. Stations
// found are each checked against their own model once the sweep has told it.
QString EveryModelProblem(const Setting& setting, const Options& options) {
    QString refused;
    for (int model = 0; model < protocol::kModelCount; ++model) {
        // Models without the parameter have no say: their refusal would be about the name, not
        // about the value.
        if (!protocol::ModelHas(*setting.parameter, model))
            continue;
        const QString problem = ValueProblem(setting, model, options.station);
        if (problem.isEmpty())
            return {};
        // The first refusal is kept until --model's own replaces it. If models 0, 1 and 3 refuse
        // and --model is 3, the text is 0's, then 3's, and a later refusal by 4 changes nothing.
        if (refused.isEmpty() || model == options.model)
            refused = problem;
    }
    return refused;
}

// Errors are gathered instead of ending the loop, so one run reports every bad name. The names are
// collected first and put in order at the end.
void PlanReads(const Options& options, Planned& planned) {
    Plan& plan = planned.plan;
    // Stations found are each read as the model they answer like (PlanFor),
    // and their names checked against it, not against --model's.
    const bool eachOwn = options.stationsFound;
    std::vector<const protocol::Parameter*> wanted;
    for (const QString& argument : options.arguments) {
        if (argument.compare(QLatin1String("all"), Qt::CaseInsensitive) == 0) {
            // No model is known yet to expand "all" for. PlanFor runs this again for a station
            // with stationsFound cleared, and the names are filled in then; until that call the
            // plan may hold no reads and no error.
            if (eachOwn)
                continue;
            if (options.model == protocol::ModelNone) {
                planned.errors << Text::tr(
                    "all depends on the model: give --model N, D, H, P or K");
                continue;
            }
            for (const protocol::Parameter& parameter : protocol::Parameters()) {
                if (protocol::ModelHas(parameter, options.model))
                    wanted.push_back(&parameter);
            }
            continue;
        }
        const protocol::Parameter* parameter = protocol::FindParameter(argument);
        if (!parameter) {
            planned.errors << Text::tr("unknown parameter \"%1\"; known: %2, all")
                                  .arg(argument, NamesOf(false).join(QStringLiteral(", ")));
            continue;
        }
        if (QString problem = ModelProblem(*parameter, options.model);
            !problem.isEmpty() && !eachOwn) {
            planned.errors << problem;
            continue;
        }
        wanted.push_back(parameter);
    }
    // Walking the table instead of wanted drops duplicates and fixes the order: asking for a name
    // twice, or for "all" and a name, reads it once. The search compares addresses, so wanted must
    // point into this same table.
    for (const protocol::Parameter& parameter : protocol::Parameters()) {
        if (std::find(wanted.begin(), wanted.end(), &parameter) != wanted.end())
            plan.reads.push_back(&parameter);
    }
}

void PlanWrites(std::vector<Setting> settings, Planned& planned) {
    // Settings marked atRestart go last, and each group keeps the order it was given in. With A
    // and C marked, A, B, C, D becomes B, D, A, C.
    std::stable_partition(settings.begin(), settings.end(),
                          [](const Setting& s) { return !s.parameter->atRestart; });
    planned.plan.writes = std::move(settings);
}

void PlanCommandLineWrites(const Options& options, Planned& planned) {
    std::vector<Setting> settings;
    for (const QString& argument : options.arguments) {
        // Only the first equals sign splits, so the value may contain more of them. Position 0 (no
        // name) and -1 (no sign at all) are both refused; an empty value passes here and is left
        // to ValueProblem.
        const qsizetype equals = argument.indexOf(QLatin1Char('='));
        if (equals <= 0) {
            planned.errors << Text::tr("\"%1\" is no NAME=VALUE").arg(argument);
            continue;
        }
        const QString name = argument.left(equals).trimmed();
        const protocol::Parameter* parameter = protocol::FindParameter(name);
        if (!parameter) {
            planned.errors << Text::tr("unknown parameter \"%1\"; written are %2")
                                  .arg(name, NamesOf(true).join(QStringLiteral(", ")));
            continue;
        }
        // Compared by parameter and not by the typed text, so two spellings that FindParameter
        // resolves to the same entry count as a repeat. Only settings accepted so far are
        // searched.
        const auto earlier = std::find_if(settings.begin(), settings.end(), [parameter](auto& s) {
            return s.parameter == parameter;
        });
        if (earlier != settings.end()) {
            planned.errors << Text::tr("%1 given twice").arg(Name(*parameter));
            continue;
        }
        // The last member is the line in a profile, as PlanProfile fills it; 0 stands for a
        // setting that came from no file. The value is kept as typed, while the name was trimmed.
        Setting setting{parameter, argument.mid(equals + 1), 0};
        if (QString problem = options.stationsFound
                                  ? EveryModelProblem(setting, options)
                                  : ValueProblem(setting, options.model, options.station);
            !problem.isEmpty()) {
            planned.errors << problem;
            continue;
        }
        settings.push_back(setting);
    }
    PlanWrites(std::move(settings), planned);
}

void PlanProfile(const Options& options, Planned& planned) {
    const QString path = options.arguments.value(0);
    const protocol::profile::Parsed parsed = protocol::profile::ReadFile(path, options.model);
    const auto located = [&path](int line, const QString& message) {
        return line > 0 ? QStringLiteral("%1:%2: %3").arg(path).arg(line).arg(message)
                        : QStringLiteral("%1: %2").arg(path, message);
    };
    // Problems from the reader and those found below are held together with their line numbers, so
    // that they can be sorted into one list before any is reported.
    std::vector<std::pair<int, QString>> problems;
    for (const protocol::profile::Problem& problem : parsed.problems)
        problems.emplace_back(problem.line, problem.message);
    // Replaces the model MakePlan set from the options, so code after this must take the model
    // from the plan.
    planned.plan.model = parsed.profile.model;
    std::vector<Setting> settings;
    for (const protocol::profile::Setting& entry : parsed.profile.settings) {
        if (std::any_of(problems.begin(), problems.end(),
                        [&entry](const auto& p) { return p.first == entry.line; }))
            continue; // reported already
        Setting setting{entry.parameter, entry.value, entry.line};
        // Beyond the profile's own checks: the station talked to, a speed the port runs at.
        if (QString problem = ValueProblem(setting, parsed.profile.model, options.station);
            !problem.isEmpty()) {
            problems.emplace_back(entry.line, problem);
            continue;
        }
        settings.push_back(setting);
    }
    std::stable_sort(problems.begin(), problems.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    // A problem with the file as a whole names the file itself.
    for (const auto& [line, message] : problems)
        planned.errors << (line > 0 ? located(line, message) : message);
    // Said only when nothing else was reported; otherwise the settings may be missing because they
    // were refused, and the errors above already explain it.
    if (settings.empty() && planned.errors.isEmpty())
        planned.errors << located(0, Text::tr("the profile sets nothing"));
    PlanWrites(std::move(settings), planned);
}

} // namespace

// Turns the options into a plan, with every refusal collected in errors. The plan is filled with
// whatever passed even when there are errors, so a caller has to look at errors before using it.
Planned MakePlan(const Options& options) {
    Planned planned;
    planned.plan.model = options.model;
    switch (options.command) {
    case Command::Read:
        PlanReads(options, planned);
        break;
    case Command::Write:
        PlanCommandLineWrites(options, planned);
        break;
    case Command::Apply:
        PlanProfile(options, planned);
        planned.plan.restart = options.restart;
        break;
    case Command::Compare:
        PlanProfile(options, planned);
        // Checked after PlanProfile because the profile itself may name the model. It is skipped
        // when there are errors already, such as a file that gave no usable result.
        if (planned.plan.model == protocol::ModelNone && planned.errors.isEmpty())
            planned.errors << Text::tr("%1: compare depends on the model: name it in a line "
                                       "model = N, D, H, P or K, or give --model")
                                  .arg(options.arguments.value(0));
        break;
    case Command::Restart:
        planned.plan.restart = true;
        break;
    // The other commands get no reads or writes here; only the model and the --fine check below
    // apply to them.
    default:
        break;
    }
    // Taken from the plan, since a profile's model may differ from the one in the options. With no
    // model known, --fine is let through.
    const int model = planned.plan.model;
    if (options.fine && model != protocol::ModelNone &&
        !protocol::ModelHasField(model, protocol::Field::FineResolution))
        planned.errors
            << Text::tr("--fine: %1 has no 0.01 °C readings").arg(protocol::ModelName(model));
    return planned;
}

// Plans again for one station whose model is now known. Clearing stationsFound makes PlanReads
// expand "all" and refuse names the model lacks, and makes writes be checked against this model
// alone. The station stays the one in options, so the caller sets it beforehand.
Planned PlanFor(const Options& options, int model) {
    Options own = options;
    own.model = model;
    own.stationsFound = false;
    return MakePlan(own);
}

// A model that was read wins over everything. Otherwise the chosen one stands if it is among the
// possible ones or nothing is known of them; if it is ruled out, the first possible one replaces
// it. When every model is possible the list tells nothing, and chosen is kept, even if it is
// ModelNone.
int ModelToUse(int chosen, int read, const std::vector<int>& possible) {
    if (read != protocol::ModelNone)
        return read;
    if (possible.empty() || std::find(possible.begin(), possible.end(), chosen) != possible.end())
        return chosen;
    // D and H, which no read tells apart, have the same registers: either reads both.
    return possible.size() < std::size_t{protocol::kModelCount} ? possible.front() : chosen;
}

// Picks the table rows that together read all wanted parameters, using one row for two fields
// where both are wanted. A pair is taken up at the parameter holding its first field, so the order
// of wanted affects the result.
std::vector<const protocol::Command*>
ReadRows(const std::vector<const protocol::Parameter*>& wanted) {
    const auto isWanted = [&wanted](protocol::Field field) {
        return std::any_of(wanted.begin(), wanted.end(),
                           [field](const protocol::Parameter* p) { return p->field == field; });
    };
    std::vector<const protocol::Command*> rows;
    std::vector<const protocol::Parameter*> covered;
    for (const protocol::Parameter* parameter : wanted) {
        if (std::find(covered.begin(), covered.end(), parameter) != covered.end())
            continue;
        // The parameter's own row is the fallback. It gives way to a row whose first field is this
        // parameter and whose second is wanted too; if several fit, the last in the table is used.
        const protocol::Command* row = protocol::ReadRow(*parameter);
        for (const protocol::Command& pair : protocol::CommandTable()) {
            if (pair.kind == protocol::Kind::Read && pair.fields[1] != protocol::Field::None &&
                pair.fields[0] == parameter->field && isWanted(pair.fields[1]))
                row = &pair;
        }
        rows.push_back(row);
        covered.push_back(parameter);
        // Marks the second field as read, so the loop does not add another row for it later.
        if (row->fields[1] != protocol::Field::None) {
            for (const protocol::Parameter* other : wanted) {
                if (other->field == row->fields[1])
                    covered.push_back(other);
            }
        }
    }
    return rows;
}

std::vector<ReadBatch> ReadBatches(const std::vector<const protocol::Command*>& rows, int model,
                                   bool fine) {
    struct Read {
        const protocol::Command* row;
        std::uint16_t address;
        std::uint16_t count;
    };
    std::vector<Read> reads;
    for (const protocol::Command* row : rows)
        reads.push_back({row, protocol::RowAddress(*row, model, fine), row->count});
    // Sorted by address so that neighbouring registers come next to each other; the merge below
    // only ever looks at the last batch.
    std::stable_sort(reads.begin(), reads.end(),
                     [](const Read& a, const Read& b) { return a.address < b.address; });
    std::vector<ReadBatch> batches;
    for (const Read& read : reads) {
        if (!batches.empty()) {
            ReadBatch& last = batches.back();
            // A row joins only if it starts exactly where the batch ends and the total stays
            // within one read. A batch at 10 with 2 registers takes a row at 12 and then ends at
            // 13; a row at 14 leaves a gap and starts a new batch.
            if (read.address == last.address + last.count &&
                last.count + read.count <= protocol::kMaxReadRegisters) {
                last.count = static_cast<std::uint16_t>(last.count + read.count);
                // rows and rowCounts grow together: RowRegisters uses the same index for both to
                // find a row's part of the reply.
                last.rows.push_back(read.row);
                last.rowCounts.push_back(read.count);
                continue;
            }
        }
        batches.push_back({read.address, read.count, {read.row}, {read.count}});
    }
    return batches;
}

protocol::DataUnit RowRegisters(const ReadBatch& batch, std::size_t row,
                                const protocol::DataUnit& registers) {
    // A batch of one row, asked alone, need not count its registers.
    if (row >= batch.rowCounts.size())
        return batch.rows.size() == 1 ? registers : protocol::DataUnit{};
    // The row's registers begin after those of all rows before it. With counts 2, 1, 2 and a batch
    // starting at 10, row 2 skips 3 values and gets 2 values starting at address 13.
    qsizetype first = 0;
    for (std::size_t i = 0; i < row; ++i)
        first += batch.rowCounts[i];
    return {static_cast<std::uint16_t>(registers.start + first),
            registers.values.mid(first, batch.rowCounts[row])};
}

std::optional<LineAfterRestart> LineFromRegisters(std::uint16_t station, std::uint16_t speed,
                                                  std::uint16_t stop, std::uint16_t parity) {
    // Each raw register value is first turned into a list entry, and the three entries together
    // into a line setting. If they make no line setting there is no result, so the caller must
    // handle nullopt; the station is passed on unchecked.
    const std::optional<master::LineSetting> line = master::LineOfEntries(
        protocol::ListEntry(speed), protocol::ListEntry(stop), protocol::ListEntry(parity));
    if (!line)
        return std::nullopt;
    return LineAfterRestart{station, *line};
}

} // namespace ctl
