// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QStringList>

#include <cstdio>

// The whole of qtm830ctl: arguments in, results on out, messages on err, the
// exit status back (0 every module did what was asked, 1 a module failed,
// 2 usage or profile error). Runs the event loop until done; needs a
// QCoreApplication.
namespace ctl {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

int Main(const QStringList& arguments, std::FILE* out, std::FILE* err);

} // namespace ctl
