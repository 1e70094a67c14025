// SPDX-License-Identifier: GPL-3.0-or-later
// Must not compile: the module finder has no widgets.
#include "ui/frmMain.h"
