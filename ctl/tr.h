// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QCoreApplication>

namespace ctl {

// qtm830ctl's messages, translated in the context "qtm830ctl": Text::tr("...").
class Text {
    Q_DECLARE_TR_FUNCTIONS(qtm830ctl)
};

} // namespace ctl
