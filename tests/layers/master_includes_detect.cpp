// SPDX-License-Identifier: GPL-3.0-or-later
// Must not compile: the master carries requests and knows nothing of finding modules.
#include "detect/finder.h"
