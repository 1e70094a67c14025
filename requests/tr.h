// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QCoreApplication>

namespace requests {

// The texts this layer shows, translated in the context "requests": Text::tr("...").
class Text {
    Q_DECLARE_TR_FUNCTIONS(requests)
};

} // namespace requests
