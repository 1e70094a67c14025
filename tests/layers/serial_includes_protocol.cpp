// SPDX-License-Identifier: GPL-3.0-or-later
// Must not compile: the serial layer moves bytes and knows no requests.
#include "protocol/commands.h"
