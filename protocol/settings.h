// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QCoreApplication>
#include <QSettings>

// What the tool remembers between runs, in a store named after the program:
// each test program gets a store of its own.
inline QSettings UserSettings() {
    return QSettings(QSettings::UserScope, QCoreApplication::applicationName());
}
