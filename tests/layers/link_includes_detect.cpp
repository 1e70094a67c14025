// SPDX-License-Identifier: GPL-3.0-or-later
// Must not compile: a link carries requests for its users and knows none of them.
#include "detect/finder.h"
