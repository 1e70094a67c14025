// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// "温度曲线": CH1, CH2 and the module temperature of the module the main
// window talks to, read at an interval through the link of its line, drawn over a chosen span with
// each channel's statistics; gaps (no reply, a sensor error) are marked, never drawn as a value.

#include "link/link.h"
#include "trend/reading.h"
#include "trend/sampler.h"
#include "trend/series.h"
#include "ui/owners.h"

#include <QTimer>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QChart;
class QIODevice;
class QDateTimeAxis;
class QLineSeries;
class QValueAxis;

namespace Ui {
class frmTrend;
}

class frmTrend : public QWidget {
    Q_OBJECT

public:
    // Marks the trend's requests in the shared queue.
    static constexpr int RequestOwner = owners::Trend;
    static constexpr int DefaultIntervalMs = 1000;

    // A window of its own over parent, reading through link (which outlives
    // it, and which others share) the module and line target names, asked for
    // before every reading.
    frmTrend(links::Link& link, std::function<trend::Target()> target, QWidget* parent);
    ~frmTrend() override;

    // Whether the trend's frames go to the main window's monitor ("记录曲线报文").
    bool LogsFrames() const;
    // The readings taken, to observe.
    const trend::Series& Readings() const { return series_; }
    // A reading asked for and not yet whole: pausing lets it finish.
    bool ReadingUnderway() const { return sampler_.Underway(); }
    // Takes a reading as if read from the module; drawn at the next redraw.
    void Feed(const trend::Reading& reading);
    // Draws the span shown now, and updates the statistics.
    void Redraw();
    // The time span shown, as [from, to] in ms since the epoch.
    std::pair<std::int64_t, std::int64_t> Shown() const;
    // The points the chart holds, over all its series.
    std::size_t ChartPoints() const;
    // Every reading recorded as CSV, under rows naming the module and the time
    // span; false, and why on the status line, when the file cannot be written.
    // Written beside path and renamed over it once whole: a disk that fills up
    // leaves an older export as it was.
    bool ExportCsv(const QString& path);
    // The chart as a PNG image, captioned with the module and the span shown,
    // written as the CSV is.
    bool ExportPng(const QString& path);
    // Where the export dialog starts: the folder exported to last, else the
    // documents folder, and a name stamped with the time.
    QString ExportProposal(const QString& suffix) const;
    // The module the readings are of, as the title and the exports name it:
    // "COM1, 站 1, QTM830N, ID 14972".
    static QString ModuleText(const trend::Target& module);
    // The shortest interval the open line can carry for the model chosen.
    int ShortestIntervalMs() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void Taken(const trend::Reading& reading);
    void ModuleChanged(const trend::Target& bound, const trend::Target& now);
    void UpdateTitle();
    static QString OtherModuleText(const trend::Target& bound, const trend::Target& now);
    // The module bound, or before the first reading the one the target names.
    trend::Target Module() const;
    void IntervalChanged();
    void Pause();
    void Clear();
    void ChooseAndExport(const QString& suffix, const QString& title, const QString& filter,
                         bool (frmTrend::*exportTo)(const QString&));
    static bool WriteWhole(const QString& path, const std::function<bool(QIODevice&)>& write,
                           QString* why);
    // Says how an export went; one written is where the next starts.
    bool Exported(const QString& path, bool written, const QString& why, const QString& done);
    void ScheduleRedraw();
    void SetStatus(const QString& text);
    void UpdateTable(const trend::SpanStats& stats);
    int PlotPixels() const;
    std::int64_t SpanMs() const;

    std::unique_ptr<Ui::frmTrend> ui;
    links::Link& link_;
    std::function<trend::Target()> target_;
    trend::Series series_;
    trend::Sampler sampler_;
    QTimer redraw_;
    bool paused_ = false;
    int intervalMs_ = DefaultIntervalMs;

    QChart* chart_ = nullptr;
    QDateTimeAxis* axisX_ = nullptr;
    QValueAxis* axisY_ = nullptr;
    // A channel's line is one series a segment: a gap breaks it.
    std::array<std::vector<QLineSeries*>, trend::kChannels> lines_;
    QLineSeries* gapMarks_ = nullptr; // the gaps' notches on the floor
};
