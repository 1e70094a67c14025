// SPDX-License-Identifier: GPL-3.0-or-later
// The port object's burst framing, fed chunks of bytes at chosen times on a held
// tick count. Input: the first tick count (4 bytes, little endian), then a script:
//   00-7F  poll after that many ms
//   80-BF  (n & 3F) + 1 bytes arrive on the line, taken from the script
//   C0-CF  a chattering device sends ((n & 0F) + 1) * 512 bytes
//   D0     GetData
//   D1     CloseComm
//   D2     OpenComm
//   D3     poll after the next 2 bytes' ms (little endian)
//   D4-FF  poll after 50 ms, the timer's interval
//
// Checks, after every step, the buffer, the dropped bytes and the OnComm events
// against the polling rules worked out here: a poll reads at most 1024 waiting
// bytes; the bytes are kept up to 20480 and the rest dropped and counted; a burst
// ends, raising OnComm once, at the first poll more than 100 ms after the last
// poll that received bytes; GetData returns exactly the bytes kept since the last
// GetData. A closed port is never read.

#include "fuzz/check.h"
#include "fuzz/fakeline.h"
#include "serial/ccomm.h"
#include "serial/tickcount.h"
#include "timing/clock.h"

#include <QCoreApplication>
#include <QLoggingCategory>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

constexpr std::size_t kReadMax = 1024;
constexpr std::size_t kKeepMax = 20480;
constexpr std::uint32_t kGapMs = 100;
constexpr std::uint32_t kPollMs = 50;
// Bounds the bytes one input may put on the line, to keep runs fast.
constexpr std::size_t kLineBudget = 64 * 1024;
// What a chattering device sends: the same run of bytes, from a shifting start.
constexpr std::size_t kChatterMax = 16 * 512;

class Model {
public:
    // Bytes on the line not yet read are line[head] onwards.
    std::vector<std::uint8_t> line;
    std::size_t head = 0;
    std::vector<std::uint8_t> kept;
    std::uint64_t dropped = 0;
    bool open = false;
    bool frameDone = true;
    std::uint32_t lastRecv = 0;
    int onComm = 0;

    void Poll(std::uint32_t now) {
        const std::size_t n = open ? std::min(Waiting(), kReadMax) : 0;
        if (n > 0) {
            const std::size_t keep = std::min(n, kKeepMax - kept.size());
            kept.insert(kept.end(), line.data() + head, line.data() + head + keep);
            head += n;
            dropped += n - keep;
            frameDone = false;
            lastRecv = now;
        }
        if (!frameDone && now - lastRecv > kGapMs) {
            frameDone = true;
            ++onComm;
        }
    }
    std::size_t Waiting() const { return line.size() - head; }
    void Open() {
        if (!open) {
            line.clear();
            head = 0;
        }
        open = true;
    }
};

class Script {
public:
    Script(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool Done() const { return at_ >= size_; }
    std::uint8_t Next() { return at_ < size_ ? data_[at_++] : 0; }
    std::size_t Take(std::size_t n, const std::uint8_t*& bytes) {
        n = std::min(n, size_ - at_);
        bytes = data_ + at_;
        at_ += n;
        return n;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    // Timers need the application's event dispatcher, though none ever fires here:
    // the script drives every poll.
    static QCoreApplication app(*argc, *argv);
    // A full buffer is part of the script, not news.
    QLoggingCategory::setFilterRules(QStringLiteral("qtm830.serial.warning=false"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4)
        return 0;
    Script script(data, size);
    std::uint32_t now = 0;
    for (int i = 0; i < 4; ++i)
        now |= static_cast<std::uint32_t>(script.Next()) << (8 * i);

    FakeLine::Reset();
    Tick::SetTickCount(now, false);
    timing::Timer timer;
    cComm comm;
    comm.InitObject(&timer);
    int onComm = 0;
    QObject::connect(&comm, &cComm::OnComm, [&onComm] { ++onComm; });

    Model model;
    FUZZ_CHECK(comm.OpenComm(1, 9600, 0, 0) == cComm::kOpened);
    model.Open();

    std::size_t budget = kLineBudget;
    const auto deliver = [&](const std::uint8_t* bytes, std::size_t n) {
        n = std::min(n, budget);
        budget -= n;
        FakeLine::Deliver(bytes, n);
        model.line.insert(model.line.end(), bytes, bytes + n);
    };
    const auto poll = [&](std::uint32_t after) {
        now += after;
        Tick::SetTickCount(now, false);
        FUZZ_CHECK(QMetaObject::invokeMethod(&timer, "timeout"));
        model.Poll(now);
    };

    while (!script.Done()) {
        const std::uint8_t op = script.Next();
        if (op < 0x80) {
            poll(op);
        } else if (op < 0xC0) {
            const std::uint8_t* bytes = nullptr;
            const std::size_t n = script.Take((op & 0x3Fu) + 1, bytes);
            deliver(bytes, n);
        } else if (op < 0xD0) {
            static const auto chatter = [] {
                std::array<std::uint8_t, kChatterMax + 16> bytes{};
                for (std::size_t i = 0; i < bytes.size(); ++i)
                    bytes[i] = static_cast<std::uint8_t>(i * 7);
                return bytes;
            }();
            deliver(chatter.data() + (op & 0x0Fu), ((op & 0x0Fu) + 1) * 512);
        } else if (op == 0xD0) {
            const ByteArray got = comm.GetData();
            if (model.kept.empty())
                FUZZ_CHECK(got.size() == 1);
            else
                FUZZ_CHECK(got == model.kept);
            model.kept.clear();
        } else if (op == 0xD1) {
            comm.CloseComm();
            model.open = false;
        } else if (op == 0xD2) {
            const int result = comm.OpenComm(1, 9600, 0, 0);
            FUZZ_CHECK(result == (model.open ? cComm::kAlreadyOpen : cComm::kOpened));
            model.Open();
        } else if (op == 0xD3) {
            const std::uint32_t low = script.Next();
            poll(low | static_cast<std::uint32_t>(script.Next()) << 8);
        } else {
            poll(kPollMs);
        }
        FUZZ_CHECK(comm.PortOpen() == model.open);
        FUZZ_CHECK(comm.DataLen() == static_cast<std::int32_t>(model.kept.size()));
        FUZZ_CHECK(comm.DroppedBytes() == model.dropped);
        FUZZ_CHECK(onComm == model.onComm);
        FUZZ_CHECK(FakeLine::Waiting() == model.Waiting());
    }
    FUZZ_CHECK(FakeLine::ReadsWhileClosed() == 0);

    // Whatever the script left, the buffer holds exactly what was kept.
    const ByteArray rest = comm.GetData();
    FUZZ_CHECK(model.kept.empty() ? rest.size() == 1 : rest == model.kept);
    return 0;
}
