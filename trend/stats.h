// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <limits>

namespace trend {

// Count, minimum, maximum, mean and standard deviation of a channel's values,
// taken one at a time (Welford's way: no sum of squares to lose precision in
// over a day of readings).
struct ChannelStats {
    std::int64_t count = 0;
    std::int64_t gaps = 0; // readings without a value: no reply or a sensor error
    double min = std::numeric_limits<double>::quiet_NaN();
    double max = std::numeric_limits<double>::quiet_NaN();
    double mean = std::numeric_limits<double>::quiet_NaN();
    double m2 = 0;

    void Add(double value);
    void AddGap() { ++gaps; }
    // The population standard deviation of the values; NaN without any.
    double StdDev() const;
};

} // namespace trend
