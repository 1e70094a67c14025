// SPDX-License-Identifier: GPL-3.0-or-later
#include "detect/detectlog.h"

// Defines the scan's log category, debug messages off by default.
Q_LOGGING_CATEGORY(lcDetect, "qtm830.detect", QtWarningMsg)
