// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ctl/job.h"
#include "ctl/options.h"
#include "ctl/ports.h"
#include "detect/finder.h"

#include <QString>

#include <vector>

// Results as they go to standard output: one text line per module, a JSON
// document, or CSV with a header row; and the summary for standard error.
namespace ctl {

QString ModulesReport(Format format, Command command, const std::vector<ModuleResult>& results);
QString Summary(const std::vector<ModuleResult>& results);

// A scan: what each port held. names: the ports as typed, by port number.
QString ScanReport(Format format, const std::vector<detect::PortResult>& results);

QString ListReport(Format format, const std::vector<PortInfo>& ports);

} // namespace ctl
