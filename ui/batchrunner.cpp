// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/batchrunner.h"

#include <QCoreApplication>

#include <utility>

// The texts are the window's, translated in its context.

BatchRunner::BatchRunner(links::Link& link, std::function<QString(const requests::Outcome&)> why,
                         QObject* parent)
    : QObject(parent), link_(link), why_(std::move(why)) {}

links::Batch* BatchRunner::Make() {
    auto* batch = new links::Batch(link_, links::Batch::Mode::Queued, this);
    batch->SetWhy(why_);
    return batch;
}

void BatchRunner::Discard(QPointer<links::Batch>& batch) {
    if (!batch)
        return;
    // Perhaps inside its own signal: it goes from the event loop, and says nothing more.
    batch->disconnect();
    batch->deleteLater();
    batch = nullptr;
}

bool BatchRunner::Reading() const {
    return reads_ && reads_->Running();
}

bool BatchRunner::Writing() const {
    return writes_ && writes_->Running();
}

void BatchRunner::StartReads(std::vector<Read> reads) {
    Discard(reads_);
    readNames_.clear();
    readFailures_.clear();
    if (reads.empty())
        return;
    reads_ = Make();
    for (Read& read : reads) {
        links::BatchItem item;
        item.request = std::move(read.request);
        item.replaceSame = true;
        reads_->Add(std::move(item));
        readNames_.push_back(read.name);
    }
    connect(reads_, &links::Batch::itemFinished, this,
            [this](std::size_t index, const links::ItemResult& result) {
                if (result.state == links::ItemResult::State::Failed)
                    readFailures_ << readNames_[index] + QStringLiteral(": ") + result.why;
            });
    connect(reads_, &links::Batch::finished, this, &BatchRunner::ReadsOver);
    reads_->Start();
}

void BatchRunner::ReadsOver() {
    const links::Batch::Summary counts = reads_->Counts();
    Discard(reads_);
    // Every read dropped before it went: nothing to sum up.
    if (counts.answered + counts.failed == 0)
        return;
    QString text = QCoreApplication::translate("frmMain", "读取所有: %1 成功, %2 失败")
                       .arg(counts.answered)
                       .arg(counts.failed);
    if (!readFailures_.isEmpty())
        text += QStringLiteral(" (") + readFailures_.join(QStringLiteral("; ")) + QLatin1Char(')');
    if (counts.cancelled > 0)
        text += QCoreApplication::translate("frmMain", ", %1 个已取消").arg(counts.cancelled);
    // Only a module that answered nothing may sit at other settings.
    emit summary(text, counts.answered == 0 ? Offer::Finder : Offer::None);
}

void BatchRunner::StartWrites(std::vector<Write> writes) {
    Discard(writes_);
    written_ = std::move(writes);
    writeItems_.assign(written_.size(), std::nullopt);
    writes_ = Make();
    for (std::size_t i = 0; i < written_.size(); ++i) {
        if (written_[i].item)
            writeItems_[i] = writes_->Add(*written_[i].item);
    }
    connect(writes_, &links::Batch::finished, this, &BatchRunner::WritesOver);
    writes_->Start();
}

void BatchRunner::WritesOver() {
    int same = 0;
    QStringList differs;
    bool restart = false;
    const std::size_t cancelled = writes_->Counts().cancelled;
    for (std::size_t i = 0; i < written_.size(); ++i) {
        const Write& write = written_[i];
        const QString label = protocol::FieldLabel(write.parameter->field);
        if (!writeItems_[i]) {
            differs << label + QStringLiteral(": ") + write.failure;
            continue;
        }
        const links::ItemResult& result = writes_->Results()[*writeItems_[i]];
        if (result.written && write.parameter->atRestart)
            restart = true;
        if (result.state == links::ItemResult::State::Verified) {
            ++same;
        } else if (result.got) {
            // Read back: what the module holds, whatever became of the write.
            differs << QCoreApplication::translate("frmMain", "%1 读回 %2, 应为 %3")
                               .arg(label, result.gotText, write.value) +
                           (result.why.isEmpty() ? QString()
                                                 : QStringLiteral(" (") + result.why + ')');
        } else {
            differs << label + QStringLiteral(": ") +
                           (result.why.isEmpty() ? QCoreApplication::translate("frmMain", "未读回")
                                                 : result.why);
        }
    }
    Discard(writes_);
    QString text = QCoreApplication::translate("frmMain", "写入全部参数: %1 个一致, %2 个不同")
                       .arg(same)
                       .arg(differs.size());
    if (!differs.isEmpty())
        text += QStringLiteral(" (") + differs.join(QStringLiteral("; ")) + QLatin1Char(')');
    if (cancelled > 0)
        text += QCoreApplication::translate("frmMain", ", %1 个已取消").arg(cancelled);
    if (restart)
        text +=
            QCoreApplication::translate("frmMain", "; 站地址和通信设置在模块重启后生效 (重启模块)");
    emit summary(text, Offer::None);
}

void BatchRunner::Dropped() {
    if (reads_)
        reads_->Dropped();
    if (writes_)
        writes_->Dropped();
}

void BatchRunner::Forget() {
    Discard(reads_);
    Discard(writes_);
}
