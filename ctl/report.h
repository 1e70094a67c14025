// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ctl/module.h"
#include "ctl/options.h"
#include "ctl/ports.h"
#include "detect/finder.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <vector>

// Results as they go to standard output: one text line per module, a JSON
// document, or CSV with a header row; and the summary for standard error.
namespace ctl {

QString ModulesReport(Format format, Command command, const std::vector<ModuleResult>& results);
QString Summary(const std::vector<ModuleResult>& results);
// A station of a bus where several modules answered the sweep at once, as a
// module that failed; and results with such ones among their port's modules,
// by station, the ports in the order of targets.
ModuleResult CollisionResult(const Target& target, const detect::Collision& collision);
std::vector<ModuleResult> WithCollisions(std::vector<ModuleResult> results,
                                         const std::vector<ModuleResult>& collisions,
                                         const std::vector<Target>& targets);

// The port's device went away during the scan: what it held is not all known.
bool WentAway(const detect::PortResult& port);
// A scan: what each port held. names: the ports as typed, by port number.
QString ScanReport(Format format, const std::vector<detect::PortResult>& results);
// For standard error: a line for each station of a port where several modules
// answered a bus sweep at once; empty when none did. port: as typed.
QString CollisionsText(const QString& port, const detect::PortResult& result);

QString ListReport(Format format, const std::vector<PortInfo>& ports);

// One CSV row, each field quoted where it must be; a JSON document, indented.
QString CsvRow(const QStringList& fields);
QString Json(const QJsonObject& object);

} // namespace ctl
