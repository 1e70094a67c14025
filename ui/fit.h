// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QScreen;
class QWidget;

// Windows that fit a laptop's screen: its work area (the screen less the
// taskbar) with the window's title bar on it. Windows' usual scale on a
// 1920 x 1080 laptop is 150 % and on 1366 x 768 125 %, where the main window's
// fixed size, the trend's and the finder's no longer fit.
namespace fit {

// The main window keeps its fixed size and every control's place where they
// fit. Where not, the least change: the monitor at the bottom gives up height,
// down to three lines, and what lies below it moves up; if that is not
// enough, all above the status line scrolls, and the status line stays in
// sight. Then the window goes to the middle of the work area, its title bar
// on the screen.
void FitFixedWindow(QWidget* window, QWidget* monitor, QWidget* statusLine);

// A window that resizes keeps its size where it fits, and is made smaller
// where not; all but a dialog (which Qt places itself, over its parent or on
// the screen) go to the middle of the work area.
void FitResizable(QWidget* window);

// A window that cannot be made smaller, such as the splash: in the middle of
// the work area, but never above or left of it, so that where it is taller
// than the work area its top stays on the screen.
void PlaceFixed(QWidget* window);

// Offscreen's unnamed 800 x 600 screen, where the windows keep the design's geometry.
bool IsStandIn(const QScreen* screen);

} // namespace fit
