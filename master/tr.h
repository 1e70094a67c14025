// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QCoreApplication>

namespace master {

// The texts this layer shows, translated in the context "master": Text::tr("...").
class Text {
    Q_DECLARE_TR_FUNCTIONS(master)
};

} // namespace master
