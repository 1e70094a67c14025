// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/startup.h"

#include "app/frmSplash.h"
#include "ui/frmMain.h"

#include <QPointer>

// Both windows are heap-allocated and delete themselves on close; Main sets SplashRun before
// show(), because the splash's show event starts its timer only while that flag is true.
bool SplashRun = false;

void Main() {
    SplashRun = true;
    auto* splash = new frmSplash;
    splash->setAttribute(Qt::WA_DeleteOnClose);
    splash->show();
}

frmMain* ShowMainWindow() {
    static QPointer<frmMain> window;
    if (!window) {
        window = new frmMain;
        window->setAttribute(Qt::WA_DeleteOnClose);
    }
    window->show();
    return window;
}
