// SPDX-License-Identifier: GPL-3.0-or-later
#include "master/masterlog.h"

// Defines the logging category, with warnings as its lowest level by default.
Q_LOGGING_CATEGORY(lcMaster, "qtm830.master", QtWarningMsg)
