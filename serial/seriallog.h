// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLoggingCategory>

// "qtm830.serial": ports tried, opens, writes and received bursts. Debug output is
// off unless enabled, e.g. QT_LOGGING_RULES="qtm830.serial.debug=true".
Q_DECLARE_LOGGING_CATEGORY(lcSerial)
