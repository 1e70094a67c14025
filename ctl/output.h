// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "codec/bytes.h"

#include <QString>

#include <cstdio>

namespace ctl {

// Writes text to a stream as UTF-8 and flushes it at once: a record printed
// is on its way even if the program is killed right after.
void Put(std::FILE* stream, const QString& text);

// Bytes as the window's monitor shows them: "01 03 02 3A 7C".
QString HexText(const ByteArray& bytes);

} // namespace ctl
