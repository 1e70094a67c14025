// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The window on a simulated RS-485 bus: qtm830-sim plays the modules on one
// pseudo-terminal, the window's only port, and the window's speed list is set
// to the bus's before anything is asked. And "扫描总线" as a technician reaches
// it: the window's Ctrl+F opens the finder, whose scan of the bus then runs to
// its end.
#include "../tools/sim_process.h"
#include "controls.h"
#include "serial/pcomm/pcomm.h"
#include "ui/frmFind.h"
#include "ui/frmMain.h"

#include <QAction>
#include <QComboBox>
#include <QTest>

#include <memory>

// The window's finder once the scan its button starts has ended; nullptr when
// the window has no finder action, the finder did not open, or the scan
// outlasted waitMs.
inline frmFind* ScanFromWindow(frmMain& w, int waitMs, const char* button) {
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
    QTest::mouseClick(Control<QPushButton>(dialog, button), Qt::LeftButton);
    auto* start = Control<QPushButton>(dialog, "cmdStart");
    // Disabled while the scan runs: one that ended at once found nothing.
    if (start->isEnabled())
        return nullptr;
    return QTest::qWaitFor([start] { return start->isEnabled(); }, waitMs) ? dialog : nullptr;
}

// The same for its bus scan, "扫描总线".
inline frmFind* ScanBusFromWindow(frmMain& w, int waitMs) {
    return ScanFromWindow(w, waitMs, "cmdScanBus");
}

class BusWindow {
public:
    // bus: qtm830-sim's options; speed: the entry of the window's speed list.
    BusWindow(const QStringList& bus, const QString& speed) : sim(bus) {
        qputenv("QTM830_PORTS", sim.device.toLocal8Bit());
        sio_ResetPortTable();
        w = std::make_unique<frmMain>();
        auto* speeds = Control<QComboBox>(w, "Combt");
        speeds->setCurrentIndex(speeds->findText(speed));
    }
    ~BusWindow() {
        w.reset();
        qunsetenv("QTM830_PORTS");
    }
    BusWindow(const BusWindow&) = delete;
    BusWindow& operator=(const BusWindow&) = delete;

    bool Ready() const { return !sim.device.isEmpty(); }
    frmFind* ScanBus(int waitMs) { return ScanBusFromWindow(*w, waitMs); }

    SimProcess sim;
    std::unique_ptr<frmMain> w;
};
