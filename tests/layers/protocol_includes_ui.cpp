// SPDX-License-Identifier: GPL-3.0-or-later
// Must not compile: the protocol layer sees no window.
#include "ui/frmMain.h"
