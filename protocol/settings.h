// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "i18n/store.h"

#include <QCoreApplication>
#include <QSettings>

// What the tool remembers between runs, in a store named after the program:
// each test program gets a store of its own. One that is not a settings file
// is an empty store that keeps nothing.
inline QSettings UserSettings() {
    return store::OpenSettings(QCoreApplication::applicationName());
}
