// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "trend/reading.h"
#include "trend/stats.h"

#include <QIODevice>
#include <QPointF>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <deque>
#include <utility>
#include <vector>

// The readings of a trend, kept compactly for a day, and what a chart and its
// table need from them: statistics over the time shown, a decimated trace
// per channel that never holds more points than the chart has pixels, the
// gaps to mark, and CSV.
namespace trend {

// Statistics of the readings within a span of time.
struct SpanStats {
    std::int64_t readings = 0;
    std::int64_t gaps = 0; // readings lacking a value they should have
    std::array<ChannelStats, kChannels> channels;
    // The newest reading's state and value of each channel.
    std::array<State, kChannels> currentState{State::NotRead, State::NotRead, State::NotRead};
    std::array<float, kChannels> current{};
    std::array<Gap, kChannels> currentWhy{};
};

// A channel's line: runs of points (x: ms since the epoch, y: °C) broken
// where the channel has no value for a whole pixel or more.
using Segment = std::vector<QPointF>;

struct Trace {
    std::vector<Segment> segments;
    std::size_t Points() const;
};

// A span of time in which readings were gaps, as ms since the epoch.
struct GapSpan {
    std::int64_t fromMs = 0;
    std::int64_t toMs = 0;
};

class Series {
public:
    // Readings older than this before the newest are let go.
    static constexpr std::int64_t kKeepMs = 24LL * 60 * 60 * 1000;

    void Add(const Reading& reading);
    void Clear();
    std::size_t Size() const { return data_.size(); }
    bool Empty() const { return data_.empty(); }
    Reading At(std::size_t index) const;
    std::int64_t FirstMs() const;
    std::int64_t LastMs() const;
    // The channels the readings carry (a model without a module temperature lacks it).
    bool HasChannel(Channel channel) const;

    // Indexes [first, last) of the readings within [fromMs, toMs].
    std::pair<std::size_t, std::size_t> Range(std::int64_t fromMs, std::int64_t toMs) const;

    SpanStats Statistics(std::int64_t fromMs, std::int64_t toMs) const;

    // The channel's readings in [fromMs, toMs] drawn on `pixels` columns: the
    // lowest and the highest value of every two columns, in time order, so a
    // spike of one reading still shows; at most `pixels` points in all.
    Trace Decimate(Channel channel, std::int64_t fromMs, std::int64_t toMs, int pixels) const;

    // The gaps in [fromMs, toMs], those closer than one of `pixels` columns
    // joined: at most one span a column.
    std::vector<GapSpan> Gaps(std::int64_t fromMs, std::int64_t toMs, int pixels) const;

    // The readings in [fromMs, toMs] as CSV, UTF-8 with a byte order mark and
    // CR LF line ends, as spreadsheets on Windows read it: ISO 8601 time to
    // the millisecond, each channel as the window shows it, and the gap's
    // reason as a keyword (GapKey), the same in every language. The rows of
    // about come first, and an empty row after them: what the readings are of.
    bool WriteCsv(QIODevice& device, std::int64_t fromMs, std::int64_t toMs,
                  const std::vector<QStringList>& about = {}) const;

    // Bytes held by the readings.
    std::size_t MemoryBytes() const;

private:
    // 20 bytes a reading: a day at 1 s is under 2 MB.
    struct Packed {
        std::int32_t offsetMs;              // from base_
        std::array<float, kChannels> value; // a gap's: its reason
        std::uint8_t states;                // two bits a channel
    };
    static_assert(sizeof(Packed) <= 20);

    Reading Unpack(const Packed& packed) const;
    static State StateOf(const Packed& packed, int channel);
    std::int64_t TimeOf(const Packed& packed) const { return base_ + packed.offsetMs; }

    std::deque<Packed> data_;
    std::int64_t base_ = 0;
    unsigned channels_ = 0; // bit c: some reading had channel c
};

} // namespace trend
