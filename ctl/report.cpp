// SPDX-License-Identifier: GPL-3.0-or-later
#include "ctl/report.h"
#include "ctl/tr.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace ctl {

namespace {

// Machine-readable words: the same in every language.
QString StateWord(ValueResult::State state) {
    // In the order of ValueResult::State.
    static const char* const kWords[] = {"read",       "verified",  "differs",
                                         "unverified", "unwritten", "failed"};
    // The state is used directly as an index. A state added to the enum needs its word at the same
    // position here, or the lookup gives the wrong word or runs past the table.
    return QLatin1String(kWords[static_cast<int>(state)]);
}

// The parameter pointer is followed without a test, so each ValueResult that reaches a report must
// have one.
QString Name(const ValueResult& value) {
    return QString::fromLatin1(value.parameter->name);
}

// A value's text for a line: what was read, and for an entry no list has, its register.
QString Shown(const ValueResult& value) {
    // Raw value 7 with no known entry shows as "?(7)", so the reader still learns what the
    // register holds.
    if (!value.known && value.raw)
        return QStringLiteral("?(%1)").arg(*value.raw);
    return value.text;
}

// States that have a value to show give NAME=VALUE; the others give the message in brackets, since
// no value can be vouched for. A setting wanted as 7 that reads back as 5 gives "NAME=5 (not 7)".
QString ValueText(const ValueResult& value) {
    switch (value.state) {
    case ValueResult::State::Read:
    case ValueResult::State::Verified:
        return Name(value) + QLatin1Char('=') + Shown(value);
    case ValueResult::State::Differs:
        return Name(value) + QLatin1Char('=') + Shown(value) +
               Text::tr(" (not %1)").arg(value.wanted);
    case ValueResult::State::Unverified:
    case ValueResult::State::Unwritten:
    case ValueResult::State::Failed:
        return Name(value) + QStringLiteral(" (") + value.message + QLatin1Char(')');
    }
    return {};
}

// One line for a module, its optional parts added in a fixed order: state, error, id and values,
// mismatch, restart. Station 3 on a bus, good, with id 7 and no values, gives "COM1 station 3: ok:
// id=7".
QString ModuleLine(const ModuleResult& result) {
    QString line = result.target.name +
                   (result.onBus ? Text::tr(" station %1").arg(result.station) : QString()) +
                   QStringLiteral(": ") + (result.ok ? Text::tr("ok") : Text::tr("failed"));
    if (!result.error.isEmpty())
        line += QStringLiteral(": ") + result.error;
    QStringList parts;
    if (result.hardwareId)
        parts << QStringLiteral("id=%1").arg(*result.hardwareId);
    for (const ValueResult& value : result.values)
        parts << ValueText(value);
    // After an error the values are set off by a semicolon, since the colon already introduces the
    // error text. With neither id nor values no separator is left hanging.
    if (!parts.isEmpty())
        line += (result.error.isEmpty() ? QStringLiteral(": ") : QStringLiteral("; ")) +
                parts.join(QLatin1Char(' '));
    if (!result.mismatch.isEmpty())
        line += QStringLiteral("; ") + result.mismatch;
    // The station and line printed are those in the result, so whoever sets restarted must already
    // have put the new ones there. The same station then stands at the head of the line too.
    if (result.restarted)
        line += Text::tr("; restarted, now station %1 at %2")
                    .arg(result.station)
                    .arg(master::SettingText(result.line));
    return line + QLatin1Char('\n');
}

// The parity word is lowered here and in the scan's CSV rows, so both formats spell it alike.
QJsonObject LineObject(const master::LineSetting& line) {
    return {{"baud", line.baud},
            {"parity", master::ParityWord(line.parity).toLower()},
            {"stop", line.stopBits}};
}

// A value read as JSON gives it: a number wherever the module holds one (as
// watch prints it), a list's word as it is, and null for a sensor's fault,
// which holds no temperature. The text beside it is the one the window shows.
QJsonValue NumberOf(const ValueResult& value) {
    // Decided from the text, not from the raw register: "25.0" becomes the number 25. Text that is
    // no number means a fault for the three temperature fields, and a list's word for any other.
    bool number = false;
    const double figure = value.text.toDouble(&number);
    if (number)
        return figure;
    const protocol::Field field = value.parameter->field;
    if (field == protocol::Field::CH1 || field == protocol::Field::CH2 ||
        field == protocol::Field::ModuleTemperature)
        return QJsonValue::Null;
    return value.text;
}

// Values are keyed by parameter name, not listed, so a name that came twice would keep only its
// last entry. Keys that do not apply are left out, not set to null.
QJsonObject ModuleObject(const ModuleResult& result) {
    QJsonObject values;
    for (const ValueResult& value : result.values) {
        QJsonObject entry{{"status", StateWord(value.state)}};
        // Without a raw register nothing was read, so value, text and raw are all absent and the
        // status tells why. "known" is written only when false; its absence means the value was
        // recognised.
        if (value.raw) {
            entry["value"] = NumberOf(value);
            entry["text"] = value.text;
            entry["raw"] = int(*value.raw);
            if (!value.known)
                entry["known"] = false;
        }
        // What was asked for stands beside what was read, so a reader can compare a differing
        // setting without parsing the message.
        if (!value.wanted.isEmpty()) {
            entry["wanted"] = value.wanted;
            if (value.wantedRaw)
                entry["wantedRaw"] = int(*value.wantedRaw);
        }
        if (!value.message.isEmpty())
            entry["message"] = value.message;
        values[Name(value)] = entry;
    }
    // These keys are there for each module, good or failed; error, id, mismatch and restarted come
    // only when they apply. The time is rounded to a tenth: 12.34 ms becomes 123 tenths and then
    // 12.3.
    QJsonObject module{{"port", result.target.name},
                       {"device", result.target.device},
                       {"ok", result.ok},
                       {"station", result.station},
                       {"line", LineObject(result.line)},
                       {"values", values},
                       {"requests", result.requests},
                       {"elapsedMs", qRound(result.elapsedMs * 10) / 10.0}};
    if (!result.error.isEmpty())
        module["error"] = result.error;
    if (result.hardwareId)
        module["id"] = int(*result.hardwareId);
    if (!result.mismatch.isEmpty())
        module["mismatch"] = result.mismatch;
    if (result.restarted)
        module["restarted"] = true;
    return module;
}

// One CSV field, quoted when it must be.
QString Csv(const QString& text) {
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')) &&
        !text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r')))
        return text;
    // Quotes inside are doubled before the outer pair is added. The text a,"b" becomes "a,""b""".
    return QLatin1Char('"') + QString(text).replace(QStringLiteral("\""), QStringLiteral("\"\"")) +
           QLatin1Char('"');
}

} // namespace

// The number of fields isn't checked. Each caller must pass as many as its header has, with empty
// strings for columns that do not apply, or the later columns shift.
QString CsvRow(const QStringList& fields) {
    QStringList quoted;
    for (const QString& field : fields)
        quoted << Csv(field);
    return quoted.join(QLatin1Char(',')) + QLatin1Char('\n');
}

QString Json(const QJsonObject& object) {
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Indented));
}

// The three formats carry the same results in the order given. With no results the text is empty,
// the CSV is its header alone and the JSON has an empty list with zero counts.
QString ModulesReport(Format format, Command command, const std::vector<ModuleResult>& results) {
    QString out;
    switch (format) {
    case Format::Text:
        for (const ModuleResult& result : results)
            out += ModuleLine(result);
        return out;
    case Format::Json: {
        QJsonArray modules;
        int ok = 0;
        for (const ModuleResult& result : results) {
            modules.append(ModuleObject(result));
            ok += result.ok ? 1 : 0;
        }
        // Failed is the total less the good ones, so the two always add up to the number of
        // modules.
        const QJsonObject summary{
            {"modules", int(results.size())}, {"ok", ok}, {"failed", int(results.size()) - ok}};
        return Json(
            {{"command", CommandName(command)}, {"modules", modules}, {"summary", summary}});
    }
    case Format::Csv:
        // Ten columns: the four of the head below and six for each row. The id, a mismatch and an
        // error have no columns of their own, so they come as rows of the same shape as a
        // parameter's.
        out = CsvRow({"port", "device", "station", "line", "parameter", "value", "raw", "wanted",
                      "status", "message"});
        for (const ModuleResult& r : results) {
            const QStringList head{r.target.name, r.target.device, QString::number(r.station),
                                   master::SettingText(r.line)};
            // The id is a plain number, so value and raw are the same.
            if (r.hardwareId)
                out += CsvRow(head + QStringList{"id", QString::number(*r.hardwareId),
                                                 QString::number(*r.hardwareId), "", "read", ""});
            for (const ValueResult& v : r.values) {
                out += CsvRow(head + QStringList{Name(v), v.text,
                                                 v.raw ? QString::number(*v.raw) : QString(),
                                                 v.wanted, StateWord(v.state), v.message});
            }
            // A mismatch is a row for "model" marked failed, whatever the module's own ok says.
            if (!r.mismatch.isEmpty())
                out += CsvRow(head + QStringList{"model", "", "", "", "failed", r.mismatch});
            // The error concerns the module as a whole, so its parameter column is empty. It comes
            // last, after whatever values were still obtained.
            if (!r.error.isEmpty())
                out += CsvRow(head + QStringList{"", "", "", "", "failed", r.error});
        }
        return out;
    }
    return out;
}

// The total is passed as the count that picks the plural form and fills %n; the other two are
// filled in afterwards. Three results with two good give 2 ok and 1 failed.
QString Summary(const std::vector<ModuleResult>& results) {
    int ok = 0;
    for (const ModuleResult& result : results)
        ok += result.ok ? 1 : 0;
    const int failed = int(results.size()) - ok;
    return QCoreApplication::translate("qtm830ctl", "%n module(s): %1 ok, %2 failed", nullptr,
                                       int(results.size()))
        .arg(ok)
        .arg(failed);
}

// Puts a collision into the form of a module's result, so the ordinary reports can print it.
// Setting onBus makes ModuleLine name the station, which is what tells one collision on a port
// from another.
ModuleResult CollisionResult(const Target& target, const detect::Collision& collision) {
    ModuleResult result;
    result.target = target;
    result.station = collision.station;
    result.line = collision.line;
    result.onBus = true;
    result.error = Text::tr("several modules answer at once (%1); give each its own station")
                       .arg(collision.proof);
    return result;
}

// Merges the collisions into results that are already ordered by port and station. The results are
// taken by value and returned, so the caller's list changes only if it is assigned.
std::vector<ModuleResult> WithCollisions(std::vector<ModuleResult> results,
                                         const std::vector<ModuleResult>& collisions,
                                         const std::vector<Target>& targets) {
    // Ports are ordered by their place among the targets, not by number: COM5 named before COM2
    // stays before it. A port that is no target gets the index past the last and sorts to the end.
    const auto portIndex = [&targets](const ModuleResult& r) {
        return std::find_if(targets.begin(), targets.end(),
                            [&r](const Target& t) { return t.port == r.target.port; }) -
               targets.begin();
    };
    // Before the first result of a later port, or of its own port at a higher
    // station: a port's stations found by a sweep are in order already.
    for (const ModuleResult& collision : collisions) {
        const auto port = portIndex(collision);
        // With stations 1 and 5 on the port, a collision at 3 goes before 5. The comparison is
        // strict, so one at station 5 goes after it. If nothing comes later, the collision is
        // appended.
        const auto at = std::find_if(results.begin(), results.end(), [&](const ModuleResult& r) {
            return portIndex(r) > port || (portIndex(r) == port && r.station > collision.station);
        });
        // Inserting can invalidate iterators, so the place is searched anew for each collision.
        // The search also sees the collisions inserted before it, which keeps them in order among
        // themselves.
        results.insert(at, collision);
    }
    return results;
}

// Both parts are needed: a port that failed with another port status does not count as gone.
bool WentAway(const detect::PortResult& port) {
    return port.status == detect::PortResult::Status::PortFailed &&
           port.portStatus == serial::PortStatus::NotOpen;
}

namespace {

// A port that failed after something was found: the rows found do not say
// that the scan of it is incomplete, so a row of its own does.
bool CutShort(const detect::PortResult& port) {
    // A gone port on which nothing was found already gets its status row as an empty port. Asking
    // for a find here keeps that row from being printed twice.
    return WentAway(port) && (!port.modules.empty() || !port.stationCollisions.empty());
}

} // namespace

// In text and CSV a port gives its status alone when nothing was found, otherwise its collisions,
// then its modules, then a status row if the scan was cut short. No port is passed over in
// silence.
QString ScanReport(Format format, const std::vector<detect::PortResult>& results) {
    QString out;
    switch (format) {
    case Format::Text:
        for (const detect::PortResult& port : results) {
            const QString head =
                detect::PortName(port.port) +
                (port.device.isEmpty() ? QString() : QLatin1Char(' ') + port.device);
            if (port.modules.empty() && port.stationCollisions.empty())
                out += head + QStringLiteral(": ") + detect::StatusText(port) + QLatin1Char('\n');
            for (const detect::Collision& collision : port.stationCollisions)
                out += head + Text::tr(": station %1, %2: several modules answer at once (%3)\n")
                                  .arg(collision.station)
                                  .arg(master::SettingText(collision.line), collision.proof);
            for (const detect::Module& module : port.modules) {
                QString line = head + Text::tr(": station %1, %2, id %3, %4\n")
                                          .arg(module.station)
                                          .arg(master::SettingText(module.line))
                                          .arg(module.hardwareId)
                                          .arg(detect::ModelText(module));
                // The line already ends in a newline, so the note goes in one place before the
                // end. A translation of the format above must keep that newline last, or the note
                // would split its final word.
                if (module.pendingStation)
                    line.insert(line.size() - 1,
                                QStringLiteral("; ") + detect::StationText(module));
                out += line;
            }
            if (CutShort(port))
                out += head + QStringLiteral(": ") + detect::StatusText(port) + QLatin1Char('\n');
        }
        return out;
    case Format::Json: {
        QJsonArray ports;
        for (const detect::PortResult& port : results) {
            QJsonArray modules;
            for (const detect::Module& module : port.modules) {
                // A pending station is given only when there is one, so its presence is the sign
                // that the module has one.
                QJsonObject entry{{"station", module.station},
                                  {"line", LineObject(module.line)},
                                  {"id", int(module.hardwareId)},
                                  {"model", detect::ModelText(module)}};
                if (module.pendingStation)
                    entry.insert(QStringLiteral("pendingStation"), *module.pendingStation);
                modules.append(entry);
            }
            QJsonArray collisions;
            for (const detect::Collision& collision : port.stationCollisions)
                collisions.append(QJsonObject{{"station", collision.station},
                                              {"line", LineObject(collision.line)},
                                              {"proof", collision.proof}});
            // "found" speaks of modules only: a port with nothing but collisions has it false and
            // lists them under "collisions". The status is there for each port, so a scan cut
            // short needs no extra entry.
            ports.append(QJsonObject{{"port", detect::PortName(port.port)},
                                     {"device", port.device},
                                     {"found", !port.modules.empty()},
                                     {"status", detect::StatusText(port)},
                                     {"modules", modules},
                                     {"collisions", collisions}});
        }
        return Json({{"command", QStringLiteral("scan")}, {"ports", ports}});
    }
    case Format::Csv:
        // Nine columns: port and device from the head, then seven that each of the four kinds of
        // row below fills or leaves empty.
        out = CsvRow(
            {"port", "device", "station", "baud", "parity", "stop", "id", "model", "status"});
        for (const detect::PortResult& port : results) {
            const QStringList head{detect::PortName(port.port), port.device};
            if (port.modules.empty() && port.stationCollisions.empty())
                out += CsvRow(head + QStringList{"", "", "", "", "", "", detect::StatusText(port)});
            // The status is made from the Collision status and the proof, not from the port's own,
            // which describes the port as a whole. Id and model stay empty, as no single module
            // answered.
            for (const detect::Collision& c : port.stationCollisions)
                out += CsvRow(head +
                              QStringList{QString::number(c.station), QString::number(c.line.baud),
                                          master::ParityWord(c.line.parity).toLower(),
                                          QString::number(c.line.stopBits), "", "",
                                          detect::StatusText(detect::PortResult::Status::Collision,
                                                             serial::PortStatus::Ok) +
                                              QStringLiteral(": ") + c.proof});
            for (const detect::Module& m : port.modules)
                out += CsvRow(head + QStringList{QString::number(m.station),
                                                 QString::number(m.line.baud),
                                                 master::ParityWord(m.line.parity).toLower(),
                                                 QString::number(m.line.stopBits),
                                                 QString::number(m.hardwareId),
                                                 detect::ModelText(m), detect::StatusText(port)});
            // Same shape as the row of an empty port; what sets it apart is that rows with finds
            // on the same port come before it.
            if (CutShort(port))
                out += CsvRow(head + QStringList{"", "", "", "", "", "", detect::StatusText(port)});
        }
        return out;
    }
    return out;
}

// The port's name comes from the caller, so the message can use the spelling the user typed. Each
// collision ends its own line, and without collisions the text is empty and can be printed as it
// is.
QString CollisionsText(const QString& port, const detect::PortResult& result) {
    QString text;
    for (const detect::Collision& collision : result.stationCollisions)
        text += Text::tr("qtm830ctl: %1: station %2 at %3: several modules answer at once (%4); "
                         "give each its own station\n")
                    .arg(port)
                    .arg(collision.station)
                    .arg(master::SettingText(collision.line), collision.proof);
    return text;
}

// A port counts as available when its status is empty. The network ports that ListPorts adds
// always carry a status, so they are listed as not available.
QString ListReport(Format format, const std::vector<PortInfo>& ports) {
    QString out;
    switch (format) {
    case Format::Text:
        for (const PortInfo& port : ports) {
            QStringList parts{port.name};
            if (!port.device.isEmpty())
                parts << port.device;
            // Appends each link as a part of its own, and nothing when the list is empty, so no
            // stray gap appears in the line.
            parts << port.byId;
            if (!port.status.isEmpty())
                parts << QLatin1Char('(') + port.status + QLatin1Char(')');
            out += parts.join(QStringLiteral("  ")) + QLatin1Char('\n');
        }
        return out;
    case Format::Json: {
        QJsonArray list;
        for (const PortInfo& port : ports)
            list.append(QJsonObject{{"port", port.name},
                                    {"device", port.device},
                                    {"byId", QJsonArray::fromStringList(port.byId)},
                                    {"available", port.status.isEmpty()},
                                    {"status", port.status}});
        return Json({{"command", QStringLiteral("list")}, {"ports", list}});
    }
    // The links share one field, separated by spaces, so that the row keeps its four columns
    // however many there are.
    case Format::Csv:
        out = CsvRow({"port", "device", "by_id", "status"});
        for (const PortInfo& port : ports)
            out += CsvRow({port.name, port.device, port.byId.join(QLatin1Char(' ')), port.status});
        return out;
    }
    return out;
}

} // namespace ctl
