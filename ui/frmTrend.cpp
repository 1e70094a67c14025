// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/frmTrend.h"

#include "protocol/encoding.h"
#include "protocol/parameters.h"
#include "protocol/settings.h"
#include "ui/fit.h"
#include "ui/fonts.h"
#include "ui_frmTrend.h"

#include <QBuffer>
#include <QChart>
#include <QChartView>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGraphicsLayout>
#include <QHeaderView>
#include <QImageWriter>
#include <QLegendMarker>
#include <QLineSeries>
#include <QPainter>
#include <QSaveFile>
#include <QSignalBlocker>
#include <QStandardPaths>
#include <QValueAxis>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr std::int64_t kMinuteMs = 60 * 1000;
constexpr std::int64_t kHourMs = 60 * kMinuteMs;
// The span shown when the window opens: ten minutes of 1 s readings.
constexpr int kDefaultSpanEntry = 1;
// A flat line still gets this much room above and below it, in °C.
constexpr double kFlatMarginC = 0.5;
constexpr double kMarginShare = 0.05;
// A gap's notch rises this share of the axis above its floor.
constexpr double kNotchShare = 0.04;
// The chart holds no more points than its plot has pixel columns: an equal
// share for each channel's trace and for the gaps' notches.
constexpr int kPointShares = trend::kChannels + 1;
// A notch takes four points: up, across, down.
constexpr int kPointsPerNotch = 4;
// Drawing is put off this long, so that the readings of a burst draw once.
constexpr int kRedrawDelayMs = 20;
// The margin around the caption above an exported chart.
constexpr int kCaptionMarginPx = 6;
// Where the folder exported to last is kept.
const QString kExportDirKey = QStringLiteral("Trend/ExportFolder");

// The statistics table's columns, as the form lays them out.
enum StatsColumn { ColCurrent, ColMinimum, ColMaximum, ColMean, ColStdDev, ColGaps, kColumns };

const QColor kChannelColour[trend::kChannels] = {QColor(0x1f, 0x5f, 0xbf), QColor(0xd0, 0x6a, 0x00),
                                                 QColor(0x40, 0x90, 0x40)};
const QColor kGapColour(0xd0, 0x20, 0x20);

QString Fixed(double value, int decimals) {
    return std::isnan(value) ? QString() : QString::number(value, 'f', decimals);
}

// A time span as the exports name it, to the second and with the date.
QString SpanText(std::int64_t fromMs, std::int64_t toMs) {
    const auto text = [](std::int64_t ms) {
        return QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    };
    return QStringLiteral("%1 – %2").arg(text(fromMs), text(toMs));
}

} // namespace

// Writes beside path and renames the file over it only once write has put it
// all there; otherwise the file at path stays as it was, and why says what
// failed. Unbuffered, so that a write the disk cuts short shows as one: a
// buffered file would take it for written at its commit.
bool frmTrend::WriteWhole(const QString& path, const std::function<bool(QIODevice&)>& write,
                          QString* why) {
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) && write(file) && file.commit())
        return true;
    *why = file.error() != QFileDevice::NoError ? file.errorString()
                                                : tr("只写入了一部分, 磁盘可能已满");
    return false;
}

frmTrend::frmTrend(links::Link& link, std::function<trend::Target()> target, QWidget* parent)
    : QWidget(parent, Qt::Window), ui(std::make_unique<Ui::frmTrend>()), link_(link),
      target_(std::move(target)), sampler_(
                                      link_.Queue(), target_,
                                      [this](requests::Request request, const trend::Budget&) {
                                          request.name = tr("温度曲线");
                                          // Behind those waiting, timed for the open line as the
                                          // link times every request.
                                          return link_.Submit(std::move(request));
                                      },
                                      RequestOwner) {
    ui->setupUi(this);
    fit::FitResizable(this);
    ApplyUiFontFamily(this);

    const std::pair<QString, std::int64_t> spans[] = {{tr("1 分钟"), kMinuteMs},
                                                      {tr("10 分钟"), 10 * kMinuteMs},
                                                      {tr("1 小时"), kHourMs},
                                                      {tr("6 小时"), 6 * kHourMs},
                                                      {tr("24 小时"), 24 * kHourMs}};
    for (const auto& [text, ms] : spans)
        ui->comboSpan->addItem(text, QVariant::fromValue<qlonglong>(ms));
    ui->comboSpan->setCurrentIndex(kDefaultSpanEntry);

    ui->tableStats->setRowCount(trend::kChannels);
    QStringList rows;
    for (int c = 0; c < trend::kChannels; ++c)
        rows << trend::ChannelName(static_cast<trend::Channel>(c));
    ui->tableStats->setVerticalHeaderLabels(rows);
    for (int r = 0; r < trend::kChannels; ++r) {
        for (int c = 0; c < kColumns; ++c) {
            auto* item = new QTableWidgetItem;
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            ui->tableStats->setItem(r, c, item);
        }
    }
    ui->tableStats->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    ui->tableStats->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);

    // The view comes with a chart of its own; one set in its place would leave
    // that one behind, owned by nobody.
    chart_ = ui->chartView->chart();
    chart_->setFont(font());
    chart_->legend()->setFont(font());
    chart_->legend()->setAlignment(Qt::AlignTop);
    axisX_ = new QDateTimeAxis;
    axisX_->setFormat(QStringLiteral("HH:mm:ss"));
    axisX_->setLabelsFont(font());
    axisY_ = new QValueAxis;
    axisY_->setTitleText(tr("温度 (°C)"));
    axisY_->setTitleFont(font());
    axisY_->setLabelsFont(font());
    axisY_->setRange(0, 1);
    chart_->addAxis(axisX_, Qt::AlignBottom);
    chart_->addAxis(axisY_, Qt::AlignLeft);
    gapMarks_ = new QLineSeries;
    gapMarks_->setName(tr("缺口"));
    QPen gapPen(kGapColour);
    gapPen.setWidthF(3);
    gapMarks_->setPen(gapPen);
    chart_->addSeries(gapMarks_);
    gapMarks_->attachAxis(axisX_);
    gapMarks_->attachAxis(axisY_);
    // Without antialiasing: a day of min/max strokes paints in a fraction of the time.
    ui->chartView->setRenderHint(QPainter::Antialiasing, false);

    connect(&sampler_, &trend::Sampler::reading, this, &frmTrend::Taken);
    connect(&sampler_, &trend::Sampler::skipped, this, &frmTrend::SetStatus);
    connect(&sampler_, &trend::Sampler::moduleChanged, this, &frmTrend::ModuleChanged);
    redraw_.setSingleShot(true);
    redraw_.setInterval(kRedrawDelayMs);
    connect(&redraw_, &QTimer::timeout, this, &frmTrend::Redraw);

    connect(ui->spinInterval, &QSpinBox::valueChanged, this, &frmTrend::IntervalChanged);
    connect(ui->comboSpan, &QComboBox::currentIndexChanged, this, &frmTrend::ScheduleRedraw);
    connect(ui->cmdPause, &QPushButton::clicked, this, &frmTrend::Pause);
    connect(ui->cmdClear, &QPushButton::clicked, this, &frmTrend::Clear);
    connect(ui->cmdExportCsv, &QPushButton::clicked, this, [this] {
        ChooseAndExport(QStringLiteral("csv"), tr("导出 CSV"), tr("CSV 文件 (*.csv)"),
                        &frmTrend::ExportCsv);
    });
    connect(ui->cmdExportPng, &QPushButton::clicked, this, [this] {
        ChooseAndExport(QStringLiteral("png"), tr("导出 PNG"), tr("PNG 图像 (*.png)"),
                        &frmTrend::ExportPng);
    });

    // The default interval, unless the line cannot carry it.
    const int shortest = ShortestIntervalMs();
    if (intervalMs_ < shortest) {
        intervalMs_ = shortest;
        SetStatus(tr("此线路速度下一次读取至少需要 %1 ms, 间隔已设为 %1 ms").arg(shortest));
    }
    {
        const QSignalBlocker quiet(ui->spinInterval);
        ui->spinInterval->setValue(intervalMs_);
    }
    sampler_.SetInterval(intervalMs_);
    // Once the window is made; paused by then, it waits for "继续".
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (!paused_)
                sampler_.Start();
        },
        Qt::QueuedConnection);
    Redraw();
}

frmTrend::~frmTrend() = default;

bool frmTrend::LogsFrames() const {
    return ui->chkLogFrames->isChecked();
}

int frmTrend::ShortestIntervalMs() const {
    const trend::Target target = target_();
    const int model = target.model < 0 ? protocol::ModelN : target.model;
    // Every request of a reading on the wire, and the silence and settle the
    // window's link waits after each reply before it takes it.
    const auto requests = static_cast<int>(trend::ReadingRequests(model, 1, target.fine).size());
    const int settleMs = link_.Mode() == links::Framing::Silence ? links::Link::ReplySettleMs() : 0;
    return trend::ShortestIntervalMs(target.line, model) + requests * settleMs;
}

void frmTrend::IntervalChanged() {
    const int asked = ui->spinInterval->value();
    const int shortest = ShortestIntervalMs();
    if (asked < shortest) {
        const trend::Target target = target_();
        SetStatus(tr("间隔 %1 ms 太短: %2 bit/s 时一次读取至少需要 %3 ms")
                      .arg(asked)
                      .arg(target.line.baud)
                      .arg(shortest));
        const QSignalBlocker quiet(ui->spinInterval);
        ui->spinInterval->setValue(intervalMs_);
        return;
    }
    intervalMs_ = asked;
    sampler_.SetInterval(intervalMs_);
    SetStatus(tr("间隔 %1 ms").arg(intervalMs_));
}

QString frmTrend::ModuleText(const trend::Target& module) {
    QString text = tr("%1, 站 %2, %3")
                       .arg(module.port)
                       .arg(module.station)
                       .arg(protocol::ModelName(module.model));
    if (!module.id.isEmpty())
        text += QStringLiteral(", ID ") + module.id;
    return text;
}

QString frmTrend::OtherModuleText(const trend::Target& bound, const trend::Target& now) {
    return tr("读数属于 %1, 现在选的是 %2: 先导出, 再按“清除”和“继续”读取新的模块")
        .arg(ModuleText(bound), ModuleText(now));
}

trend::Target frmTrend::Module() const {
    return sampler_.Bound() ? *sampler_.Bound() : target_();
}

void frmTrend::UpdateTitle() {
    const QString title =
        sampler_.Bound() ? tr("温度曲线 - %1").arg(ModuleText(*sampler_.Bound())) : tr("温度曲线");
    if (windowTitle() != title)
        setWindowTitle(title);
}

void frmTrend::ModuleChanged(const trend::Target& bound, const trend::Target& now) {
    paused_ = true;
    ui->cmdPause->setText(tr("继续"));
    SetStatus(tr("曲线已停止: %1").arg(OtherModuleText(bound, now)));
}

void frmTrend::Taken(const trend::Reading& reading) {
    UpdateTitle();
    Feed(reading);
    const QString when =
        QDateTime::fromMSecsSinceEpoch(reading.timeMs).toString(QStringLiteral("HH:mm:ss.zzz"));
    const QString gap = trend::GapText(reading);
    SetStatus(gap.isEmpty() ? tr("%1 已读取").arg(when) : tr("%1 缺口: %2").arg(when, gap));
}

void frmTrend::Feed(const trend::Reading& reading) {
    series_.Add(reading);
    ScheduleRedraw();
}

void frmTrend::ScheduleRedraw() {
    if (!redraw_.isActive())
        redraw_.start();
}

std::int64_t frmTrend::SpanMs() const {
    return ui->comboSpan->currentData().toLongLong();
}

std::pair<std::int64_t, std::int64_t> frmTrend::Shown() const {
    // The newest reading at the right edge; before any, now.
    const std::int64_t to =
        series_.Empty() ? QDateTime::currentMSecsSinceEpoch() : series_.LastMs();
    return {to - SpanMs(), to};
}

int frmTrend::PlotPixels() const {
    const int plot = static_cast<int>(chart_->plotArea().width());
    return std::max(2, plot > 0 ? plot : ui->chartView->width());
}

void frmTrend::Redraw() {
    redraw_.stop();
    const auto [from, to] = Shown();
    const int pixels = PlotPixels();
    const trend::SpanStats stats = series_.Statistics(from, to);
    UpdateTable(stats);

    double low = std::numeric_limits<double>::infinity();
    double high = -low;
    for (int c = 0; c < trend::kChannels; ++c) {
        const trend::ChannelStats& channel = stats.channels[c];
        if (channel.count == 0)
            continue;
        low = std::min(low, channel.min);
        high = std::max(high, channel.max);
    }
    // The axis follows the readings shown; with none it keeps what it had.
    // Each change of an axis lays out every series again: only what changed.
    if (low <= high) {
        const double margin = std::max((high - low) * kMarginShare, kFlatMarginC);
        if (axisY_->min() != low - margin || axisY_->max() != high + margin)
            axisY_->setRange(low - margin, high + margin);
    }
    const QString format =
        SpanMs() > 6 * kHourMs ? QStringLiteral("dd HH:mm") : QStringLiteral("HH:mm:ss");
    if (axisX_->format() != format)
        axisX_->setFormat(format);
    axisX_->setRange(QDateTime::fromMSecsSinceEpoch(from), QDateTime::fromMSecsSinceEpoch(to));

    const int share = std::max(2, pixels / kPointShares);
    bool relayout = false;
    for (int c = 0; c < trend::kChannels; ++c) {
        const auto channel = static_cast<trend::Channel>(c);
        // The lowest and the highest reading of each stretch: a spike still shows.
        const trend::Trace trace = series_.Decimate(channel, from, to, share);
        std::vector<QLineSeries*>& lines = lines_[c];
        // One series a segment; the pool only grows, series left over are emptied.
        while (lines.size() < std::max<std::size_t>(1, trace.segments.size())) {
            auto* line = new QLineSeries;
            QPen pen(kChannelColour[c]);
            pen.setCosmetic(true);
            line->setPen(pen);
            line->setName(trend::ChannelName(channel));
            chart_->addSeries(line);
            line->attachAxis(axisX_);
            line->attachAxis(axisY_);
            for (QLegendMarker* marker : chart_->legend()->markers(line))
                marker->setVisible(lines.empty());
            lines.push_back(line);
        }
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (i < trace.segments.size()) {
                const trend::Segment& segment = trace.segments[i];
                lines[i]->replace(QList<QPointF>(segment.begin(), segment.end()));
            } else if (lines[i]->count() > 0) {
                lines[i]->clear();
            }
        }
        // The legend names the channels the readings have (before any, CH1 and CH2).
        const bool named = series_.Empty() ? c != trend::ModuleTemp : series_.HasChannel(channel);
        for (QLegendMarker* marker : chart_->legend()->markers(lines.front())) {
            if (marker->isVisible() != named) {
                marker->setVisible(named);
                // The legend lays out again only when told.
                relayout = true;
            }
        }
    }
    if (relayout)
        chart_->legend()->layout()->invalidate();

    // Each gap a red notch on the axis' floor: seen at a glance, never taken
    // for a value. One line, so that a day of gaps is one item to paint; it
    // runs below the floor between notches, where the plot clips it away.
    QList<QPointF> marks;
    const double notch = (axisY_->max() - axisY_->min()) * kNotchShare;
    const double below = axisY_->min() - notch;
    const double top = axisY_->min() + notch;
    for (const trend::GapSpan& gap : series_.Gaps(from, to, share / kPointsPerNotch)) {
        const auto gapFrom = static_cast<double>(gap.fromMs);
        const auto gapTo = static_cast<double>(gap.toMs);
        marks << QPointF(gapFrom, below) << QPointF(gapFrom, top) << QPointF(gapTo, top)
              << QPointF(gapTo, below);
    }
    gapMarks_->replace(marks);
}

std::size_t frmTrend::ChartPoints() const {
    std::size_t points = 0;
    for (QAbstractSeries* series : chart_->series()) {
        if (const auto* xy = qobject_cast<QXYSeries*>(series))
            points += static_cast<std::size_t>(xy->count());
    }
    return points;
}

void frmTrend::UpdateTable(const trend::SpanStats& stats) {
    const int decimals = target_().fine ? 2 : 1;
    trend::Reading newest;
    newest.state = stats.currentState;
    newest.value = stats.current;
    for (int c = 0; c < trend::kChannels; ++c) {
        const auto channel = static_cast<trend::Channel>(c);
        const trend::ChannelStats& s = stats.channels[c];
        QString current = trend::ValueText(newest, channel);
        if (newest.state[c] == trend::State::NoReply)
            current = trend::GapText(stats.currentWhy[c]);
        const bool any = s.count > 0;
        const QString texts[kColumns] = {
            current,
            any ? protocol::NumberText(static_cast<float>(s.min)) : QString(),
            any ? protocol::NumberText(static_cast<float>(s.max)) : QString(),
            Fixed(s.mean, decimals + 1),
            Fixed(s.StdDev(), decimals + 1),
            stats.readings > 0 && newest.state[c] != trend::State::NotRead ? QString::number(s.gaps)
                                                                           : QString()};
        for (int col = 0; col < kColumns; ++col)
            ui->tableStats->item(c, col)->setText(texts[col]);
        ui->tableStats->setRowHidden(c, channel == trend::ModuleTemp && !series_.Empty() &&
                                            !series_.HasChannel(channel));
    }
    // Exactly the rows shown, no empty space below them.
    const int height = ui->tableStats->horizontalHeader()->sizeHint().height() +
                       ui->tableStats->verticalHeader()->length() +
                       2 * ui->tableStats->frameWidth();
    if (ui->tableStats->height() != height)
        ui->tableStats->setFixedHeight(height);
}

void frmTrend::Pause() {
    // Resumed on another module, the readings would join two modules' in one line.
    if (paused_ && sampler_.Bound() && trend::OtherModule(*sampler_.Bound(), target_())) {
        SetStatus(OtherModuleText(*sampler_.Bound(), target_()));
        return;
    }
    paused_ = !paused_;
    ui->cmdPause->setText(paused_ ? tr("继续") : tr("暂停"));
    SetStatus(paused_ ? tr("已暂停") : tr("继续读取"));
    if (paused_)
        sampler_.Pause();
    else
        sampler_.Start();
}

void frmTrend::Clear() {
    series_.Clear();
    sampler_.Unbind();
    UpdateTitle();
    Redraw();
    SetStatus(tr("已清除"));
}

bool frmTrend::ExportCsv(const QString& path) {
    const trend::Target module = Module();
    const std::int64_t from = series_.Empty() ? 0 : series_.FirstMs();
    const std::int64_t to = series_.Empty() ? 0 : series_.LastMs();
    std::vector<QStringList> about{{tr("端口"), module.port},
                                   {tr("站"), QString::number(module.station)},
                                   {tr("型号"), protocol::ModelName(module.model)},
                                   {QStringLiteral("ID"), module.id}};
    if (!series_.Empty())
        about.push_back({tr("时间范围"), trend::IsoTime(from), trend::IsoTime(to)});
    QString why;
    const bool written = WriteWhole(
        path, [&](QIODevice& file) { return series_.WriteCsv(file, from, to, about); }, &why);
    return Exported(path, written, why, tr("已导出 %1 条读数到 %2").arg(series_.Size()).arg(path));
}

bool frmTrend::ExportPng(const QString& path) {
    // The picture of what the caption names, not of a redraw still due.
    Redraw();
    const trend::Target module = Module();
    auto [from, to] = Shown();
    if (!series_.Empty())
        from = std::max(from, series_.FirstMs());
    const QString caption = tr("%1; %2").arg(ModuleText(module), SpanText(from, to));

    // The caption above the chart: a picture that names what it shows, wherever it is copied.
    const QPixmap chart = ui->chartView->grab();
    const int captionHeight = fontMetrics().height() + 2 * kCaptionMarginPx;
    QImage image(chart.width(), chart.height() + captionHeight, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        painter.setFont(font());
        painter.setPen(Qt::black);
        painter.drawText(
            QRect(kCaptionMarginPx, 0, image.width() - 2 * kCaptionMarginPx, captionHeight),
            Qt::AlignLeft | Qt::AlignVCenter, caption);
        painter.drawPixmap(0, captionHeight, chart);
    }
    image.setText(QStringLiteral("Title"), caption);

    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter encoder(&buffer, "PNG");
    QString why = encoder.write(image) ? QString() : encoder.errorString();
    const bool written =
        why.isEmpty() &&
        WriteWhole(
            path, [&](QIODevice& file) { return file.write(bytes) == bytes.size(); }, &why);
    return Exported(path, written, why, tr("已保存 %1").arg(path));
}

bool frmTrend::Exported(const QString& path, bool written, const QString& why,
                        const QString& done) {
    if (!written) {
        SetStatus(tr("无法写入 %1: %2").arg(path, why));
        return false;
    }
    QSettings settings = UserSettings();
    settings.setValue(kExportDirKey, QFileInfo(path).absolutePath());
    SetStatus(done);
    return true;
}

QString frmTrend::ExportProposal(const QString& suffix) const {
    QString folder = UserSettings().value(kExportDirKey).toString();
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty())
        folder = QDir::homePath();
    // Stamped with the time, so exports never overwrite each other.
    const QString name =
        QStringLiteral("trend-%1.%2")
            .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")), suffix);
    return QDir(folder).filePath(name);
}

void frmTrend::ChooseAndExport(const QString& suffix, const QString& title, const QString& filter,
                               bool (frmTrend::*exportTo)(const QString&)) {
    const QString path = QFileDialog::getSaveFileName(this, title, ExportProposal(suffix), filter);
    if (!path.isEmpty())
        (this->*exportTo)(path);
}

void frmTrend::SetStatus(const QString& text) {
    ui->labelStatus->setText(text);
}

void frmTrend::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    ScheduleRedraw();
}

void frmTrend::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    ScheduleRedraw();
}
