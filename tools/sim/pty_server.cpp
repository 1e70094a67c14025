// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/sim/pty_server.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <modbus/modbus.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include "tools/sim/tty_line.h"

namespace sim {

namespace {

// Longest run of bytes taken as one request; anything longer is line garbage.
constexpr std::size_t MaxBurst = 1024;
// The module's parity setting (as in reg::Parity) for odd parity.
constexpr int OddParity = 1;
// Silence that ends a frame is 3.5 characters of 11 bits; a pseudo-terminal
// delivers a whole write at once, so a few milliseconds are always enough.
constexpr int MinFrameGapMs = 5;
constexpr int FrameGapBitsTimes1000 = 38500;
// libmodbus waits this long for the rest of a frame it has started to read;
// the whole burst is already in its socket, so nothing more will come.
constexpr int ByteTimeoutUs = 10000;
// After a frame for another station libmodbus waits this long for that
// station's reply; keeping it short stops it from taking our next request.
constexpr int ResponseTimeoutUs = 1000;
// A stuck line write is abandoned after this long.
constexpr int WriteTimeoutMs = 500;
// Noise: a few bytes every 300..900 ms, only on a quiet line, and only while
// a master has talked to the module lately.
constexpr int NoiseMinIntervalMs = 300;
constexpr int NoiseMaxIntervalMs = 900;
constexpr int NoiseQuietMs = 150;
constexpr std::int64_t NoiseActiveForMs = 30000;

bool setFlags(int fd, int statusFlags) {
    const int flags = ::fcntl(fd, F_GETFL);
    return flags >= 0 && ::fcntl(fd, F_SETFL, flags | statusFlags) == 0 &&
           ::fcntl(fd, F_SETFD, FD_CLOEXEC) == 0;
}

void readAll(int fd, std::vector<std::uint8_t>* into) {
    std::uint8_t buf[512];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0) {
            if (into)
                into->insert(into->end(), buf, buf + n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            return;
        }
    }
}

// Replies that several modules start at the same instant, as the wire carries
// them: where the drivers disagree a 0 bit wins, and the longest sets the length.
// Two modules never agree bit for bit on a real bus (their clocks differ), so
// what arrives fails its check even where the replies happen to be equal.
std::vector<std::uint8_t> overlap(const std::vector<std::vector<std::uint8_t>>& replies) {
    std::vector<std::uint8_t> wire;
    for (const auto& reply : replies) {
        if (reply.size() > wire.size())
            wire.resize(reply.size(), 0xFF);
        for (std::size_t i = 0; i < reply.size(); ++i)
            wire[i] &= reply[i];
    }
    const std::size_t n = wire.size();
    if (n > 2 && crc16(wire.data(), n - 2) == (wire[n - 2] | wire[n - 1] << 8))
        wire[n - 1] ^= 0x01;
    return wire;
}

} // namespace

std::string hex(const std::vector<std::uint8_t>& bytes) {
    std::string s;
    char b[4];
    for (std::uint8_t v : bytes) {
        std::snprintf(b, sizeof b, s.empty() ? "%02X" : " %02X", v);
        s += b;
    }
    return s;
}

std::uint16_t crc16(const std::uint8_t* data, std::size_t size) {
    std::uint16_t crc = 0xFFFF;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001) : crc >> 1;
    }
    return crc;
}

PtyServer::PtyServer(ModuleModel& model, const Faults& faults)
    : PtyServer(std::vector<ModuleModel*>{&model}, faults) {}

PtyServer::PtyServer(std::vector<ModuleModel*> modules, const Faults& faults)
    : modules_(std::move(modules)), faults_(faults), random_(std::random_device{}()) {}

PtyServer::~PtyServer() {
    if (mapping_)
        modbus_mapping_free(mapping_);
    if (ctx_)
        modbus_free(ctx_);
    for (int fd : {master_, slave_, modbusSide_, ourSide_}) {
        if (fd >= 0)
            ::close(fd);
    }
}

bool PtyServer::open(std::string& error) {
    struct termios raw {};
    cfmakeraw(&raw);
    raw.c_cflag |= CLOCAL | CREAD;
    if (::openpty(&master_, &slave_, nullptr, &raw, nullptr) != 0) {
        error = std::string("cannot create a pseudo-terminal: ") + std::strerror(errno);
        return false;
    }
    char name[PATH_MAX];
    if (::ptsname_r(master_, name, sizeof name) != 0) {
        error = std::string("cannot name the pseudo-terminal: ") + std::strerror(errno);
        return false;
    }
    devicePath_ = name;
    // Until the tool sets its own, the line runs at the first module's settings.
    const ModuleModel& first = *modules_.front();
    TtyLine line{first.baud(), first.stopIndex() != 0, first.parityIndex() == OddParity};
    if (!setFlags(master_, O_NONBLOCK) || !setFlags(slave_, 0) || !writeTtyLine(slave_, line)) {
        error = std::string("cannot set up the pseudo-terminal: ") + std::strerror(errno);
        return false;
    }
    return openBus(error);
}

bool PtyServer::openBus(std::string& error) {
    const ModuleModel& first = *modules_.front();
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, pair) != 0) {
        error = std::string("cannot create a socket pair: ") + std::strerror(errno);
        return false;
    }
    modbusSide_ = pair[0];
    ourSide_ = pair[1];

    // The context never opens the device: it talks through the socket pair,
    // so that replies can be delayed, split or damaged on their way out.
    ctx_ = modbus_new_rtu(devicePath_.empty() ? "bus" : devicePath_.c_str(), 9600, 'N', 8, 1);
    mapping_ = modbus_mapping_new_start_address(0, 0, 0, 0, 0, 0x10000, 0, 0);
    if (!ctx_ || !mapping_ || modbus_set_socket(ctx_, modbusSide_) != 0 ||
        modbus_set_slave(ctx_, first.address()) != 0 ||
        modbus_set_byte_timeout(ctx_, 0, ByteTimeoutUs) != 0 ||
        modbus_set_response_timeout(ctx_, 0, ResponseTimeoutUs) != 0) {
        error = std::string("cannot set up libmodbus: ") + modbus_strerror(errno);
        return false;
    }
    return true;
}

bool PtyServer::serve(int stopFd, std::string& error) {
    stopFd_ = stopFd;
    stopping_ = false;
    lastActivity_ = clock_();
    scheduleNoise();
    while (!stopping_) {
        int timeout = -1;
        if (faults_.noise)
            timeout = static_cast<int>(std::max<std::int64_t>(0, nextNoise_ - clock_()));
        pollfd fds[2] = {{master_, POLLIN, 0}, {stopFd, POLLIN, 0}};
        const int n = ::poll(fds, 2, timeout);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            error = std::string("waiting for the line failed: ") + std::strerror(errno);
            return false;
        }
        if (fds[1].revents)
            break;
        if (fds[0].revents & POLLIN) {
            const Bytes burst = readBurst();
            if (!burst.empty() && !stopping_)
                handleBurst(burst);
        } else if (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) {
            error = "the pseudo-terminal was closed";
            return false;
        }
        if (faults_.noise && !stopping_ && clock_() >= nextNoise_)
            sendNoise();
    }
    return true;
}

PtyServer::Bytes PtyServer::readBurst() {
    Bytes burst;
    const int gapMs = std::max(MinFrameGapMs, FrameGapBitsTimes1000 / lineBaud() + 1);
    for (;;) {
        std::uint8_t buf[256];
        const ssize_t n = ::read(master_, buf, sizeof buf);
        if (n > 0) {
            const std::size_t keep = std::min<std::size_t>(n, MaxBurst - burst.size());
            burst.insert(burst.end(), buf, buf + keep);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        pollfd fds[2] = {{master_, POLLIN, 0}, {stopFd_, POLLIN, 0}};
        if (::poll(fds, 2, gapMs) <= 0)
            break;
        if (fds[1].revents) {
            stopping_ = true;
            break;
        }
        if (!(fds[0].revents & POLLIN))
            break;
    }
    lastActivity_ = clock_();
    return burst;
}

void PtyServer::handleBurst(const Bytes& burst) {
    Bytes reply = answer(burst);
    if (!reply.empty())
        sendReply(std::move(reply));
}

PtyServer::Bytes PtyServer::answer(const Bytes& burst) {
    trace("heard", burst);
    // Every module hears every frame; those of its station answer, when they
    // listen at the line's settings. A module of another station stays silent.
    const int station = burst.front();
    std::vector<ModuleModel*> listeners;
    for (ModuleModel* module : modules_) {
        if (station != 0 && module->address() != station)
            continue;
        std::string why;
        if (lineMatches(*module, why))
            listeners.push_back(module);
        else
            trace(*module, "garbled, no answer: " + why);
    }
    if (listeners.empty()) {
        if (std::none_of(modules_.begin(), modules_.end(),
                         [station](const ModuleModel* m) { return m->address() == station; }) &&
            station != 0)
            trace("for another station, no answer");
        return {};
    }
    if (::write(ourSide_, burst.data(), burst.size()) != static_cast<ssize_t>(burst.size()))
        return {};
    // libmodbus checks the frame once, as the first listener; each listener then
    // builds its own reply.
    modbus_set_slave(ctx_, listeners.front()->address());
    std::uint8_t request[MODBUS_RTU_MAX_ADU_LENGTH];
    const int length = modbus_receive(ctx_, request);
    const int receiveError = errno;
    drainModbusInput(); // the rest of the burst is no frame of its own
    if (length == 0) {
        // Not expected, as the station was matched above; libmodbus would now wait for
        // the other station's reply and swallow our next request as that reply: let
        // it time out on the empty socket.
        modbus_receive(ctx_, request);
        trace("for another station, no answer");
        return {};
    }
    if (length < 0) {
        trace(std::string("no answer: ") + modbus_strerror(receiveError));
        return {};
    }
    lastRequest_ = clock_();
    ++requests_;
    if (faults_.dropEvery > 0 && requests_ % faults_.dropEvery == 0) {
        trace("dropped");
        return {};
    }
    if (faults_.silentAfter > 0 && requests_ > static_cast<std::uint64_t>(faults_.silentAfter)) {
        trace("silent from now on");
        return {};
    }
    std::vector<Bytes> replies;
    for (ModuleModel* module : listeners) {
        std::uint8_t copy[MODBUS_RTU_MAX_ADU_LENGTH];
        std::copy(request, request + length, copy);
        Bytes reply = buildReply(*module, copy, length);
        if (!reply.empty())
            replies.push_back(std::move(reply));
    }
    if (replies.empty())
        return {};
    // The reply is built: a restart it announced takes effect now, before the
    // next request can come.
    for (ModuleModel* module : listeners)
        module->afterReply();
    if (replies.size() == 1)
        return std::move(replies.front());
    trace(std::to_string(replies.size()) + " modules answer at the same instant");
    return overlap(replies);
}

bool PtyServer::lineMatches(const ModuleModel& module, std::string& why) const {
    TtyLine line;
    if (!readTtyLine(slave_, line))
        return true;
    // A module set to 1.5 stop bits reads a PC's 2 stop bits without trouble.
    const bool moduleTwo = module.stopIndex() != 0;
    // Of the parity only the odd flag shows: odd against none or even is the one
    // mismatch a pseudo-terminal lets the module see.
    const bool moduleOdd = module.parityIndex() == OddParity;
    if (line.baud == module.baud() && line.twoStopBits == moduleTwo && line.oddParity == moduleOdd)
        return true;
    why = "the line runs at " + std::to_string(line.baud) + " baud, stop bits " +
          (line.twoStopBits ? "2" : "1") + (line.oddParity ? ", odd parity" : "") +
          "; the module at " + std::to_string(module.baud()) + " baud, stop bits " +
          (moduleTwo ? "2" : "1") + (moduleOdd ? ", odd parity" : "");
    return false;
}

int PtyServer::lineBaud() const {
    TtyLine line;
    if (readTtyLine(slave_, line) && line.baud > 0)
        return line.baud;
    return modules_.front()->baud();
}

PtyServer::Bytes PtyServer::buildReply(ModuleModel& module, std::uint8_t* request, int length) {
    // Station 0 is answered as if addressed to the module; libmodbus answers
    // no broadcast, so it builds the reply for the module's own address and the
    // station byte is put back below.
    const bool stationZero = request[0] == 0;
    request[0] = static_cast<std::uint8_t>(module.address());
    modbus_set_slave(ctx_, module.address());
    const auto u16 = [request](int i) {
        return static_cast<std::uint16_t>(request[i] << 8 | request[i + 1]);
    };
    Exception e = Exception::None;
    switch (request[1]) {
    case MODBUS_FC_READ_HOLDING_REGISTERS: {
        const std::uint16_t start = u16(2), count = u16(4);
        std::vector<std::uint16_t> values;
        if (count < 1 || count > MODBUS_MAX_READ_REGISTERS)
            e = Exception::IllegalValue;
        else
            e = module.read(start, count, values);
        for (std::size_t i = 0; i < values.size(); ++i)
            mapping_->tab_registers[start + i] = values[i];
        break;
    }
    case MODBUS_FC_WRITE_SINGLE_REGISTER:
        e = refusal(u16(2), 1);
        if (e == Exception::None)
            e = module.write(u16(2), {u16(4)});
        break;
    case MODBUS_FC_WRITE_MULTIPLE_REGISTERS: {
        const std::uint16_t start = u16(2), count = u16(4);
        const int bytes = request[6];
        // Request: station, function, start, count, byte count, data, CRC.
        if (count < 1 || count > MODBUS_MAX_WRITE_REGISTERS || bytes != 2 * count ||
            length != 7 + bytes + 2) {
            e = Exception::IllegalValue;
            break;
        }
        std::vector<std::uint16_t> values;
        for (int i = 0; i < count; ++i)
            values.push_back(u16(7 + 2 * i));
        e = refusal(start, values.size());
        if (e == Exception::None)
            e = module.write(start, values);
        break;
    }
    default:
        e = Exception::IllegalFunction;
    }
    if (e == Exception::None)
        modbus_reply(ctx_, request, length, mapping_);
    else
        modbus_reply_exception(ctx_, request, static_cast<unsigned>(e));
    Bytes reply = takeModbusOutput();
    if (stationZero && !faults_.ownAddress && reply.size() > 2) {
        reply[0] = 0;
        modbus_send_raw_request(ctx_, reply.data(), static_cast<int>(reply.size()) - 2);
        reply = takeModbusOutput();
    }
    return reply;
}

Exception PtyServer::refusal(std::uint16_t start, std::size_t count) const {
    for (const RefusedWrite& r : faults_.refusedWrites) {
        if (r.address >= start && r.address < start + count) {
            char what[48];
            std::snprintf(what, sizeof what, "write to %04X refused with exception %02X",
                          unsigned(r.address), unsigned(r.code));
            trace(what);
            return static_cast<Exception>(r.code);
        }
    }
    return Exception::None;
}

PtyServer::Bytes PtyServer::takeModbusOutput() {
    Bytes bytes;
    readAll(ourSide_, &bytes);
    return bytes;
}

void PtyServer::drainModbusInput() {
    readAll(modbusSide_, nullptr);
}

void PtyServer::sendReply(Bytes reply) {
    if (faults_.delayMs > 0 && !pause(faults_.delayMs))
        return;
    ++replies_;
    if (faults_.badCrcEvery > 0 && replies_ % faults_.badCrcEvery == 0) {
        reply.back() ^= 0xFF;
        trace("CRC spoiled");
    }
    if (faults_.splitMs > 0 && reply.size() > 1) {
        const std::size_t half = reply.size() / 2;
        writeLine(reply.data(), half);
        trace("sent first part", Bytes(reply.begin(), reply.begin() + half));
        if (!pause(faults_.splitMs))
            return;
        writeLine(reply.data() + half, reply.size() - half);
        trace("sent second part", Bytes(reply.begin() + half, reply.end()));
    } else {
        writeLine(reply.data(), reply.size());
        trace("sent", reply);
    }
    lastActivity_ = clock_();
    scheduleNoise();
}

bool PtyServer::writeLine(const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(master_, data, size);
        if (n > 0) {
            data += n;
            size -= n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN)
            return false;
        // Nobody reads the line and its buffer is full: the bytes are lost, as on a wire.
        pollfd p{master_, POLLOUT, 0};
        if (::poll(&p, 1, WriteTimeoutMs) <= 0) {
            trace("line full, bytes lost");
            return false;
        }
    }
    return true;
}

bool pauseUnlessStopped(int stopFd, int ms, const Clock& clock) {
    const std::int64_t until = clock() + ms;
    for (;;) {
        const std::int64_t left = until - clock();
        if (left <= 0)
            return true;
        pollfd p{stopFd, POLLIN, 0};
        const int n = ::poll(&p, 1, static_cast<int>(left));
        if (n > 0)
            return false;
        if (n < 0 && errno != EINTR)
            return true;
    }
}

bool PtyServer::pause(int ms) {
    if (pauseUnlessStopped(stopFd_, ms, clock_))
        return true;
    stopping_ = true;
    return false;
}

void PtyServer::scheduleNoise() {
    std::uniform_int_distribution<int> interval(NoiseMinIntervalMs, NoiseMaxIntervalMs);
    nextNoise_ = clock_() + interval(random_);
}

void PtyServer::sendNoise() {
    const std::int64_t now = clock_();
    if (lastRequest_ < 0 || now - lastRequest_ > NoiseActiveForMs) {
        scheduleNoise();
        return;
    }
    if (now - lastActivity_ < NoiseQuietMs) {
        nextNoise_ = lastActivity_ + NoiseQuietMs;
        return;
    }
    std::uniform_int_distribution<int> count(1, 3), value(0, 255);
    Bytes noise(count(random_));
    for (auto& b : noise)
        b = static_cast<std::uint8_t>(value(random_));
    writeLine(noise.data(), noise.size());
    trace("noise", noise);
    lastActivity_ = clock_();
    scheduleNoise();
}

void PtyServer::trace(const ModuleModel& module, const std::string& what) const {
    if (modules_.size() > 1)
        trace("station " + std::to_string(module.address()) + ": " + what);
    else
        trace(what);
}

void PtyServer::trace(const std::string& what, const Bytes& bytes) const {
    if (!log_)
        return;
    log_(bytes.empty() ? what : what + ": " + hex(bytes));
}

} // namespace sim
