// SPDX-License-Identifier: GPL-3.0-or-later
// Must not compile: the clock is beneath every line and knows no port.
#include "serial/ccomm.h"
