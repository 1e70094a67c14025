// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QCoreApplication>

namespace protocol {

// The texts this layer shows, translated in the context "protocol": Text::tr("...").
class Text {
    Q_DECLARE_TR_FUNCTIONS(protocol)
};

} // namespace protocol
