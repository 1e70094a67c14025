// SPDX-License-Identifier: GPL-3.0-or-later
#include "bench/linerelay.h"

#include "bench/benchutil.h"
#include "tools/sim/tty_line.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace bench {

namespace {

// Start bit and 8 data bits; the stop bits follow the tool's setting. A
// pseudo-terminal carries no parity bit.
constexpr int kStartAndDataBits = 9;
// Wake-ups as close to each byte's end as the kernel can make them.
constexpr unsigned long kTimerSlackNs = 1000;

timespec Timeout(std::int64_t ns) {
    ns = std::max<std::int64_t>(ns, 0);
    return {static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
}

} // namespace

LineRelay::~LineRelay() {
    Stop();
    for (int fd : {toolMaster_, toolSlave_, module_, stopPipe_[0], stopPipe_[1]}) {
        if (fd >= 0)
            ::close(fd);
    }
}

bool LineRelay::Open(const std::string& modulePath, std::string& error) {
    module_ = ::open(modulePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (module_ < 0) {
        error = "cannot open " + modulePath + ": " + std::strerror(errno);
        return false;
    }
    termios raw{};
    cfmakeraw(&raw);
    raw.c_cflag |= CLOCAL | CREAD;
    if (::openpty(&toolMaster_, &toolSlave_, nullptr, &raw, nullptr) != 0) {
        error = std::string("cannot create a pseudo-terminal: ") + std::strerror(errno);
        return false;
    }
    ::fcntl(toolMaster_, F_SETFL, ::fcntl(toolMaster_, F_GETFL) | O_NONBLOCK);
    ::fcntl(toolMaster_, F_SETFD, FD_CLOEXEC);
    ::fcntl(toolSlave_, F_SETFD, FD_CLOEXEC);
    char name[PATH_MAX];
    if (::ptsname_r(toolMaster_, name, sizeof name) != 0 ||
        ::pipe2(stopPipe_, O_CLOEXEC | O_NONBLOCK) != 0) {
        error = std::string("cannot set up the relay: ") + std::strerror(errno);
        return false;
    }
    toolPath_ = name;
    return true;
}

void LineRelay::Start() {
    thread_ = std::thread([this] { Run(); });
}

void LineRelay::Stop() {
    if (!thread_.joinable())
        return;
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(stopPipe_[1], &byte, 1);
    thread_.join();
}

void LineRelay::ListenOnlyAt(int baud, bool twoStopBits) {
    listenBaud_ = baud;
    listenTwoStopBits_ = twoStopBits;
}

bool LineRelay::ModuleHears() const {
    sim::TtyLine line;
    return listenBaud_ == 0 || !sim::readTtyLine(toolSlave_, line) ||
           (line.baud == listenBaud_ && line.twoStopBits == listenTwoStopBits_);
}

// One character's time on the line at the speed and stop bits the tool set.
std::int64_t LineRelay::ByteNs() const {
    sim::TtyLine line;
    if (!sim::readTtyLine(toolSlave_, line) || line.baud <= 0)
        line.baud = 9600;
    const int bits = kStartAndDataBits + (line.twoStopBits ? 2 : 1);
    return std::int64_t{bits} * 1000000000 / line.baud;
}

void LineRelay::Run() {
    ::prctl(PR_SET_TIMERSLACK, kTimerSlackNs);
    std::deque<std::uint8_t> toTool;    // from the module, waiting for the line
    std::int64_t toToolDoneAt = 0;      // end of the first of them on the line
    std::vector<std::uint8_t> toModule; // from the tool, crossed the line
    bool fromToolOnLine = false;        // a byte of the tool's is crossing the line
    std::int64_t fromToolDoneAt = 0;
    bool moduleGone = false; // the simulated module closed its side

    for (;;) {
        std::int64_t now = NowNs();
        while (!toTool.empty() && now >= toToolDoneAt) {
            const std::uint8_t b = toTool.front();
            if (::write(toolMaster_, &b, 1) != 1)
                break; // the tool's side is full or gone: the byte is tried again
            toTool.pop_front();
            lastToToolNs_ = NowNs();
            ++bytesToTool_;
            if (!toTool.empty())
                toToolDoneAt += ByteNs();
        }
        if (fromToolOnLine && now >= fromToolDoneAt) {
            std::uint8_t b = 0;
            if (::read(toolMaster_, &b, 1) == 1)
                toModule.push_back(b);
            int waiting = 0;
            ::ioctl(toolMaster_, FIONREAD, &waiting);
            fromToolOnLine = waiting > 0;
            if (fromToolOnLine) {
                fromToolDoneAt += ByteNs(); // the next byte follows back to back
            } else {
                // The module hears the frame whole once its last byte has crossed:
                // a late wake-up of this thread must not split it in two.
                if (ModuleHears()) {
                    [[maybe_unused]] const ssize_t n =
                        ::write(module_, toModule.data(), toModule.size());
                    bytesToModule_ += toModule.size();
                } else {
                    ++framesNotHeard_;
                }
                toModule.clear();
            }
        }

        // Sleep until the next byte's end on either side, or for input.
        constexpr std::int64_t kNoDeadline = INT64_MAX;
        std::int64_t deadline = kNoDeadline;
        if (!toTool.empty())
            deadline = toToolDoneAt;
        if (fromToolOnLine)
            deadline = std::min(deadline, fromToolDoneAt);
        pollfd fds[3] = {{stopPipe_[0], POLLIN, 0},
                         {module_, static_cast<short>(moduleGone ? 0 : POLLIN), 0},
                         {toolMaster_, static_cast<short>(fromToolOnLine ? 0 : POLLIN), 0}};
        const timespec timeout = Timeout(deadline - NowNs());
        const int n = ::ppoll(fds, 3, deadline == kNoDeadline ? nullptr : &timeout, nullptr);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (fds[0].revents)
            return;
        if (fds[1].revents & POLLIN) {
            std::uint8_t buf[512];
            const ssize_t got = ::read(module_, buf, sizeof buf);
            if (got > 0) {
                if (toTool.empty())
                    toToolDoneAt = NowNs() + ByteNs();
                toTool.insert(toTool.end(), buf, buf + got);
            }
        } else if (fds[1].revents & (POLLHUP | POLLERR | POLLNVAL)) {
            moduleGone = true;
        }
        if (!fromToolOnLine && (fds[2].revents & POLLIN)) {
            fromToolOnLine = true;
            fromToolDoneAt = NowNs() + ByteNs();
        }
    }
}

} // namespace bench
