// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QCoreApplication>

namespace net {

// The texts this layer shows, the window's Chinese in the source, translated
// in the context "net": Text::tr("...").
class Text {
    Q_DECLARE_TR_FUNCTIONS(net)
};

} // namespace net
