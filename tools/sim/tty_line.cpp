// SPDX-License-Identifier: GPL-3.0-or-later
// termios2 carries the exact line speed, which plain termios cannot express for
// speeds such as 56000; its header clashes with <termios.h>, hence this file.
#include <asm/ioctls.h>
#include <asm/termbits.h>

#include "tools/sim/tty_line.h"

extern "C" int ioctl(int fd, unsigned long request, ...);

namespace sim {

bool readTtyLine(int fd, TtyLine& line) {
    struct termios2 t {};
    if (ioctl(fd, TCGETS2, &t) != 0)
        return false;
    line.baud = static_cast<int>(t.c_ospeed);
    line.twoStopBits = (t.c_cflag & CSTOPB) != 0;
    line.oddParity = (t.c_cflag & PARODD) != 0;
    return true;
}

bool writeTtyLine(int fd, const TtyLine& line) {
    struct termios2 t {};
    if (ioctl(fd, TCGETS2, &t) != 0)
        return false;
    // Input speed bits left zero: input runs at the output speed.
    t.c_cflag &= ~(CBAUD | (CBAUD << IBSHIFT) | CSTOPB | PARODD);
    t.c_cflag |= BOTHER | (line.twoStopBits ? CSTOPB : 0) | (line.oddParity ? PARODD : 0);
    t.c_ospeed = t.c_ispeed = static_cast<speed_t>(line.baud);
    return ioctl(fd, TCSETS2, &t) == 0;
}

} // namespace sim
