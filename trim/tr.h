// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QCoreApplication>

namespace trim {

// The trim's texts, in the window's own language, translated in the context "trim".
class Text {
    Q_DECLARE_TR_FUNCTIONS(trim)
};

} // namespace trim
