// SPDX-License-Identifier: GPL-3.0-or-later
// Must not compile: the language layer stands beside the protocol and sees
// none of it; the programs above hand it their arguments.
#include "protocol/commands.h"
