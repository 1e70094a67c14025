// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// "扫描总线" as a technician reaches it: the window's Ctrl+F opens the finder,
// whose scan of the bus then runs to its end.
#include "../support/controls.h"
#include "ui/frmFind.h"
#include "ui/frmMain.h"

#include <QAction>
#include <QTest>

// The window's finder once its bus scan has ended; nullptr when the window has
// no finder action, the finder did not open, or the scan outlasted waitMs.
inline frmFind* ScanBusFromWindow(frmMain& w, int waitMs) {
    QAction* find = nullptr;
    for (QAction* action : w.findChildren<QAction*>()) {
        if (action->shortcut() == QKeySequence(Qt::CTRL | Qt::Key_F))
            find = action;
    }
    if (!find)
        return nullptr;
    find->trigger();
    auto* dialog = w.findChild<frmFind*>();
    if (!dialog)
        return nullptr;
    QTest::mouseClick(Control<QPushButton>(dialog, "cmdScanBus"), Qt::LeftButton);
    auto* start = Control<QPushButton>(dialog, "cmdStart");
    return QTest::qWaitFor([start] { return start->isEnabled(); }, waitMs) ? dialog : nullptr;
}
