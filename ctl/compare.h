// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "compare/compare.h"
#include "ctl/interrupt.h"
#include "ctl/module.h"
#include "ctl/options.h"
#include "ctl/plan.h"
#include "ctl/runner.h"

#include <QString>

#include <cstdio>
#include <vector>

// qtm830ctl compare, and apply --only-different: the module's values read, set
// beside the profile's field by field (compare/compare.h), and printed, or
// taken to leave out of apply what the module holds already.
namespace ctl {

// A module read for a comparison, and the comparison.
struct Compared {
    ModuleResult module;
    compare::Comparison comparison;
};

// Every parameter the plan's model has read from each task's module (in the
// tasks' order), compared with the plan's writes, the profile's settings.
std::vector<Compared> ReadAndCompare(const Plan& plan, const std::vector<Task>& tasks,
                                     const Options& options, const Interrupt& interrupt,
                                     std::FILE* err);

QString ComparisonReport(Format format, const QString& profile,
                         const std::vector<Compared>& results);

// compare PROFILE, once the tasks are planned: its report on out, its summary
// on err, and its exit status (0 every module holds the profile, 1 one
// differs or failed, 2 a module of another model than the profile's).
int RunCompare(const Options& options, const Plan& plan, const std::vector<Task>& tasks,
               const Interrupt& interrupt, std::FILE* out, std::FILE* err);

// apply --only-different: each task's plan written down to the settings its
// module does not hold, or is not known to hold; one line on err for each.
void KeepOnlyDifferent(const Plan& plan, std::vector<Task>& tasks, const Options& options,
                       const Interrupt& interrupt, std::FILE* err);

} // namespace ctl
