// SPDX-License-Identifier: GPL-3.0-or-later
#include "ctl/trail.h"
#include "ctl/tr.h"

#include "ctl/output.h"
#include "protocol/parameters.h"

#include <QCoreApplication>

namespace ctl {

namespace {

using State = ValueResult::State;

// The restart request's name in the log, beside the parameters' own.
constexpr char kRestartName[] = "restart";

// Values that were only read or never sent leave the switch and count as not written. With no
// default label, the compiler can warn of a state added later.
audit::Outcome OutcomeOf(State state) {
    switch (state) {
    case State::Verified:
        return audit::Outcome::Verified;
    case State::Differs:
        return audit::Outcome::Differs;
    case State::Unverified:
        return audit::Outcome::Unverified;
    case State::Failed:
        return audit::Outcome::Failed;
    case State::Read:
    case State::Unwritten:
        break;
    }
    return audit::Outcome::NotWritten;
}

QString FailureText(const audit::Failure& failure) {
    if (failure.kind == audit::Failure::Kind::NotRegular)
        return Text::tr("not a regular file");
    return failure.system;
}

} // namespace

std::vector<audit::Record> TrailOf(const ModuleResult& result, const QString& operatorName) {
    std::vector<audit::Record> records;
    if (result.requests == 0)
        return records;
    // What all records of this module share is filled in once and copied into each, so they differ
    // only in parameter, values, outcome and reason.
    audit::Record common = audit::NewRecord(
        QStringLiteral("qtm830ctl %1").arg(QCoreApplication::applicationVersion()), operatorName);
    // The device is added only where it says more than the name: bus1 on /dev/ttyUSB0 becomes
    // "bus1 (/dev/ttyUSB0)", while a port named by its device appears once.
    common.port = result.target.device.isEmpty() || result.target.device == result.target.name
                      ? result.target.name
                      : QStringLiteral("%1 (%2)").arg(result.target.name, result.target.device);
    // The first station, not the current one: the restart record below gives the station the
    // module answers at afterwards in its reason.
    common.station = result.firstStation;
    common.model = protocol::ModelName(result.model);
    common.hardwareId = result.idRead;
    for (const ValueResult& value : result.values) {
        if (value.wanted.isEmpty())
            continue; // read, not written
        // The reference holds only until the next emplace_back, which may move the records, so it
        // stays within this iteration.
        audit::Record& record = records.emplace_back(common);
        record.parameter = QString::fromLatin1(value.parameter->name);
        record.before = value.before;
        // A missing earlier value is explained only where a write was tried; an unwritten one
        // leaves the reason to its message.
        if (!value.before && value.state != State::Unwritten)
            record.why = value.beforeWhy.isEmpty()
                             ? Text::tr("not read before the write")
                             : Text::tr("not read before the write: %1").arg(value.beforeWhy);
        record.written = value.wanted;
        record.outcome = OutcomeOf(value.state);
        // The value's own message comes first, then the note on the missing earlier value, as in
        // "message; not read before the write".
        if (!value.message.isEmpty())
            record.why = record.why.isEmpty() ? value.message
                                              : value.message + QStringLiteral("; ") + record.why;
    }
    if (result.restartSent) {
        audit::Record& record = records.emplace_back(common);
        record.parameter = QString::fromLatin1(kRestartName);
        // As the design writes it: 55AA to the restart register.
        record.written = QString::number(*result.restartSent, 16).toUpper();
        // Restarted, the module is seen at its new settings: nothing else tells.
        record.outcome = result.restarted ? audit::Outcome::Verified : audit::Outcome::Failed;
        record.why = result.restarted ? Text::tr("answers at station %1, %2")
                                            .arg(result.station)
                                            .arg(master::SettingText(result.line))
                                      : result.error;
    }
    return records;
}

Trail::Trail(const Options& options)
    : active_(!options.noAudit &&
              (options.command == Command::Write || options.command == Command::Apply ||
               options.command == Command::Restart)),
      path_(options.auditPath.isEmpty() ? audit::DefaultPath() : options.auditPath),
      operator_(options.operatorName) {}

// Empty both when the log can be written and when no trail is kept, so an empty answer alone does
// not mean that records will be made.
QString Trail::Refusal() const {
    if (!active_)
        return {};
    // This holds for the moment of the check only; the log can still fail later, which is why
    // Append deals with failure itself.
    const audit::Failure failure = audit::CheckWritable(path_);
    if (failure.Ok())
        return {};
    return Text::tr("the audit log %1 cannot be written (%2): nothing was written; --audit FILE "
                    "records elsewhere, --no-audit writes without a record")
        .arg(path_, FailureText(failure));
}

// When inactive, the records are not even built, and the result is true because nothing was lost.
bool Trail::Append(const ModuleResult& result, std::FILE* err) const {
    return !active_ || Append(TrailOf(result, operator_), result.target.name, err);
}

bool Trail::Append(const std::vector<audit::Record>& records, const QString& target,
                   std::FILE* err) const {
    if (!active_)
        return true;
    std::vector<audit::Record> lost;
    audit::Failure failure;
    // The first failure is kept and stops further attempts. If the third of five records fails,
    // the first two stay in the log and the last three are printed, in order.
    for (const audit::Record& record : records) {
        // Once one failed, the rest go where it went: one message, every record.
        if (lost.empty())
            failure = audit::Append(path_, record);
        if (!failure.Ok())
            lost.push_back(record);
    }
    if (lost.empty())
        return true;
    // The count goes to tr as its number argument, which fills %n and lets a translation choose
    // the plural form.
    Put(err, QStringLiteral("qtm830ctl: ") +
                 Text::tr("the audit log %1 could not be written (%2); its %n record(s) of %3 "
                          "follow here:",
                          nullptr, static_cast<int>(lost.size()))
                     .arg(path_, FailureText(failure), target) +
                 QLatin1Char('\n'));
    for (const audit::Record& record : lost)
        Put(err, QString::fromUtf8(audit::ToLine(record)));
    return false;
}

} // namespace ctl
