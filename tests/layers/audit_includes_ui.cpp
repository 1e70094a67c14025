// SPDX-License-Identifier: GPL-3.0-or-later
// Must not compile: the audit trail has no widgets.
#include "ui/frmMain.h"
