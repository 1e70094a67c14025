// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "audit/log.h"
#include "audit/record.h"
#include "ctl/module.h"
#include "ctl/options.h"

#include <QString>

#include <cstdio>
#include <vector>

// qtm830ctl's share of the audit trail: a record of every write of write,
// apply and restart, from what its job made of it. The log is checked before
// anything is sent, and each module's records go down once it is done.
namespace ctl {

// The records of what a module's job wrote, tried to write or left
// unwritten: none when nothing was sent to it at all.
std::vector<audit::Record> TrailOf(const ModuleResult& result, const QString& operatorName);

class Trail {
public:
    // Inactive for a command that writes nothing, or with --no-audit.
    explicit Trail(const Options& options);

    bool Active() const { return active_; }
    const QString& Path() const { return path_; }
    // Whether the log can take records now; the refusal, for standard error,
    // when it cannot.
    QString Refusal() const;
    // The module's records appended. A record that cannot be written is
    // printed on err instead, so that it is not lost; false then.
    bool Append(const ModuleResult& result, std::FILE* err) const;
    // The same for records made elsewhere (trim's), of the module on target.
    bool Append(const std::vector<audit::Record>& records, const QString& target,
                std::FILE* err) const;

private:
    bool active_ = false;
    QString path_;
    QString operator_;
};

} // namespace ctl
