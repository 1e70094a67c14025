// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QCoreApplication>

namespace trend {

// The trend's texts, in the window's own language, translated in the context "trend".
class Text {
    Q_DECLARE_TR_FUNCTIONS(trend)
};

} // namespace trend
