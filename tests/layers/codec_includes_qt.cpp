// SPDX-License-Identifier: GPL-3.0-or-later
// Must not compile: the codec layer is plain C++ and sees no Qt.
#include <QString>
