// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the program at the other end of a pseudo-terminal set on its side of
// the line. Linux keeps one set of line settings per pseudo-terminal, so the
// master side can read what the slave's user chose.
namespace sim {

struct TtyLine {
    int baud = 0; // exact, also for speeds without a B constant
    bool twoStopBits = false;
    // Linux clears a pseudo-terminal's parity-enable flag whatever its user sets, but
    // keeps the odd flag: set when the user chose odd parity, clear after even (and
    // after none, where the user's serial library clears it too). None and even look
    // alike.
    bool oddParity = false;
};

// False when the descriptor is not a terminal.
bool readTtyLine(int fd, TtyLine& line);
// Sets speed, stop bits and the odd flag, leaving the rest of the settings as they are.
bool writeTtyLine(int fd, const TtyLine& line);

} // namespace sim
