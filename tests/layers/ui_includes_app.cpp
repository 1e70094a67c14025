// SPDX-License-Identifier: GPL-3.0-or-later
// Must not compile: the main window knows nothing of start-up and the splash.
#include "app/frmSplash.h"
