// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/frmCompare.h"
#include "ui_frmCompare.h"

#include "protocol/fields.h"
#include "ui/statusline.h"

#include <QFileDialog>
#include <QHeaderView>

#include <algorithm>

namespace {

// Named apart from the other dialogs' columns: the build joins their files into one.
enum CompareColumn { ColName, ColProfile, ColModule, ColMark, ColResult, kCompareColumns };
// The tick of a row to write is on its name.
constexpr int kCompareTickColumn = ColName;
const QString kCompareNone = QStringLiteral("—");

// The window's requests: each once, as a press of its button is sent.
constexpr int kCompareRetries = 0;

} // namespace

frmCompare::frmCompare(links::Link& link, std::function<Source()> source, QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::frmCompare>()), link_(link),
      source_(std::move(source)) {
    ui->setupUi(this);
    ui->table->setColumnCount(kCompareColumns);
    ui->table->setHorizontalHeaderLabels(
        {tr("参数"), tr("参数文件"), tr("模块"), tr("不同"), tr("写入结果")});
    ui->table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    ui->table->horizontalHeader()->setStretchLastSection(true);
    connect(ui->btnRead, &QPushButton::clicked, this, &frmCompare::Read);
    connect(ui->btnWrite, &QPushButton::clicked, this, &frmCompare::Write);
    connect(ui->btnSave, &QPushButton::clicked, this, &frmCompare::SaveModuleAs);
    connect(ui->btnClose, &QPushButton::clicked, this, &frmCompare::reject);
    // The main window's Esc drops what waits in the queue, this dialog's too:
    // once the request on the line is over (queued, after the batches have
    // taken it), what was dropped ends as not done.
    connect(
        &link_.Queue(), &requests::Queue::finished, this,
        [this] {
            if (reads_ && reads_->Running())
                reads_->Dropped();
            if (transfer_ && !transfer_->Done())
                transfer_->Dropped();
        },
        Qt::QueuedConnection);
    Running(false);
}

frmCompare::~frmCompare() {
    // What still waits in the shared queue is this dialog's no more.
    if (reads_ && reads_->Running())
        reads_->Stop(tr("窗口已关闭"));
    if (transfer_ && !transfer_->Done())
        transfer_->Stop(tr("窗口已关闭"));
}

bool frmCompare::Busy() const {
    return busy_;
}

void frmCompare::reject() {
    // A write already on the line is told in the table; what waits is not sent.
    if (transfer_ && !transfer_->Done())
        transfer_->Stop(tr("已取消"));
    if (reads_ && reads_->Running())
        reads_->Stop(tr("已取消"));
    QDialog::reject();
}

void frmCompare::Running(bool running) {
    // Until the end is shown: a batch is over some time before it says so.
    busy_ = running;
    ui->btnRead->setEnabled(!running);
    ui->btnWrite->setEnabled(!running && comparison_.Different() > 0);
    ui->btnSave->setEnabled(!running && !values_.empty());
}

void frmCompare::Read() {
    if (!Busy())
        ReadRows({});
}

void frmCompare::ReadRows(const std::vector<const protocol::Parameter*>& only) {
    // After a write the module is where it was read: only what was written is read again.
    if (only.empty())
        read_ = source_();
    ui->labelSource->setText(tr("参数文件: %1").arg(read_.name));
    if (!read_.problem.isEmpty()) {
        ui->labelStatus->setText(read_.problem);
        Running(false);
        return;
    }
    const int model = read_.profile.model;
    reads_ = std::make_unique<links::Batch>(link_, links::Batch::Mode::Queued);
    reads_->SetWhy([this](const requests::Outcome& outcome) {
        return StatusLine::FailureText(outcome, link_.IsOpen());
    });
    // One request for each row: a row that reads two fields is asked once.
    std::vector<const protocol::Command*> rows;
    for (const protocol::Parameter& parameter : protocol::Parameters()) {
        const protocol::Command* row = protocol::ReadRow(parameter);
        if (!row || !protocol::ModelHas(parameter, model) ||
            std::find(rows.begin(), rows.end(), row) != rows.end() ||
            (!only.empty() && std::find(only.begin(), only.end(), &parameter) == only.end()))
            continue;
        rows.push_back(row);
        links::BatchItem item;
        item.request = links::Link::Asked(
            protocol::ComposeAt(*row, model, read_.station, read_.fine).frame, kCompareRetries);
        item.request.command = row;
        item.request.model = model;
        item.request.tempHigh = read_.fine;
        item.request.owner = RequestOwner;
        reads_->Add(std::move(item));
    }
    connect(reads_.get(), &links::Batch::finished, this, [this, only] {
        // What is read again replaces what was read before; what is not read
        // again is forgotten, never shown as the module's.
        std::erase_if(values_, [&only](const protocol::ParameterValue& value) {
            return only.empty() ||
                   std::find(only.begin(), only.end(), value.parameter) != only.end();
        });
        QStringList failed;
        for (const links::ItemResult& result : reads_->Results()) {
            values_.insert(values_.end(), result.values.begin(), result.values.end());
            if (result.state != links::ItemResult::State::Answered && !result.why.isEmpty())
                failed << result.why;
        }
        failed.removeDuplicates();
        comparison_ = compare::Compare(read_.profile, values_);
        Fill();
        Running(false);
        const int different = comparison_.Different();
        QString text = different == 0 ? tr("模块与参数文件相同")
                                      : tr("%1 项不同, 已勾选可写入的项").arg(different);
        if (readAfterWrite_) {
            text = (written_.AllVerified() ? tr("写入完成, 每项已读回核对") : tr("写入未全部完成"));
            text += QStringLiteral("; ") +
                    (different == 0 ? tr("模块与参数文件相同") : tr("%1 项仍不同").arg(different));
        }
        readAfterWrite_ = false;
        if (!failed.isEmpty())
            text += QStringLiteral(" (") +
                    tr("读取失败: %1").arg(failed.join(QStringLiteral("; "))) + QLatin1Char(')');
        ui->labelStatus->setText(text);
    });
    Running(true);
    ui->labelStatus->setText(tr("正在读取模块参数…"));
    reads_->Start();
}

void frmCompare::Fill() {
    ui->table->setRowCount(static_cast<int>(comparison_.rows.size()));
    for (int r = 0; r < static_cast<int>(comparison_.rows.size()); ++r) {
        const compare::Row& row = comparison_.rows[r];
        const protocol::Field field = row.parameter->field;
        auto* name = new QTableWidgetItem(protocol::HasLabel(field)
                                              ? protocol::FieldLabel(field)
                                              : QString::fromLatin1(row.parameter->name));
        name->setData(Qt::UserRole, QString::fromLatin1(row.parameter->name));
        Qt::ItemFlags flags = Qt::ItemIsEnabled;
        // Only what the profile sets to a value its write can send can be ticked.
        if (row.profileRaw) {
            flags |= Qt::ItemIsUserCheckable;
            name->setCheckState(row.Different() ? Qt::Checked : Qt::Unchecked);
        }
        name->setFlags(flags);
        ui->table->setItem(r, kCompareTickColumn, name);
        const auto cell = [this, r](int column, const QString& text) {
            auto* item = new QTableWidgetItem(text);
            item->setFlags(Qt::ItemIsEnabled);
            ui->table->setItem(r, column, item);
        };
        cell(ColProfile,
             row.verdict == compare::Row::Verdict::NotSet ? kCompareNone : row.profileText);
        cell(ColModule,
             row.moduleRaw
                 ? (row.moduleKnown ? row.moduleText : QStringLiteral("?(%1)").arg(*row.moduleRaw))
                 : kCompareNone);
        cell(ColMark, row.verdict == compare::Row::Verdict::Differs  ? QStringLiteral("≠")
                      : row.verdict == compare::Row::Verdict::Unread ? QStringLiteral("?")
                                                                     : QString());
        cell(ColResult, RowResult(row.parameter));
    }
}

QString frmCompare::RowResult(const protocol::Parameter* parameter) const {
    const auto it =
        std::find_if(written_.rows.begin(), written_.rows.end(),
                     [parameter](const auto& row) { return row.parameter == parameter; });
    if (it == written_.rows.end())
        return {};
    using State = compare::TransferRow::State;
    switch (it->state) {
    case State::Pending:
        return tr("等待写入");
    case State::Verified:
        return tr("已写入并核对");
    case State::Unverified:
        return tr("已写入, 未核对: %1").arg(it->why);
    case State::Unwritten:
        // Dropped from the queue, it has no reason of its own.
        return tr("未写入: %1").arg(it->why.isEmpty() ? tr("已取消") : it->why);
    case State::Failed:
        if (it->readOther)
            return tr("读回 %1, 不是 %2").arg(it->readBack, it->wanted);
        // Sent and never answered: the module may have taken it.
        return it->sent ? tr("失败: %1, 可能已写入").arg(it->why) : tr("失败: %1").arg(it->why);
    }
    return {};
}

std::vector<const protocol::Parameter*> frmCompare::Ticked() const {
    std::vector<const protocol::Parameter*> ticked;
    for (int r = 0; r < ui->table->rowCount(); ++r) {
        const QTableWidgetItem* item = ui->table->item(r, kCompareTickColumn);
        if (item && (item->flags() & Qt::ItemIsUserCheckable) && item->checkState() == Qt::Checked)
            ticked.push_back(comparison_.rows.at(r).parameter);
    }
    return ticked;
}

void frmCompare::Write() {
    if (Busy())
        return;
    const std::vector<const protocol::Parameter*> ticked = Ticked();
    if (ticked.empty()) {
        ui->labelStatus->setText(tr("未勾选要写入的项"));
        return;
    }
    compare::Transfer::Target target;
    target.station = read_.station;
    target.retries = kCompareRetries;
    target.mode = links::Batch::Mode::Queued;
    target.owner = RequestOwner;
    transfer_ = std::make_unique<compare::Transfer>(link_, comparison_, ticked, target);
    transfer_->SetWhy([this](const requests::Outcome& outcome) {
        return StatusLine::FailureText(outcome, link_.IsOpen());
    });
    written_ = transfer_->Result();
    connect(transfer_.get(), &compare::Transfer::rowFinished, this,
            [this](std::size_t index, const compare::TransferRow& row) {
                written_.rows.at(index) = row;
                Fill();
            });
    connect(transfer_.get(), &compare::Transfer::finished, this,
            [this](const compare::TransferResult& result) {
                written_ = result;
                Fill();
                // Then the table shows what the module holds now.
                readAfterWrite_ = true;
                std::vector<const protocol::Parameter*> written;
                for (const compare::TransferRow& row : result.rows)
                    written.push_back(row.parameter);
                ReadRows(written);
            });
    Running(true);
    ui->labelStatus->setText(tr("正在写入 %1 项并读回…").arg(ticked.size()));
    Fill();
    transfer_->Start();
}

bool frmCompare::SaveModule(const QString& path) {
    QString error;
    if (!protocol::profile::WriteFile(path, compare::FromModule(read_.profile.model, values_),
                                      error)) {
        ui->labelStatus->setText(error);
        return false;
    }
    ui->labelStatus->setText(tr("模块参数已保存到 %1").arg(path));
    return true;
}

void frmCompare::SaveModuleAs() {
    const QString path = QFileDialog::getSaveFileName(this, tr("保存模块参数"), QString(),
                                                      tr("参数文件 (*.ini);;所有文件 (*)"));
    if (!path.isEmpty())
        SaveModule(path);
}
