// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

class QWidget;

// The face every window of the tool uses: SimSun where it is installed, else
// Microsoft YaHei (Windows installs without SimSun have it), else an installed
// CJK face, so that the Chinese texts render. Empty when no such
// face is installed (the system's default face is kept then).
QString UiFontFamily();

// Gives window and, through font inheritance, all its controls the UI face.
void ApplyUiFontFamily(QWidget* window);

// Sets the point size of a widget's font and keeps its other attributes. A
// form can only hold whole point sizes; call this after the face is applied.
void SetPointSize(QWidget* widget, qreal pointSize);
