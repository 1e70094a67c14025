// SPDX-License-Identifier: GPL-3.0-or-later
// A loaded profile written to the module from the window: what it would change
// is read from the module and shown first, and only a yes writes it; each
// setting through the window's batch runner like a button's write, then read
// back, and the status line says what the module holds otherwise and whether
// it must restart.

#include "protocol/encoding.h"
#include "protocol/parameters.h"
#include "ui/frmMain.h"
#include "ui_frmMain.h"

#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include <algorithm>

void frmMain::WriteLoadedProfile() {
    if (!LoadedProfile) {
        SetStatus(tr("写入全部参数: 请先载入参数"));
        return;
    }
    if (Model() < 0) {
        SetStatus(tr("写入全部参数: 请先选择型号"));
        return;
    }
    const protocol::profile::Profile& profile = *LoadedProfile;
    // The profile was checked for its own model; another one chosen since has
    // other registers.
    if (profile.model != protocol::ModelNone && profile.model != Model()) {
        SetStatus(tr("写入全部参数: 参数文件适用于 %1, 请选择该型号")
                      .arg(protocol::ModelName(profile.model)));
        return;
    }
    if (!Line->IsOpen()) {
        SetStatus(tr("写入全部参数: ") + tr("串口未打开!"));
        return;
    }
    if (Batches->Writing()) {
        SetStatus(tr("写入全部参数: 上次写入尚未完成"));
        return;
    }
    if (!AuditAllows(tr("写入全部参数"))) {
        SetStatus(tr("写入全部参数: 未写入"));
        return;
    }
    // The station talked to, as the window's buttons take it.
    const protocol::Field stationField = protocol::Field::Station;
    const protocol::Encoded station = protocol::EncodeNumber(
        protocol::TypeOf(stationField, Model()), ui->Slaveaddr->text(), protocol::Exactness::Round);
    if (!station.raw) {
        SetStatus(tr("写入全部参数: %1 请输入 %2")
                      .arg(protocol::FieldLabel(stationField), station.takes));
        return;
    }
    if (*station.raw == 0 && !ConfirmAnyStationWrite(tr("写入全部参数"))) {
        SetStatus(tr("写入全部参数: 未写入"));
        return;
    }
    const int model = Model();

    // The line settings last, so that nothing after them goes out at a line
    // the module may already have taken.
    std::vector<protocol::profile::Setting> settings = profile.settings;
    std::stable_partition(settings.begin(), settings.end(),
                          [](const auto& s) { return !s.parameter->atRestart; });

    std::vector<BatchRunner::Write> writes;
    for (const protocol::profile::Setting& setting : settings) {
        BatchRunner::Write& item = writes.emplace_back();
        item.parameter = setting.parameter;
        item.value = setting.value;
        const protocol::Request write =
            protocol::ComposeWrite(*setting.parameter, setting.value, model, *station.raw);
        const protocol::Command* writeRow = protocol::WriteRow(*setting.parameter);
        // Named as the window names it, not by the profile's key.
        if (writeRow)
            item.label = ShortName(*writeRow);
        const protocol::Command* readRow = protocol::ReadRow(*setting.parameter);
        const protocol::Request read =
            readRow ? protocol::ComposeAt(*readRow, model, *station.raw, Binder->Fine())
                    : protocol::Request{};
        if (write.outcome != protocol::Request::Send || !writeRow || !readRow ||
            read.outcome != protocol::Request::Send) {
            // Checked when loaded: only a changed station field can come here.
            item.failure = write.message.isEmpty() ? tr("无法发送") : write.message;
            continue;
        }
        links::BatchItem batchItem;
        batchItem.request = Asked(*writeRow, write.frame);
        batchItem.readBack = Asked(*readRow, read.frame);
        batchItem.parameter = setting.parameter;
        item.item = std::move(batchItem);
    }
    Batches->StartWritesAsked(std::move(writes), [this](const QString& question) {
        QMessageBox box(QMessageBox::Question, tr("写入全部参数"), question,
                        QMessageBox::Yes | QMessageBox::No, this);
        box.button(QMessageBox::Yes)->setText(tr("写入"));
        box.button(QMessageBox::No)->setText(tr("取消"));
        box.setDefaultButton(QMessageBox::Yes);
        box.setEscapeButton(QMessageBox::No);
        // Nothing waiting goes while the box is open, as for every box of the window.
        Line->Queue().Hold();
        const int answer = box.exec();
        Line->Queue().Release();
        // Closed by accept() rather than by a button, it was answered as OK.
        return answer == QMessageBox::Yes || answer == QDialog::Accepted;
    });
}
