// SPDX-License-Identifier: GPL-3.0-or-later
// The trend engine fed a day of readings at 1 s directly (not in real time):
// the memory it holds above the start, and the time to work out what a
// redraw of a 1920-pixel chart needs (statistics over the span and the three
// decimated traces with their gaps) for spans from a minute to the day.
#include "bench/benchutil.h"
#include "trend/series.h"

#include <QCoreApplication>

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    constexpr int kDay = 24 * 3600;
    constexpr int kPixels = 1920;
    constexpr std::int64_t kStart = 1'700'000'000'000;
    const std::int64_t before = bench::ResidentBytes();
    trend::Series series;
    for (int t = 0; t < kDay; ++t) {
        trend::Reading r;
        r.timeMs = kStart + t * 1000LL;
        for (int c = 0; c < trend::kChannels; ++c) {
            r.state[c] = t % 97 == 0 ? trend::State::NoReply : trend::State::Value;
            r.value[c] = 25.0f + static_cast<float>((t * (c + 3)) % 200) / 100.0f;
        }
        series.Add(r);
    }
    const std::int64_t after = bench::ResidentBytes();
    bench::Row(QStringLiteral("trend engine, 24 h at 1 s: memory above the start"),
               QStringLiteral("%1 MiB resident (%2 MiB of readings)")
                   .arg(bench::MiB(after - before), 0, 'f', 1)
                   .arg(bench::MiB(static_cast<std::int64_t>(series.MemoryBytes())), 0, 'f', 1),
               QStringLiteral("< 50 MiB"), bench::MiB(after - before) < 50);

    for (const std::int64_t spanS : {60LL, 3600LL, 86400LL}) {
        std::vector<double> ms;
        std::size_t points = 0;
        const std::int64_t to = series.LastMs();
        const std::int64_t from = to - spanS * 1000;
        for (int i = 0; i < 20; ++i) {
            const std::int64_t t0 = bench::NowNs();
            const trend::SpanStats stats = series.Statistics(from, to);
            points = 0;
            for (int c = 0; c < trend::kChannels; ++c)
                points +=
                    series.Decimate(static_cast<trend::Channel>(c), from, to, kPixels).Points();
            const auto gaps = series.Gaps(from, to, kPixels);
            ms.push_back(bench::Ms(bench::NowNs() - t0));
            Q_UNUSED(stats);
            Q_UNUSED(gaps);
        }
        const double median = bench::Median(ms);
        bench::Row(
            QStringLiteral("trend engine, 24 h held: statistics and traces of %1 s shown "
                           "on %2 px")
                .arg(spanS)
                .arg(kPixels),
            QStringLiteral("%1 ms median, %2 points drawn").arg(median, 0, 'f', 2).arg(points),
            QStringLiteral("< 16 ms (the chart's own paint not included)"), median < 16);
    }
    return 0;
}
