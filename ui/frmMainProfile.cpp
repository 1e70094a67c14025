// SPDX-License-Identifier: GPL-3.0-or-later
// A loaded profile written to the module from the window: each setting
// through the request queue like a button's write, then read back, and the
// status line says what the module holds otherwise and whether it must restart.

#include "protocol/encoding.h"
#include "protocol/parameters.h"
#include "ui/frmMain.h"
#include "ui_frmMain.h"

#include <QLineEdit>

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
    if (WriteAll.batch != 0 && Busy()) {
        SetStatus(tr("写入全部参数: 上次写入尚未完成"));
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
    const int model = Model();

    // The line settings last, so that nothing after them goes out at a line
    // the module may already have taken.
    std::vector<protocol::profile::Setting> settings = profile.settings;
    std::stable_partition(settings.begin(), settings.end(),
                          [](const auto& s) { return !s.parameter->atRestart; });

    WriteAll = {};
    WriteAll.batch = ++ReadAllBatches;
    WriteAll.queuing = true;
    for (const protocol::profile::Setting& setting : settings) {
        WriteAllState::Item item;
        item.parameter = setting.parameter;
        item.value = setting.value;
        const protocol::Request write =
            protocol::ComposeWrite(*setting.parameter, setting.value, model, *station.raw);
        const protocol::Command* writeRow = protocol::WriteRow(*setting.parameter);
        const protocol::Command* readRow = protocol::ReadRow(*setting.parameter);
        const protocol::Request read =
            readRow ? protocol::ComposeAt(*readRow, model, *station.raw, Binder->Fine())
                    : protocol::Request{};
        if (write.outcome != protocol::Request::Send || !writeRow || !readRow ||
            read.outcome != protocol::Request::Send) {
            // Checked when loaded: only a changed station field can come here.
            item.failure = write.message.isEmpty() ? tr("无法发送") : write.message;
            WriteAll.items.push_back(item);
            continue;
        }
        item.wanted = protocol::WrittenValue(write.frame);
        WriteAll.items.push_back(item);
        const std::size_t index = WriteAll.items.size() - 1;
        WriteAll.ids[SubmitFrame(*writeRow, write.frame, WriteAll.batch, false)] = {index, false};
        WriteAll.ids[SubmitFrame(*readRow, read.frame, WriteAll.batch, false)] = {index, true};
        // A port lost on the way: the rest would fail one by one.
        if (!Line->IsOpen())
            break;
    }
    WriteAll.queuing = false;
    // A request the port refused at once ended, and took those after it, before
    // its id was kept: nothing of this write is on its way any more.
    if (!Busy())
        GiveUpWriteAll(StatusLine::NotSentText(Line->IsOpen()));
    if (WriteAll.ids.empty())
        WriteAllSummary();
}

void frmMain::GiveUpWriteAll(const QString& why) {
    for (const auto& [id, request] : WriteAll.ids) {
        WriteAllState::Item& item = WriteAll.items[request.first];
        if (item.failure.isEmpty())
            item.failure = why;
    }
    WriteAll.ids.clear();
}

void frmMain::WriteAllDone(const requests::Request& request, const requests::Outcome& outcome) {
    if (request.batch == 0 || request.batch != WriteAll.batch)
        return;
    const auto it = WriteAll.ids.find(request.id);
    if (it == WriteAll.ids.end())
        return;
    const auto [index, readBack] = it->second;
    WriteAll.ids.erase(it);
    WriteAllState::Item& item = WriteAll.items[index];
    if (!outcome.Answered()) {
        if (item.failure.isEmpty())
            item.failure = FailureText(outcome);
        // The queue drops what waits behind a frame the port refused.
        if (outcome.kind == requests::Outcome::Kind::NotSent)
            GiveUpWriteAll(item.failure);
    } else if (!readBack) {
        item.written = true;
    } else {
        for (const protocol::ParameterValue& value : protocol::DecodeParameters(
                 *request.command, *outcome.check.registers, request.model, request.tempHigh)) {
            if (value.parameter == item.parameter) {
                item.got = value.raw;
                item.gotText = value.text;
            }
        }
    }
    if (WriteAll.ids.empty() && !WriteAll.queuing)
        WriteAllSummary();
}

void frmMain::WriteAllSummary() {
    if (WriteAll.batch == 0) {
        WriteAll = {};
        return;
    }
    int same = 0;
    QStringList differs;
    bool restart = false;
    for (const WriteAllState::Item& item : WriteAll.items) {
        const QString label = protocol::FieldLabel(item.parameter->field);
        if (item.written && item.parameter->atRestart)
            restart = true;
        if (item.written && item.got && item.got == item.wanted) {
            ++same;
        } else if (item.got) {
            // Read back: what the module holds, whatever became of the write.
            differs << tr("%1 读回 %2, 应为 %3").arg(label, item.gotText, item.value) +
                           (item.failure.isEmpty() ? QString()
                                                   : QStringLiteral(" (") + item.failure + ')');
        } else {
            differs << label + QStringLiteral(": ") +
                           (item.failure.isEmpty() ? tr("未读回") : item.failure);
        }
    }
    QString text = tr("写入全部参数: %1 个一致, %2 个不同").arg(same).arg(differs.size());
    if (!differs.isEmpty())
        text += QStringLiteral(" (") + differs.join(QStringLiteral("; ")) + QLatin1Char(')');
    if (WriteAll.cancelled > 0)
        text += tr(", %1 个已取消").arg(WriteAll.cancelled);
    if (restart)
        text += tr("; 站地址和通信设置在模块重启后生效 (重启模块)");
    WriteAll = {};
    SetStatus(text);
}
