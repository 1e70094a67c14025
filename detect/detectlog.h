// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLoggingCategory>

// "qtm830.detect": ports scanned, what answered at which setting, modules found.
Q_DECLARE_LOGGING_CATEGORY(lcDetect)
