// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <cstdio>

namespace ctl {

// Writes text to a stream as UTF-8 and flushes it at once: a record printed
// is on its way even if the program is killed right after.
void Put(std::FILE* stream, const QString& text);

} // namespace ctl
