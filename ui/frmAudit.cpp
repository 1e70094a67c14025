// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/frmAudit.h"

#include "audit/log.h"
#include "ui_frmAudit.h"

#include <QHeaderView>
#include <QIntValidator>
#include <QPushButton>

namespace {

// Time, operator, port, station, model, hardware ID, parameter, before,
// written, result, why, program.
constexpr int kRecordColumns = 12;

// A record's outcome as the window words it.
QString OutcomeText(audit::Outcome outcome) {
    switch (outcome) {
    case audit::Outcome::Verified:
        return frmAudit::tr("已核对");
    case audit::Outcome::Differs:
        return frmAudit::tr("读回不同");
    case audit::Outcome::Unverified:
        return frmAudit::tr("已写入, 未核对");
    case audit::Outcome::Failed:
        return frmAudit::tr("失败");
    case audit::Outcome::NotWritten:
        // Leaves the switch for the return below it, which also gives a value outside the
        // enumerators a text.
        break;
    }
    return frmAudit::tr("未写入");
}

QString FailureText(const audit::Failure& failure) {
    switch (failure.kind) {
    case audit::Failure::Kind::NotRegular:
        return frmAudit::tr("修改记录 %1 不是普通文件").arg(failure.path);
    case audit::Failure::Kind::TooLarge:
        return frmAudit::tr("修改记录 %1 过大, 未读取").arg(failure.path);
    default:
        // Both arguments go in with one call, so a "%2" inside the path is not taken for the
        // placeholder of the system's message.
        return frmAudit::tr("无法读取修改记录 %1: %2").arg(failure.path, failure.system);
    }
}

} // namespace

QString frmAudit::WriteFailureText(const audit::Failure& failure) {
    // Only this kind shares its wording with reading; the other texts of FailureText speak of a
    // failed or refused read.
    if (failure.kind == audit::Failure::Kind::NotRegular)
        return FailureText(failure);
    return tr("无法写入修改记录 %1: %2").arg(failure.path, failure.system);
}

frmAudit::frmAudit(const QString& path, std::optional<std::uint16_t> hardwareId, QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::frmAudit>()), Path(path) {
    ui->setupUi(this);
    ui->tableRecords->setColumnCount(kRecordColumns);
    ui->tableRecords->setHorizontalHeaderLabels(
        {tr("时间"), tr("操作员"), tr("串口"), tr("站"), tr("型号"), tr("硬件 ID"), tr("参数"),
         tr("写入前"), tr("写入值"), tr("结果"), tr("原因"), tr("程序")});
    ui->tableRecords->horizontalHeader()->setStretchLastSection(true);
    ui->tableRecords->verticalHeader()->hide();
    // The bounds are those of a 16-bit ID, so the cast in Reload loses nothing. With a validator
    // set, editingFinished is not emitted for an empty field.
    ui->editHardwareId->setValidator(new QIntValidator(0, 0xFFFF, this));
    if (hardwareId)
        ui->editHardwareId->setText(QString::number(*hardwareId));
    // Field and tick are set before the signals are connected, so opening the dialog reads the log
    // once, through the call at the end.
    ui->checkThisModule->setChecked(hardwareId.has_value());
    connect(ui->checkThisModule, &QCheckBox::toggled, this, &frmAudit::Reload);
    connect(ui->editHardwareId, &QLineEdit::editingFinished, this, &frmAudit::Reload);
    connect(ui->buttonReload, &QPushButton::clicked, this, &frmAudit::Reload);
    Reload();
}

// Defined here, where Ui::frmAudit is a complete type, as the unique_ptr needs to delete it.
frmAudit::~frmAudit() = default;

void frmAudit::Reload() {
    std::optional<std::uint16_t> id;
    bool ok = false;
    const int typed = ui->editHardwareId->text().toInt(&ok);
    // The filter needs both the tick and a number: ticked with an empty field, id stays unset and
    // the records of all modules are asked for.
    if (ui->checkThisModule->isChecked() && ok)
        id = static_cast<std::uint16_t>(typed);
    const audit::ReadBack back = audit::Read(Path, id);
    // Going through zero rows deletes the items of the previous read before the table is sized
    // anew.
    ui->tableRecords->setRowCount(0);
    ui->tableRecords->setRowCount(static_cast<int>(back.records.size()));
    int row = 0;
    for (const audit::Record& r : back.records) {
        const QString cells[kRecordColumns] = {
            r.time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss t")),
            r.operatorName,
            r.port,
            QString::number(r.station),
            r.model,
            r.hardwareId ? QString::number(*r.hardwareId) : QString(),
            r.parameter,
            r.before.value_or(QString()),
            r.written,
            OutcomeText(r.outcome),
            r.why,
            r.program};
        for (int column = 0; column < kRecordColumns; ++column)
            ui->tableRecords->setItem(row, column, new QTableWidgetItem(cells[column]));
        ++row;
    }
    ui->tableRecords->resizeColumnsToContents();
    ui->tableRecords->scrollToBottom();
    // Worded by id, not by the tick, so the summary names the filter that was really used.
    QString summary = id ? tr("硬件 ID %1 的修改记录: %2 条").arg(*id).arg(back.records.size())
                         : tr("所有模块的修改记录: %1 条").arg(back.records.size());
    // The path is formatted apart and then appended, so a percent sign in it cannot disturb the
    // other placeholders.
    summary += QStringLiteral(" (%1)").arg(Path);
    if (back.skipped > 0)
        summary += tr("; %1 行不是记录, 未显示").arg(back.skipped);
    // A failure replaces the whole summary, counts included; rows already filled from back.records
    // stay in the table.
    if (!back.failure.Ok())
        summary = FailureText(back.failure);
    ui->labelSummary->setText(summary);
}
