// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QCoreApplication>

namespace links {

// The link's own few texts are qtm830ctl's (the window words its outcomes
// itself), translated in qtm830ctl's context.
class Text {
    Q_DECLARE_TR_FUNCTIONS(qtm830ctl)
};

} // namespace links
