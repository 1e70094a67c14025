// SPDX-License-Identifier: GPL-3.0-or-later
#include "trend/series.h"
#include "trend/tr.h"

#include "trend/csv.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace trend {

namespace {

// State's four values, 0 to 3, just fill two bits, so the three channels take six bits of one
// byte. A fifth state would spill into the next channel's bits unless this width and kStateMask
// grow with it.
constexpr int kStateBits = 2;
constexpr std::uint8_t kStateMask = 0x3;
// Offsets are rebased before they near the end of 32 bits: after 12 days.
constexpr std::int64_t kRebaseMs = std::int64_t{1} << 30;

// A gap has no value: its slot holds the gap's reason instead, a whole
// number a float keeps exactly.
constexpr int kExceptionShift = 8;

// The cause sits in the low byte and the exception code above it: exception 2 packs as 2 | 2 << 8
// = 514. The largest result, under 65536, is far below 2^24, up to which a float holds every whole
// number.
float PackGap(const Gap& gap) {
    return static_cast<float>(static_cast<int>(gap.cause) | gap.exception << kExceptionShift);
}

// Only for a slot whose state is NoReply; in any other state the float is a temperature or a zero.
// 514 gives back cause 514 & 0xFF = 2 and code 514 >> 8 = 2.
Gap UnpackGap(float packed) {
    const auto bits = static_cast<int>(packed);
    return {static_cast<Cause>(bits & 0xFF), static_cast<std::uint8_t>(bits >> kExceptionShift)};
}

// Channel 0 takes the lowest bits. Value, NoReply, NotRead (0, 2, 3) pack as 0 | 2 << 2 | 3 << 4 =
// 56, and StateOf for channel 1 reads 56 >> 2 & 3 = 2 again.
std::uint8_t Pack(const std::array<State, kChannels>& states) {
    std::uint8_t packed = 0;
    for (int c = 0; c < kChannels; ++c)
        packed |=
            static_cast<std::uint8_t>(static_cast<std::uint8_t>(states[c]) << (kStateBits * c));
    return packed;
}

} // namespace

std::size_t Trace::Points() const {
    std::size_t n = 0;
    for (const Segment& segment : segments)
        n += segment.size();
    return n;
}

State Series::StateOf(const Packed& packed, int channel) {
    return static_cast<State>((packed.states >> (kStateBits * channel)) & kStateMask);
}

// The state must be read first, as it decides whether the float is a reason or a value. A gap's
// value stays 0 here, so a packed reason never shows up as a temperature.
Reading Series::Unpack(const Packed& packed) const {
    Reading reading;
    reading.timeMs = TimeOf(packed);
    for (int c = 0; c < kChannels; ++c) {
        reading.state[c] = StateOf(packed, c);
        if (reading.state[c] == State::NoReply)
            reading.why[c] = UnpackGap(packed.value[c]);
        else
            reading.value[c] = packed.value[c];
    }
    return reading;
}

void Series::Add(const Reading& reading) {
    // Readings come in time order; one from before the newest (a clock set
    // back) is placed as at the newest, so the series stays ordered.
    const std::int64_t time = data_.empty() ? reading.timeMs : std::max(reading.timeMs, LastMs());
    // After a long pause this can drop everything, which is why emptiness is tested again below. A
    // reading exactly kKeepMs old is kept.
    while (!data_.empty() && TimeOf(data_.front()) < time - kKeepMs)
        data_.pop_front();
    if (data_.empty()) {
        base_ = time;
    } else if (time - base_ >= kRebaseMs) {
        // What is kept spans a day at most: offsets from its first reading fit.
        const std::int64_t newBase = TimeOf(data_.front());
        // Each offset is worked out from the old base, so base_ may change only after the loop;
        // the absolute times stay as they were.
        for (Packed& packed : data_)
            packed.offsetMs = static_cast<std::int32_t>(base_ + packed.offsetMs - newBase);
        base_ = newBase;
    }
    Packed packed{};
    packed.offsetMs = static_cast<std::int32_t>(time - base_);
    for (int c = 0; c < kChannels; ++c) {
        switch (reading.state[c]) {
        case State::Value:
            packed.value[c] = reading.value[c];
            break;
        case State::NoReply:
            packed.value[c] = PackGap(reading.why[c]);
            break;
        default:
            packed.value[c] = 0.0f;
            break;
        }
        // A channel's bit, once set, stays until Clear, even when the readings that set it have
        // been dropped. A channel that has only ever been a gap counts as present too.
        if (reading.state[c] != State::NotRead)
            channels_ |= 1u << c;
    }
    packed.states = Pack(reading.state);
    data_.push_back(packed);
}

// A base of 0 is harmless: with no data left, the next Add takes its base from its own reading.
void Series::Clear() {
    data_.clear();
    data_.shrink_to_fit();
    channels_ = 0;
    base_ = 0;
}

// The index counts from the oldest reading kept, so it shifts when Add drops old ones. An index
// past the end throws std::out_of_range.
Reading Series::At(std::size_t index) const {
    return Unpack(data_.at(index));
}

std::int64_t Series::FirstMs() const {
    return data_.empty() ? 0 : TimeOf(data_.front());
}

std::int64_t Series::LastMs() const {
    return data_.empty() ? 0 : TimeOf(data_.back());
}

bool Series::HasChannel(Channel channel) const {
    return (channels_ >> channel) & 1u;
}

// Both times are inclusive, while the indexes returned are half open: for readings at 10, 20, 20
// and 30, Range(20, 20) gives {1, 3}. The binary searches rely on Add keeping the times in order.
// The second starts at first, so a reversed span comes out empty rather than negative.
std::pair<std::size_t, std::size_t> Series::Range(std::int64_t fromMs, std::int64_t toMs) const {
    const auto first = std::lower_bound(
        data_.begin(), data_.end(), fromMs,
        [this](const Packed& packed, std::int64_t ms) { return TimeOf(packed) < ms; });
    const auto last =
        std::upper_bound(first, data_.end(), toMs, [this](std::int64_t ms, const Packed& packed) {
            return ms < TimeOf(packed);
        });
    return {static_cast<std::size_t>(first - data_.begin()),
            static_cast<std::size_t>(last - data_.begin())};
}

SpanStats Series::Statistics(std::int64_t fromMs, std::int64_t toMs) const {
    SpanStats stats;
    // Sums of each channel's values less its first one, not Welford's running
    // mean: no division a reading, which a day of readings redrawn every
    // second would feel. The shift keeps the sums near the spread of the
    // values, so the variance keeps every digit a float reading has.
    struct Sums {
        double shift = 0;
        double sum = 0;
        double squares = 0;
        double min = 0;
        double max = 0;
        std::int64_t count = 0;
    };
    std::array<Sums, kChannels> sums{};
    const auto [first, last] = Range(fromMs, toMs);
    // Iterators, not indexes: a deque's index costs a division a reading.
    const auto end = data_.begin() + static_cast<std::ptrdiff_t>(last);
    for (auto it = data_.begin() + static_cast<std::ptrdiff_t>(first); it != end; ++it) {
        const Packed& packed = *it;
        // Channel gaps count per channel, but the reading counts once: CH1 and CH2 both missed
        // make two channel gaps and one gap reading.
        bool gap = false;
        for (int c = 0; c < kChannels; ++c) {
            switch (StateOf(packed, c)) {
            case State::Value: {
                Sums& s = sums[c];
                const double value = packed.value[c];
                // The first value becomes the shift, and min and max start from it, not from 0,
                // which could lie outside the data.
                if (s.count == 0) {
                    s.shift = s.min = s.max = value;
                } else {
                    s.min = std::min(s.min, value);
                    s.max = std::max(s.max, value);
                }
                const double d = value - s.shift;
                s.sum += d;
                s.squares += d * d;
                ++s.count;
                break;
            }
            case State::SensorError:
            case State::NoReply:
                stats.channels[c].AddGap();
                gap = true;
                break;
            case State::NotRead:
                break;
            }
        }
        ++stats.readings;
        stats.gaps += gap ? 1 : 0;
    }
    for (int c = 0; c < kChannels; ++c) {
        const Sums& s = sums[c];
        if (s.count == 0)
            continue;
        ChannelStats& channel = stats.channels[c];
        const auto n = static_cast<double>(s.count);
        channel.count = s.count;
        channel.min = s.min;
        channel.max = s.max;
        channel.mean = s.shift + s.sum / n;
        // For 25.0, 25.5 and 26.0 the shift is 25, the sum 1.5 and the squares 1.25: the mean is
        // 25 + 1.5 / 3 = 25.5 and m2 is 1.25 - 2.25 / 3 = 0.5. Rounding can take nearly equal
        // values just below zero, hence the max.
        channel.m2 = std::max(0.0, s.squares - s.sum * s.sum / n);
    }
    // Current means the newest reading within the span asked for, which need not be the newest of
    // the series.
    if (last > first) {
        const Packed& newest = data_[last - 1];
        const Reading reading = Unpack(newest);
        stats.currentState = reading.state;
        stats.current = reading.value;
        stats.currentWhy = reading.why;
    }
    return stats;
}

// Each bucket keeps its lowest and highest value, so a short spike survives however many readings
// share a column. One iterator runs on through all buckets, so each reading is visited once.
Trace Series::Decimate(Channel channel, std::int64_t fromMs, std::int64_t toMs, int pixels) const {
    Trace trace;
    const auto [first, last] = Range(fromMs, toMs);
    // Fewer than two pixels would make no bucket and a division by zero below.
    if (first == last || pixels < 2 || toMs <= fromMs)
        return trace;
    // Two points a bucket, a bucket every two columns.
    const int buckets = pixels / 2;
    const double width = static_cast<double>(toMs - fromMs) / buckets;
    Segment* open = nullptr;
    auto it = data_.begin() + static_cast<std::ptrdiff_t>(first);
    const auto stop = data_.begin() + static_cast<std::ptrdiff_t>(last);
    for (int b = 0; b < buckets && it != stop; ++b) {
        // A bucket's end is exclusive, but Range includes toMs. From 0 to 1000 with 4 pixels the
        // buckets end at 500 and 1000, so a reading at 1000 is taken only because the last bucket
        // has no end.
        const bool lastBucket = b == buckets - 1;
        const auto end = static_cast<std::int64_t>(std::floor(fromMs + width * (b + 1)));
        bool any = false;
        bool gap = false;
        QPointF low, high;
        for (; it != stop && (lastBucket || TimeOf(*it) < end); ++it) {
            const Packed& packed = *it;
            const State state = StateOf(packed, channel);
            if (state != State::Value) {
                gap = gap || state != State::NotRead;
                continue;
            }
            const QPointF point(static_cast<double>(TimeOf(packed)), packed.value[channel]);
            if (!any || point.y() < low.y())
                low = point;
            if (!any || point.y() > high.y())
                high = point;
            any = true;
        }
        // A gap sharing its bucket with values does not break the line; Gaps still reports it.
        if (!any) {
            // A bucket of gaps only breaks the line; one without readings
            // (readings further apart than a bucket) does not.
            if (gap)
                open = nullptr;
            continue;
        }
        if (!open) {
            trace.segments.emplace_back();
            open = &trace.segments.back();
        }
        // The two points go in by time, so the line never runs backwards. A flat bucket yields a
        // single point.
        const bool lowFirst = low.x() <= high.x();
        open->push_back(lowFirst ? low : high);
        if (high != low)
            open->push_back(lowFirst ? high : low);
    }
    return trace;
}

// A lone gap is a span of zero length. With a column of 1000 ms, gaps at 5000 and 6000 merge even
// with a good reading between them; gaps with none between merge however far apart they are.
std::vector<GapSpan> Series::Gaps(std::int64_t fromMs, std::int64_t toMs, int pixels) const {
    std::vector<GapSpan> gaps;
    const auto [first, last] = Range(fromMs, toMs);
    const double column = pixels > 0 ? static_cast<double>(toMs - fromMs) / pixels : 0;
    bool previousGap = false;
    const auto end = data_.begin() + static_cast<std::ptrdiff_t>(last);
    for (auto it = data_.begin() + static_cast<std::ptrdiff_t>(first); it != end; ++it) {
        const Packed& packed = *it;
        bool gap = false;
        for (int c = 0; c < kChannels; ++c) {
            const State s = StateOf(packed, c);
            gap = gap || s == State::NoReply || s == State::SensorError;
        }
        if (gap) {
            const std::int64_t time = TimeOf(packed);
            // Gaps in a row, or within a column of the last, are one span.
            if (!gaps.empty() &&
                (previousGap || static_cast<double>(time - gaps.back().toMs) <= column))
                gaps.back().toMs = time;
            else
                gaps.push_back({time, time});
        }
        previousGap = gap;
    }
    return gaps;
}

// Stops at the first failed write and returns false; what was written before stays on the device.
bool Series::WriteCsv(QIODevice& device, std::int64_t fromMs, std::int64_t toMs,
                      const std::vector<QStringList>& about) const {
    const auto line = [](const QStringList& fields) {
        QString row = CsvRow(fields);
        row.chop(1);
        return (row + QStringLiteral("\r\n")).toUtf8();
    };
    // A write cut short (a full disk) is a failure, not a shorter file.
    const auto put = [&device](const QByteArray& bytes) {
        // An error returns -1, which differs from the size as well, so one comparison covers both.
        return device.write(bytes) == bytes.size();
    };
    if (!put(QByteArrayLiteral("\xEF\xBB\xBF")))
        return false;
    for (const QStringList& row : about) {
        if (!put(line(row)))
            return false;
    }
    // An empty row parts the about rows from the table; without them the column heads come first.
    if (!about.empty() && !put(line({})))
        return false;
    QStringList head{Text::tr("时间")};
    for (int c = 0; c < kChannels; ++c) {
        if (HasChannel(static_cast<Channel>(c)))
            head << ChannelName(static_cast<Channel>(c));
    }
    head << Text::tr("缺口");
    if (!put(line(head)))
        return false;
    const auto [first, last] = Range(fromMs, toMs);
    for (std::size_t i = first; i < last; ++i) {
        const Reading reading = Unpack(data_[i]);
        QStringList row{IsoTime(reading.timeMs)};
        // The same HasChannel test as for the heads, so that each value stays under its own
        // column.
        for (int c = 0; c < kChannels; ++c) {
            if (HasChannel(static_cast<Channel>(c)))
                row << ValueText(reading, static_cast<Channel>(c));
        }
        row << GapKey(reading);
        if (!put(line(row)))
            return false;
    }
    return true;
}

// Counts the packed readings alone, not the container's own overhead.
std::size_t Series::MemoryBytes() const {
    return data_.size() * sizeof(Packed);
}

} // namespace trend
