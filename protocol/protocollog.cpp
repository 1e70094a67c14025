// SPDX-License-Identifier: GPL-3.0-or-later
#include "protocol/protocollog.h"

// Defines the logging category, enabled from warnings up by default.
Q_LOGGING_CATEGORY(lcProtocol, "qtm830.protocol", QtWarningMsg)
