// SPDX-License-Identifier: GPL-3.0-or-later
// The trend window ("温度曲线") fed a day of readings at 1 s directly, not in
// real time: the process's resident memory above the window's start, the
// points its chart holds against the pixels it has, and a whole redraw (the
// engine's statistics and traces, the chart's series, the paint of the view)
// for spans from a minute to the day; then the CPU it takes plotting a
// reading a second.
#include "bench/benchutil.h"
#include "ui/frmMain.h"
#include "ui/frmTrend.h"

#include <QApplication>
#include <QChartView>
#include <QComboBox>
#include <QDateTime>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

namespace {

constexpr int kDay = 24 * 3600;
constexpr int kLiveSeconds = 30;

trend::Reading Sample(std::int64_t timeMs, int t) {
    trend::Reading r;
    r.timeMs = timeMs;
    for (int c = 0; c < trend::kChannels; ++c) {
        // A missed reading now and then, a sensor error on CH2 for a while.
        r.state[c] = t % 97 == 0 ? trend::State::NoReply : trend::State::Value;
        r.value[c] = 25.0f + static_cast<float>((t * (c + 3)) % 200) / 100.0f;
    }
    if (t % 5000 < 30)
        r.state[trend::Ch2] = trend::State::SensorError;
    return r;
}

// The view painted now, its scene's pending changes taken first.
void Paint(frmTrend* trend) {
    auto* view = trend->findChild<QChartView*>(QStringLiteral("chartView"));
    QCoreApplication::processEvents();
    view->viewport()->repaint();
}

} // namespace

int main(int argc, char* argv[]) {
    // One port that always opens, so that no "no port" box comes up; it stays closed.
    qputenv("QTM830_PORTS", "/dev/ptmx");
    QApplication app(argc, argv);
    frmMain window;
    window.findChild<QComboBox*>(QStringLiteral("MODEL_X"))->setCurrentIndex(0);
    window.findChild<QLineEdit*>(QStringLiteral("Slaveaddr"))->setText(QStringLiteral("1"));
    window.show();
    bench::Wait(200);

    window.findChild<QAction*>(QStringLiteral("actionTrend"))->trigger();
    auto* trend = window.findChild<frmTrend*>();
    // Paused, so that its own reads (of a closed port: gaps) do not mix in.
    trend->findChild<QPushButton*>(QStringLiteral("cmdPause"))->click();
    trend->resize(1366, 768);
    bench::Wait(300);
    const std::int64_t start = bench::ResidentBytes();

    const std::int64_t first = QDateTime::currentMSecsSinceEpoch() - kDay * 1000LL;
    for (int t = 0; t < kDay; ++t)
        trend->Feed(Sample(first + t * 1000LL, t));
    auto* span = trend->findChild<QComboBox*>(QStringLiteral("comboSpan"));
    span->setCurrentIndex(span->count() - 1);
    trend->Redraw();
    Paint(trend);
    bench::Wait(300);
    const std::int64_t fed = bench::ResidentBytes();
    bench::Row(
        QStringLiteral("trend window, 24 h at 1 s fed and drawn: memory above its start"),
        QStringLiteral("%1 MiB resident (%2 MiB of readings)")
            .arg(bench::MiB(fed - start), 0, 'f', 1)
            .arg(bench::MiB(static_cast<std::int64_t>(trend->Readings().MemoryBytes())), 0, 'f', 1),
        QStringLiteral("< 50 MiB"), bench::MiB(fed - start) < 50);

    std::int64_t next = first + kDay * 1000LL;
    int t = kDay;
    for (int entry = 0; entry < span->count(); ++entry) {
        span->setCurrentIndex(entry);
        trend->Redraw();
        Paint(trend);
        std::vector<double> ms, redrawMs, cpuMs;
        for (int i = 0; i < 20; ++i) {
            // As when live: a reading comes, the window redraws and paints.
            trend->Feed(Sample(next, t++));
            next += 1000;
            const std::int64_t cpu0 = bench::ThreadCpuNs();
            const std::int64_t t0 = bench::NowNs();
            trend->Redraw();
            const std::int64_t t1 = bench::NowNs();
            Paint(trend);
            ms.push_back(bench::Ms(bench::NowNs() - t0));
            cpuMs.push_back(bench::Ms(bench::ThreadCpuNs() - cpu0));
            redrawMs.push_back(bench::Ms(t1 - t0));
        }
        bench::Info(QStringLiteral("trend window, %1 shown: of it, the series set (no paint)")
                        .arg(span->currentText()),
                    QStringLiteral("%1 ms median").arg(bench::Median(redrawMs), 0, 'f', 2));
        const int pixels =
            static_cast<int>(trend->findChild<QChartView*>(QStringLiteral("chartView"))
                                 ->chart()
                                 ->plotArea()
                                 .width());
        // The window's own work is its thread's CPU time: on a machine busy
        // with other processes the wall time also holds their turns.
        const double median = bench::Median(cpuMs);
        bench::Row(QStringLiteral("trend window, 24 h held, %1 shown: redraw and paint")
                       .arg(span->currentText()),
                   QStringLiteral("%1 ms median CPU (%2 ms worst; wall %3 ms median); %4 points "
                                  "on %5 px")
                       .arg(median, 0, 'f', 2)
                       .arg(*std::max_element(cpuMs.begin(), cpuMs.end()), 0, 'f', 2)
                       .arg(bench::Median(ms), 0, 'f', 2)
                       .arg(trend->ChartPoints())
                       .arg(pixels),
                   QStringLiteral("< 16 ms"), median < 16);
        // Three traces and the gaps' notches together.
        bench::Row(QStringLiteral("trend window, %1 shown: points the chart holds")
                       .arg(span->currentText()),
                   QStringLiteral("%1 for %2 px").arg(trend->ChartPoints()).arg(pixels),
                   QStringLiteral("<= the plot's width in pixels"),
                   trend->ChartPoints() <= static_cast<std::size_t>(pixels));
    }

    // Live: a reading a second, the hour shown, the CPU the process takes.
    span->setCurrentIndex(2);
    QTimer live;
    live.setTimerType(Qt::PreciseTimer);
    QObject::connect(&live, &QTimer::timeout, [&] {
        trend->Feed(Sample(next, t++));
        next += 1000;
    });
    live.start(1000);
    const std::int64_t cpu0 = bench::ProcessCpuNs();
    const std::int64_t wall0 = bench::NowNs();
    bench::Wait(kLiveSeconds * 1000);
    const double share = 100.0 * static_cast<double>(bench::ProcessCpuNs() - cpu0) /
                         static_cast<double>(bench::NowNs() - wall0);
    bench::Row(QStringLiteral("trend window plotting 1 reading/s with 24 h held, 1 h shown: CPU"),
               QStringLiteral("%1 % over %2 s").arg(share, 0, 'f', 2).arg(kLiveSeconds),
               QStringLiteral("< 2 %"), share < 2);
    return 0;
}
