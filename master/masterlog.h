// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLoggingCategory>

// "qtm830.master": ports opened or refused, and every request's outcome and timing.
Q_DECLARE_LOGGING_CATEGORY(lcMaster)
