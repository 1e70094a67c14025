// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLoggingCategory>

// "qtm830.protocol": requests composed or refused, replies decoded or ignored and
// why. Debug output is off unless enabled, e.g.
// QT_LOGGING_RULES="qtm830.protocol.debug=true".
Q_DECLARE_LOGGING_CATEGORY(lcProtocol)
