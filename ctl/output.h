// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "codec/bytes.h"

#include <QString>

#include <cstdio>

// The one writer of everything qtm830ctl prints, on standard output and
// standard error alike. Every write and every flush is checked: an output
// that cannot be written (a full disk, a pipe whose reader has gone) is an
// error of the run, never a record silently lost, and the run ends as an
// interrupt ends it (see Interrupt).
namespace ctl {

// Writes text to a stream as UTF-8 and flushes it at once: a record printed
// is on its way even if the program is killed right after. The first write
// that fails is kept (OutputError) and its stream takes nothing more, so that
// nothing after a lost record reads as if none were lost. A regular file is
// cut back to where the failed text began, so that it ends on a whole record.
// The stream should be unbuffered (qtm830ctl makes standard output so): a
// buffer would hold the failed text and write it out, cut, at exit.
void Put(std::FILE* stream, const QString& text);

// Whether a write has failed, on any stream.
bool OutputFailed();
// Why the first failed write failed, as the run reports it: "cannot write
// output: No space left on device"; empty while none has.
QString OutputError();

// The end of every run: flushes both streams, checked as every write is, and
// when an output failed says so on err ("qtm830ctl: cannot write output: ...",
// unless err is the one that failed) and gives kExitFailed instead of status.
int FinishOutput(int status, std::FILE* out, std::FILE* err);

} // namespace ctl
