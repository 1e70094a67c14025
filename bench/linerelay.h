// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A serial line between the tool and the simulated module that takes as long
// as a real one. A pseudo-terminal hands over a whole write at once, at any
// speed; the relay gives the tool its own pseudo-terminal and passes each byte
// on only when it would have crossed the wire at the line speed the tool set
// (start bit, 8 data bits, the stop bits), one byte after the other, in both
// directions. So the time at which the relay hands the tool the last byte of a
// reply is when that byte's stop bit ended on a real line. The module is handed
// each request whole when its last byte has crossed, as its receiver takes it.

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

namespace bench {

class LineRelay {
public:
    LineRelay() = default;
    LineRelay(const LineRelay&) = delete;
    LineRelay& operator=(const LineRelay&) = delete;
    ~LineRelay();

    // Connects to the module's device and makes the tool's pseudo-terminal.
    bool Open(const std::string& modulePath, std::string& error);
    // The device the tool opens.
    const std::string& ToolPath() const { return toolPath_; }
    // Plays a module that listens only at this speed and stop bits: a frame the
    // tool sends at another setting is lost on the way, as such a module takes it
    // for noise. Lets a module at 600 bit/s behind the relay be one at 300.
    // Call before Start.
    void ListenOnlyAt(int baud, bool twoStopBits);
    // Frames lost so on the way to the module.
    std::uint64_t FramesNotHeard() const { return framesNotHeard_.load(); }
    void Start();
    void Stop();

    // NowNs() at which the last byte so far towards the tool was complete on
    // the line (and handed to the tool's device).
    std::int64_t LastByteToToolNs() const { return lastToToolNs_.load(); }
    std::uint64_t BytesToTool() const { return bytesToTool_.load(); }
    std::uint64_t BytesToModule() const { return bytesToModule_.load(); }

private:
    void Run();
    std::int64_t ByteNs() const;
    bool ModuleHears() const;

    std::string toolPath_;
    int toolMaster_ = -1;
    int toolSlave_ = -1; // held so that the line stays up while the tool closes and reopens
    int module_ = -1;
    int stopPipe_[2] = {-1, -1};
    std::thread thread_;
    std::atomic<std::int64_t> lastToToolNs_{0};
    std::atomic<std::uint64_t> bytesToTool_{0};
    std::atomic<std::uint64_t> bytesToModule_{0};
    std::atomic<std::uint64_t> framesNotHeard_{0};
    int listenBaud_ = 0; // 0: the module hears every setting
    bool listenTwoStopBits_ = false;
};

} // namespace bench
