// SPDX-License-Identifier: GPL-3.0-or-later
// Must not compile: the request queue serves the window and knows nothing of it.
#include "ui/frmMain.h"
