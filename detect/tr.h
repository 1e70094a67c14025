// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QCoreApplication>

namespace detect {

// The texts this layer shows, translated in the context "detect": Text::tr("...").
class Text {
    Q_DECLARE_TR_FUNCTIONS(detect)
};

} // namespace detect
