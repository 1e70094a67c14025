// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "link/link.h"

#include <QString>

// What -v shows of a link's traffic: every request written and what came back,
// as the window's monitor dumps them, each line led by the port and its line.
namespace ctl {

// The line for an entry; empty for what -v does not show (the frames of a
// burst already shown whole, bytes thrown away before a request).
QString VerboseLine(const links::Link& link, const links::Traffic& entry);

} // namespace ctl
