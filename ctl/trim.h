// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ctl/options.h"
#include "trim/trim.h"

#include <QString>
#include <QStringList>

#include <cstdio>
#include <optional>

// qtm830ctl trim: one module's channels trimmed against a reference
// thermometer (trim/trim.h), and the record in text, JSON or CSV.
//   qtm830ctl trim --ch1 25.00 [--ch2 25.00] [--samples N] [--interval MS] PORT -m M
// The trim's own options are taken out first; the rest is read as watch's
// command line is (one port, one station, the model, the line, the interval),
// so the two cannot differ on them.
namespace ctl {

class Interrupt;

// Whether the command line is a trim's: its command, the first plain argument, is "trim".
bool IsTrim(const QStringList& arguments);

// The whole of trim: 0 when every channel asked lies within its offset's step
// of its reference as left, 1 when it does not or the trim did not end,
// 2 for bad input with nothing sent.
int RunTrim(const QStringList& arguments, const Interrupt& interrupt, std::FILE* out,
            std::FILE* err);

// The record as qtm830ctl prints it.
QString TrimReport(Format format, const QString& port, const trim::Record& record);

} // namespace ctl
