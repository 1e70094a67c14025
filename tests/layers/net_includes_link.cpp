// SPDX-License-Identifier: GPL-3.0-or-later
// Must not compile: a network transport carries bytes for the link above it and knows it not.
#include "link/link.h"
