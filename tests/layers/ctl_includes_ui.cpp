// SPDX-License-Identifier: GPL-3.0-or-later
// Must not compile: the command-line program sees no window.
#include "ui/frmMain.h"
