// SPDX-License-Identifier: GPL-3.0-or-later
#include "serial/seriallog.h"

// Defines the category behind lcSerial; QtWarningMsg silences info messages by default too.
Q_LOGGING_CATEGORY(lcSerial, "qtm830.serial", QtWarningMsg)
