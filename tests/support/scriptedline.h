// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The far end of a line on a fake clock, with no device and no real time: a
// scripted module answers each request with bytes at given times after it,
// noise comes at given times whatever is asked, and the device can go away.
// Each Port() is a master::Transport onto it. The module answers at the
// speed its request came at: a port set to another speed by the time the
// answer arrives hears other bytes. As on a serial device, bytes
// reach only a port open when they arrive (opening starts with nothing
// buffered), one port at a time holds the line, and a reply left due by a
// master that let go at once is remembered for the next, as the serial layer
// does within a program.

#include "fakeclock.h"
#include "master/transport.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class ScriptedLine {
public:
    struct Chunk {
        double atMs = 0; // after the request was handed to the port, or on the clock
        ByteArray bytes;
    };
    // The chunks that answer the index-th request written on the line.
    using Script = std::function<std::vector<Chunk>(const ByteArray& request, int index)>;
    struct Written {
        double atMs = 0;
        ByteArray bytes;
        master::LineSetting line;
    };

    explicit ScriptedLine(timing::FakeClock& clock, Script script = {})
        : clock_(clock), script_(std::move(script)) {}
    ScriptedLine(const ScriptedLine&) = delete;
    ScriptedLine& operator=(const ScriptedLine&) = delete;

    void SetScript(Script script) { script_ = std::move(script); }
    // Bytes that come atMs on the clock, whatever was asked.
    void At(double atMs, ByteArray bytes) { Schedule(atMs, std::move(bytes)); }
    // bytes every everyMs from fromMs until before toMs: a line that chatters.
    void Chatter(double fromMs, double toMs, double everyMs, const ByteArray& bytes) {
        for (double at = fromMs; at < toMs; at += everyMs)
            Schedule(at, bytes);
    }
    // The device goes away atMs: the open port hears of it, and none opens again.
    void LoseAt(double atMs) { Schedule(atMs, {}, true); }
    // Open refuses with this status, SetLine with that one.
    master::PortStatus openStatus = master::PortStatus::Ok;
    master::PortStatus lineStatus = master::PortStatus::Ok;

    std::unique_ptr<master::Transport> Port() { return std::make_unique<End>(*this); }
    // As when the port's next owner is another program: what was left due is not known to it.
    void ForgetDue() { due_.reset(); }

    const std::vector<Written>& Requests() const { return written_; }
    // Bytes that arrived at an open port, and those that came while none was.
    std::size_t Heard() const { return heard_; }
    std::size_t Unheard() const { return unheard_; }
    bool Held() const { return open_ != nullptr; }

private:
    class End : public master::Transport {
    public:
        explicit End(ScriptedLine& line) : line_(line) {}
        ~End() override { Close(); }

        master::PortStatus Open() override {
            if (line_.lost_)
                return master::PortStatus::NoDevice;
            if (line_.open_)
                return master::PortStatus::Busy;
            if (line_.openStatus != master::PortStatus::Ok)
                return line_.openStatus;
            line_.open_ = this;
            return master::PortStatus::Ok;
        }
        void Close() override {
            if (line_.open_ == this)
                line_.open_ = nullptr;
            notify_ = {};
            buffer_.clear();
        }
        master::PortStatus SetLine(const master::LineSetting& line, bool) override {
            setting_ = line;
            return line_.lineStatus;
        }
        bool Write(const ByteArray& bytes, int) override {
            if (line_.lost_ || line_.open_ != this)
                return false;
            line_.Wrote(bytes, setting_);
            return true;
        }
        int Read(std::uint8_t* buf, int len) override {
            if (line_.lost_)
                return kLost;
            const std::size_t n = std::min(buffer_.size(), static_cast<std::size_t>(len));
            if (n == 0)
                return 0; // an empty buffer's data() may be null, which memcpy must not get
            std::memcpy(buf, buffer_.data(), n);
            buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(n));
            return static_cast<int>(n);
        }
        void SetNotify(std::function<void()> notify) override { notify_ = std::move(notify); }
        void Drop(Flush what) override {
            if (what != Flush::Output)
                buffer_.clear();
        }
        void LeaveDue(std::optional<double> untilMs) override { line_.due_ = untilMs; }
        std::optional<double> TakeDue() override { return std::exchange(line_.due_, std::nullopt); }
        QString Name() const override { return QStringLiteral("scripted line"); }
        std::int32_t Baud() const { return setting_.baud; }

        // A copy called: the call may close the port and end this.
        void Tell() {
            if (const std::function<void()> notify = notify_)
                notify();
        }
        ByteArray buffer_;

    private:
        ScriptedLine& line_;
        master::LineSetting setting_;
        std::function<void()> notify_;
    };

    void Wrote(const ByteArray& bytes, const master::LineSetting& line) {
        const double now = clock_.NowMs();
        const int index = static_cast<int>(written_.size());
        written_.push_back({now, bytes, line});
        if (!script_)
            return;
        for (Chunk& chunk : script_(bytes, index))
            Schedule(now + chunk.atMs, std::move(chunk.bytes), false, line.baud);
    }

    // sentAtBaud 0: noise, the same at any speed.
    void Schedule(double atMs, ByteArray bytes, bool lose = false, std::int32_t sentAtBaud = 0) {
        auto& timer = timers_.emplace_back(std::make_unique<timing::Timer>(clock_));
        timer->setSingleShot(true);
        QObject::connect(timer.get(), &timing::Timer::timeout,
                         [this, lose, sentAtBaud, bytes = std::move(bytes)]() mutable {
                             if (open_ && sentAtBaud != 0 && open_->Baud() != sentAtBaud)
                                 for (std::uint8_t& b : bytes)
                                     b = static_cast<std::uint8_t>(~b);
                             Arrive(bytes, lose);
                         });
        timer->start(static_cast<int>(std::ceil(std::max(0.0, atMs - clock_.NowMs()))));
    }

    void Arrive(const ByteArray& bytes, bool lose) {
        if (lose) {
            lost_ = true;
        } else if (lost_) {
            return;
        } else if (!open_) {
            unheard_ += bytes.size();
            return;
        } else {
            heard_ += bytes.size();
            open_->buffer_.insert(open_->buffer_.end(), bytes.begin(), bytes.end());
        }
        if (open_)
            open_->Tell();
    }

    timing::FakeClock& clock_;
    Script script_;
    End* open_ = nullptr;
    bool lost_ = false;
    std::optional<double> due_;
    std::vector<Written> written_;
    std::list<std::unique_ptr<timing::Timer>> timers_;
    std::size_t heard_ = 0;
    std::size_t unheard_ = 0;
};
