// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/frmTrim.h"
#include "ui_frmTrim.h"

#include <QHeaderView>

#include <cmath>

namespace {

// The table's rows, one for each figure of a set of readings.
enum Row { Reference, Mean, StdDev, Drift, Error, Offset, Written, kRows };
// Two columns a channel: as found, as left.
constexpr int kColumnsPerChannel = 2;
constexpr int kDecimals = 2;
// Two decimals would hide small spreads: a standard deviation of 0.004 reads "0.004 °C" here, but
// "0.00 °C" at kDecimals.
constexpr int kStatDecimals = 3;

QString Celsius(double value, int decimals = kDecimals) {
    return QString::number(value, 'f', decimals) + QStringLiteral(" °C");
}

} // namespace

frmTrim::frmTrim(links::Link& link, timing::Clock& clock, std::function<trend::Target()> target,
                 QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::frmTrim>()), target_(std::move(target)),
      trim_(std::make_unique<trim::Trim>(link, clock)) {
    ui->setupUi(this);
    ui->table->setRowCount(kRows);
    // Channel c owns columns 2c and 2c + 1; the header labels below and Show rely on the same
    // layout.
    ui->table->setColumnCount(trim::kChannels * kColumnsPerChannel);
    // These labels follow the order of enum Row, so a row added there needs its label at the same
    // place here.
    ui->table->setVerticalHeaderLabels({tr("参考温度"), tr("平均值"), tr("标准差"), tr("漂移"),
                                        tr("误差"), tr("偏移值"), tr("写入")});
    QStringList columns;
    for (int c = 0; c < trim::kChannels; ++c) {
        const QString channel = trend::ChannelName(static_cast<trend::Channel>(c));
        columns << tr("%1 校准前").arg(channel) << tr("%1 校准后").arg(channel);
    }
    ui->table->setHorizontalHeaderLabels(columns);
    ui->table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    connect(ui->btnStart, &QPushButton::clicked, this, &frmTrim::Start);
    connect(ui->btnCancel, &QPushButton::clicked, this, &frmTrim::Cancel);
    connect(ui->btnClose, &QPushButton::clicked, this, &frmTrim::reject);
    connect(trim_.get(), &trim::Trim::sampled, this,
            [this](trim::Phase phase, int index, int count, const trend::Reading& reading) {
                // The count runs on across both sets of readings, unlike index and count, which
                // come with the signal.
                ui->progress->setValue(++done_);
                QStringList values;
                // Result() is read while the trim still runs, so that channels left out of it are
                // not shown.
                for (int c = 0; c < trim::kChannels; ++c)
                    if (trim_->Result().channel[c].trimmed)
                        values << trend::ChannelName(static_cast<trend::Channel>(c)) +
                                      QLatin1Char(' ') +
                                      trend::ValueText(reading, trend::Channel(c));
                // The readings are filled in last, so no later arg() can take a "%" in them for a
                // marker.
                ui->labelStatus->setText((phase == trim::Phase::AsLeft ? tr("校准后读数 %1/%2: %3")
                                                                       : tr("校准前读数 %1/%2: %3"))
                                             .arg(index + 1)
                                             .arg(count)
                                             .arg(values.join(QStringLiteral(", "))));
            });
    connect(trim_.get(), &trim::Trim::phaseChanged, this, [this](trim::Phase phase) {
        if (phase == trim::Phase::Writing)
            ui->labelStatus->setText(tr("正在写入新的偏移值并读回…"));
    });
    connect(trim_.get(), &trim::Trim::finished, this, [this](const trim::Record& record) {
        Running(false);
        Show(record);
    });
}

// Cancelling in the body means that ui still exists for any signal raised meanwhile; of the
// members, trim_ is then destroyed first, being declared last.
frmTrim::~frmTrim() {
    if (trim_->Running())
        trim_->Cancel(tr("窗口已关闭"));
}

void frmTrim::reject() {
    if (trim_->Running())
        trim_->Cancel(tr("已取消"));
    // QDialog::reject hides the dialog without destroying it, so a trim not cancelled above could
    // carry on unseen.
    QDialog::reject();
}

void frmTrim::Start() {
    // Asked for at each start, because the line or module may have changed since the dialog
    // opened.
    const trend::Target target = target_();
    if (!target.problem.isEmpty() || !target.open) {
        ui->labelStatus->setText(target.problem.isEmpty() ? tr("请先打开串口") : target.problem);
        return;
    }
    trim::Options options;
    options.model = target.model;
    options.station = target.station;
    options.samples = ui->spinSamples->value();
    options.intervalMs = ui->spinInterval->value();
    options.owner = RequestOwner;
    if (ui->chkCh1->isChecked())
        options.reference[0] = ui->spinRef1->value();
    if (ui->chkCh2->isChecked())
        options.reference[1] = ui->spinRef2->value();
    // Checked before the table is cleared, so a refused start leaves the last results in view.
    if (const QString why = trim::Trim::Check(options); !why.isEmpty()) {
        ui->labelStatus->setText(why);
        return;
    }
    ui->table->clearContents();
    done_ = 0;
    // Both sets count towards the bar: 10 samples give a range of 0 to 20.
    ui->progress->setRange(0, 2 * options.samples);
    ui->progress->setValue(0);
    // The controls and the status text are set before the trim starts, so that anything it signals
    // from within Start is not overwritten afterwards.
    Running(true);
    ui->labelStatus->setText(tr("正在读取偏移值…"));
    if (!trim_->Start(options))
        Running(false);
}

// Leaves the buttons alone; they change back when finished arrives.
void frmTrim::Cancel() {
    trim_->Cancel(tr("已取消"));
}

void frmTrim::Running(bool running) {
    ui->btnStart->setEnabled(!running);
    ui->btnCancel->setEnabled(running);
    // The inputs are read once, in Start, so an edit during a trim would not reach it.
    ui->frameReference->setEnabled(!running);
}

void frmTrim::Show(const trim::Record& record) {
    const auto put = [this](int row, int column, const QString& text) {
        // The table takes ownership of the item and deletes the one it replaces.
        ui->table->setItem(row, column, new QTableWidgetItem(text));
    };
    for (int c = 0; c < trim::kChannels; ++c) {
        const trim::ChannelRecord& channel = record.channel[c];
        if (!channel.trimmed)
            continue;
        // For the second channel, c = 1, found is 2 and left is 3.
        const int found = c * kColumnsPerChannel;
        const int left = found + 1;
        put(Reference, found, Celsius(channel.reference));
        put(Reference, left, Celsius(channel.reference));
        for (const auto& [column, set, error] :
             {std::tuple{found, &channel.asFound, channel.AsFoundError()},
              std::tuple{left, &channel.asLeft, channel.AsLeftError()}}) {
            // A set without readings, as when a trim ends early, leaves its cells blank instead of
            // showing figures that were never measured.
            if (set->Empty())
                continue;
            put(Mean, column, Celsius(set->mean));
            put(StdDev, column, Celsius(set->stdDev, kStatDecimals));
            put(Drift, column, Celsius(set->drift, kStatDecimals));
            put(Error, column, Celsius(error));
        }
        put(Offset, found, channel.oldOffset);
        // Without a new offset the right-hand column repeats the old one.
        put(Offset, left, channel.newRaw ? channel.newOffset : channel.oldOffset);
        put(Written, left,
            channel.writeWhy.isEmpty() ? trim::WrittenText(channel.written)
                                       : QStringLiteral("%1 (%2)").arg(
                                             trim::WrittenText(channel.written), channel.writeWhy));
    }
    QString text;
    switch (record.end) {
    case trim::Record::End::Done:
        // Done alone does not mean a good result; the error left is judged against the step
        // separately.
        text = record.WithinStep()
                   ? tr("校准完成: 校准后误差不超过 %1 °C").arg(QString::number(record.step))
                   : tr("校准完成，但校准后误差超过 %1 °C").arg(QString::number(record.step));
        break;
    // Any other end gives its reason and then says whether the module was already changed, since
    // stopping does not imply that nothing was written.
    default:
        text = record.why;
        if (record.AnyWritten())
            text += QLatin1Char('\n') + tr("校准中止前已写入模块: 见表中的偏移值和写入结果");
        else
            text += QLatin1Char('\n') + tr("未写入模块");
        break;
    }
    ui->labelStatus->setText(text);
}
