// SPDX-License-Identifier: GPL-3.0-or-later
#include "trend/stats.h"

#include <algorithm>
#include <cmath>

namespace trend {

// Folds values into running statistics without storing them; the first one replaces the NaN
// starting values, which std::min and std::max would otherwise keep.
void ChannelStats::Add(double value) {
    if (count == 0) {
        min = max = mean = value;
        m2 = 0;
        count = 1;
        return;
    }
    ++count;
    min = std::min(min, value);
    max = std::max(max, value);
    const double delta = value - mean;
    mean += delta / static_cast<double>(count);
    m2 += delta * (value - mean);
}

double ChannelStats::StdDev() const {
    if (count == 0)
        return std::numeric_limits<double>::quiet_NaN();
    // Divides by count, so a single value gives 0.
    return std::sqrt(std::max(0.0, m2 / static_cast<double>(count)));
}

} // namespace trend
