// SPDX-License-Identifier: GPL-3.0-or-later
// Must not compile: the comparison engine has no widgets.
#include "ui/frmMain.h"
