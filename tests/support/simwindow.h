// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The main window on a simulated module's port, open at 9600, QTM830N at station 1.

#include "../tools/sim_process.h"
#include "controls.h"
#include "serial/pcomm/pcomm.h"
#include "ui/frmMain.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <memory>

// Points the port table at the simulator's device before the window is built, then sets speed,
// station and model through the window's own controls and clicks the open button, the way a user
// would. The caller owns the returned window.
inline std::unique_ptr<frmMain> OpenWindow(const SimProcess& sim) {
    qputenv("QTM830_PORTS", sim.device.toLocal8Bit());
    sio_ResetPortTable();
    auto w = std::make_unique<frmMain>();
    auto* speeds = Control<QComboBox>(w, "Combt");
    speeds->setCurrentIndex(speeds->findText("9600"));
    Control<QLineEdit>(w, "Slaveaddr")->setText("1");
    Control<QComboBox>(w, "MODEL_X")->setCurrentIndex(protocol::ModelN);
    QTest::mouseClick(Control<QPushButton>(w, "cmdOpenPort"), Qt::LeftButton);
    return w;
}
