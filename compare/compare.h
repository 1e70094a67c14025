// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "protocol/parameters.h"
#include "protocol/profile.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

// A profile against what a module holds, field by field: every parameter the
// model has, the profile's value, the module's, and whether they differ. Two
// values are compared as the registers they stand for, so "0.50" and "0.5", or
// "even" and "EVEN", are the same value, and a value is never compared more
// finely than the field's own step.
namespace compare {

struct Row {
    enum class Verdict {
        Same,    // the profile sets it and the module holds that value
        Differs, // the profile sets it and the module holds another
        Unread,  // the profile sets it and the module's value is not known
        NotSet,  // the profile does not set it: shown, never written
    };
    const protocol::Parameter* parameter = nullptr;
    Verdict verdict = Verdict::NotSet;
    QString profileText;                     // as the profile gives it; empty when not set
    std::optional<std::uint16_t> profileRaw; // the register its write sends
    QString moduleText;                      // as the window shows it; empty when not read
    std::optional<std::uint16_t> moduleRaw;
    bool moduleKnown = true; // false: a list register naming no entry
    QString step;            // the field's step as text, for a number: "0.1"

    bool Different() const { return verdict == Verdict::Differs || verdict == Verdict::Unread; }
};

struct Comparison {
    int model = protocol::ModelNone;
    std::vector<Row> rows; // every parameter the model has, in the order of Parameters()

    // Rows the profile sets whose value the module does not hold, or is not known to.
    int Different() const;
    bool Matches() const { return Different() == 0; }
    const Row* Find(const protocol::Parameter* parameter) const;
    // The parameters to write so that the module holds the profile.
    std::vector<const protocol::Parameter*> ToWrite() const;
};

// The profile's model is the one compared for; module: the values read from
// the module, in any order (those of other parameters are passed over).
Comparison Compare(const protocol::profile::Profile& profile,
                   const std::vector<protocol::ParameterValue>& module);

// The module's values as a profile: each written parameter the model has whose
// value was read and names a value, as "Save module as profile" keeps them.
protocol::profile::Profile FromModule(int model,
                                      const std::vector<protocol::ParameterValue>& module);

// A verdict as a fixed English keyword for JSON and CSV: same, differs, unread, not-set.
const char* VerdictKeyword(Row::Verdict verdict);

} // namespace compare
