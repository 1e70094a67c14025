#pragma once

// What the program at the other end of a pseudo-terminal set on its side of
// the line. Linux keeps one set of line settings per pseudo-terminal, so the
// master side can read what the slave's user chose.
namespace sim {

struct TtyLine {
    int baud = 0; // exact, also for speeds without a B constant
    bool twoStopBits = false;
};

// False when the descriptor is not a terminal.
bool readTtyLine(int fd, TtyLine& line);
// Sets speed and stop bits, leaving the rest of the settings as they are.
bool writeTtyLine(int fd, const TtyLine& line);

} // namespace sim
