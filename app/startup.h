// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class frmMain;

// True while the splash window's timer may run: from start-up until the main
// window is opened.
extern bool SplashRun;

// Start-up: shows the splash window, which opens the main window.
void Main();

// Shows the main window, creating it the first time. There is one main window
// per run; it is deleted when it is closed, which ends the program.
frmMain* ShowMainWindow();
