// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ctl/options.h"

#include <QString>

#include <optional>

// The options of watch and raw, checked once the line and the model are known.
namespace ctl {

// Sets the interval, count, duration and --yes of o from their typed values
// (nullopt when not given) and checks them against the command: an error
// message, or empty.
QString ParseWatchOptions(Options& o, const std::optional<QString>& interval,
                          const std::optional<QString>& count,
                          const std::optional<QString>& duration, bool yes);

// "10m", "90s", "2h", "1d", "1500ms"; a plain number is seconds. nullopt for
// anything else, zero or more than a year.
std::optional<qint64> DurationMs(const QString& text);

// Negative numbers among the arguments, which a command-line parser takes for
// options, hidden from it and brought back among its positional arguments.
QStringList ProtectNegativeNumbers(const QStringList& arguments);
QStringList RestoreNegativeNumbers(const QStringList& positional);

// Limits of the options.
constexpr int kMaxIntervalMs = 24 * 60 * 60 * 1000;

} // namespace ctl
