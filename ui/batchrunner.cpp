// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/batchrunner.h"

#include "protocol/fields.h"
#include "protocol/frame.h"

#include <QCoreApplication>

#include <utility>

// The texts are the window's, translated in its context.

BatchRunner::BatchRunner(links::Link& link, std::function<QString(const requests::Outcome&)> why,
                         QObject* parent)
    : QObject(parent), link_(link), why_(std::move(why)) {}

// The batch is made a child of the runner and tells failures through the same why_ for reads,
// checks and writes. It comes back idle: the caller keeps it in its own pointer, adds the items,
// connects finished and only then starts it.
links::Batch* BatchRunner::Make() {
    auto* batch = new links::Batch(link_, links::Batch::Mode::Queued, this);
    batch->SetWhy(why_);
    return batch;
}

// The pointer is taken by reference, so the member itself is null on return. Reading() and
// Writing() then see no batch, though the object lives on until the event loop deletes it.
// Anything still wanted from the batch, such as its counts or results, has to be taken out before
// this call.
void BatchRunner::Discard(QPointer<links::Batch>& batch) {
    if (!batch)
        return;
    // Perhaps inside its own signal: it goes from the event loop, and says nothing more.
    batch->disconnect();
    batch->deleteLater();
    // A QPointer clears itself only when its object is destroyed, which deleteLater() puts off, so
    // it is nulled by hand here.
    batch = nullptr;
}

// The checks before a write count here as well as in Writing(): they are reads on the line, but
// they belong to a write under way.
bool BatchRunner::Reading() const {
    return (reads_ && reads_->Running()) || (checks_ && checks_->Running());
}

// asking_ fills the gap between the two batches of an asked write: while the question is open,
// checks_ is already discarded and writes_ not yet made.
bool BatchRunner::Writing() const {
    return (writes_ && writes_->Running()) || (checks_ && checks_->Running()) || asking_;
}

// A new run replaces the one before it, whose summary is then never given. An empty list ends here
// with no batch and no summary.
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
        // Lets this read take the place of one for the same row still waiting in the queue, so
        // that pressing again does not pile up reads.
        item.replaceSame = true;
        reads_->Add(std::move(item));
        // The name goes in right after its Add(), one for one: the index that itemFinished reports
        // is used directly on readNames_. Skipping an item on one side only would put failures
        // under the wrong name.
        readNames_.push_back(read.name);
    }
    connect(reads_, &links::Batch::itemFinished, this,
            [this](std::size_t index, const links::ItemResult& result) {
                if (result.state == links::ItemResult::State::Failed)
                    readFailures_ << readNames_[index] + QStringLiteral(": ") + result.why;
            });
    // Both connections are made before Start(), so no item's end can be missed, however early it
    // comes.
    connect(reads_, &links::Batch::finished, this, &BatchRunner::ReadsOver);
    reads_->Start();
}

void BatchRunner::ReadsOver() {
    // Copied out first, because Discard() nulls reads_ on the next line.
    const links::Batch::Summary counts = reads_->Counts();
    Discard(reads_);
    // Every read dropped before it went: nothing to sum up.
    if (counts.answered + counts.failed == 0)
        return;
    QString text = QCoreApplication::translate("frmMain", "读取所有: %1 成功, %2 失败")
                       .arg(counts.answered)
                       .arg(counts.failed);
    // With 5 answered, 1 failed and 2 cancelled, the text gives 5 and 1, then the failed read's
    // name and reason in brackets, then the 2 cancelled. Failures stand in the order the reads
    // ended, which is how readFailures_ was filled.
    if (!readFailures_.isEmpty())
        text += QStringLiteral(" (") + readFailures_.join(QStringLiteral("; ")) + QLatin1Char(')');
    if (counts.cancelled > 0)
        text += QCoreApplication::translate("frmMain", ", %1 个已取消").arg(counts.cancelled);
    // Only a module that answered nothing may sit at other settings.
    emit summary(text, counts.answered == 0 ? Offer::Finder : Offer::None);
}

// Reached directly, or from CheckedOver() after a yes. The vectors before_, written_ and
// writeItems_ all run parallel to the writes: index i means the same write in each of them.
void BatchRunner::StartWrites(std::vector<Write> writes) {
    Discard(writes_);
    before_.assign(writes.size(), std::nullopt);
    // Asked first: the values the technician saw are the values before.
    if (checkItems_.size() == writes.size()) {
        // The text is copied into before_, since Now() returns a pointer into checkResults_, which
        // is cleared just below. A write whose value was not read keeps an empty slot.
        for (std::size_t i = 0; i < writes.size(); ++i) {
            if (const protocol::ParameterValue* now = Now(i, writes[i].parameter))
                before_[i] = now->text;
        }
    }
    checkItems_.clear();
    checkResults_.clear();
    written_ = std::move(writes);
    writeItems_.assign(written_.size(), std::nullopt);
    writes_ = Make();
    // A write without an item still keeps its place, so item numbers and write numbers can part.
    // Of three writes with the second not composed, only the first and third are added, and the
    // third write's result is the batch's second. The item is passed without a move because Next()
    // and Records() read its frame later.
    for (std::size_t i = 0; i < written_.size(); ++i) {
        if (written_[i].item)
            writeItems_[i] = writes_->Add(*written_[i].item);
    }
    connect(writes_, &links::Batch::finished, this, &BatchRunner::WritesOver);
    writes_->Start();
}

// The parameter is followed only when the label is empty, so a write without its own label must
// have one set.
QString BatchRunner::Label(const Write& write) const {
    return write.label.isEmpty() ? protocol::FieldLabel(write.parameter->field) : write.label;
}

// Sorts each write by what became of it, then builds the summary from the counters and the
// details. The order of the branches matters: a later one relies on the earlier ones having taken
// their cases out.
void BatchRunner::WritesOver() {
    int same = 0;
    int differ = 0;
    int unanswered = 0;
    int failed = 0;
    int unwritten = 0;
    QStringList verified;
    QStringList details; // in the order of the writes
    bool restart = false;
    // Cancelled writes are counted by the batch, not in the loop. They get no line of their own in
    // the details, only a number near the end of the summary.
    const std::size_t cancelled = writes_->Counts().cancelled;
    const auto because = [](const QString& why) {
        return why.isEmpty() ? QString() : QStringLiteral(" (") + why + QLatin1Char(')');
    };
    for (std::size_t i = 0; i < written_.size(); ++i) {
        const Write& write = written_[i];
        const QString label = Label(write);
        if (!writeItems_[i]) {
            ++unwritten;
            details << label + QStringLiteral(": ") +
                           QCoreApplication::translate("frmMain", "未写入") +
                           because(write.failure);
            continue;
        }
        const links::ItemResult& result = writes_->Results()[*writeItems_[i]];
        // Looked at before the state, because a setting that was written takes effect at restart
        // even if its read back failed or differed.
        if (result.written && write.parameter->atRestart)
            restart = true;
        // Splits the failed writes in two. A refusal means the old value stands, while silence
        // leaves it open whether the write was taken, so those go on to the branches below.
        const bool noReply = result.outcome.kind == requests::Outcome::Kind::NoReply;
        if (result.state == links::ItemResult::State::Verified) {
            ++same;
            verified << label;
        } else if (result.state == links::ItemResult::State::Cancelled) {
            continue; // counted below
        } else if (result.state == links::ItemResult::State::Unwritten) {
            ++unwritten;
            details << label + QStringLiteral(": ") +
                           QCoreApplication::translate("frmMain", "未写入") + because(result.why);
        } else if (result.state == links::ItemResult::State::Failed && !noReply) {
            // The module refused the write: it holds what it held, as read back.
            ++failed;
            QString text = label + QStringLiteral(": ") +
                           QCoreApplication::translate("frmMain", "写入失败") + because(result.why);
            if (result.got)
                text += QCoreApplication::translate("frmMain", ", 读回 %1").arg(result.gotText);
            details << text;
        } else if (result.got) {
            // Read back: what the module holds, whatever became of the write.
            ++differ;
            // The multi-argument arg() fills all three places in one pass, so a percent sign
            // within a label or value is not taken for a place marker.
            details << QCoreApplication::translate("frmMain", "%1 读回 %2, 应为 %3")
                               .arg(label, result.gotText, write.value) +
                           because(result.why);
        } else if (result.state == links::ItemResult::State::Unverified) {
            // Taken, and its read back unanswered: what the module holds is not
            // known, so nothing differs yet. A read back refused is told as before.
            const bool refused =
                result.readBack && result.readBack->kind != requests::Outcome::Kind::NoReply;
            // The conditional picks the counter itself, not a copy, and the increment goes to that
            // one. No read back outcome at all, or one without a reply, counts as unanswered; any
            // other outcome counts as different.
            ++(refused ? differ : unanswered);
            details << label + QStringLiteral(": ") +
                           QCoreApplication::translate("frmMain", "已写入, 未读回") +
                           because(result.why);
        } else if (noReply) {
            // By now nothing was read back either, so the reason alone is told.
            ++unanswered;
            details << label + QStringLiteral(": ") + result.why;
        } else {
            // What is left has no value to compare and no better class. It is counted as
            // different, so that it is not passed over as a match.
            ++differ;
            details << label + QStringLiteral(": ") +
                           (result.why.isEmpty() ? QCoreApplication::translate("frmMain", "未读回")
                                                 : result.why);
        }
    }
    // Has to come before Discard(), since Records() still reads the results from writes_. The
    // recorder's note is kept aside and put at the very end of the summary.
    const QString auditNote = recorder_ ? recorder_(Records()) : QString();
    Discard(writes_);
    QString text = QCoreApplication::translate("frmMain", "写入全部参数: %1 个一致, %2 个不同")
                       .arg(same)
                       .arg(differ);
    if (unanswered > 0)
        text += QCoreApplication::translate("frmMain", ", %1 个未应答").arg(unanswered);
    if (failed > 0)
        text += QCoreApplication::translate("frmMain", ", %1 个写入失败").arg(failed);
    if (unwritten > 0)
        text += QCoreApplication::translate("frmMain", ", %1 个未写入").arg(unwritten);
    // The fields that hold what was written are named too, when others do not:
    // then the technician knows which of them to look at again.
    if (!details.isEmpty() && !verified.isEmpty())
        details.prepend(QCoreApplication::translate("frmMain", "已写入并读回一致: %1")
                            .arg(verified.join(QStringLiteral(", "))));
    if (!details.isEmpty())
        text += QStringLiteral(" (") + details.join(QStringLiteral("; ")) + QLatin1Char(')');
    if (cancelled > 0)
        text += QCoreApplication::translate("frmMain", ", %1 个已取消").arg(cancelled);
    if (restart)
        text +=
            QCoreApplication::translate("frmMain", "; 站地址和通信设置在模块重启后生效 (重启模块)");
    emit summary(text + auditNote, Offer::None);
}

// First half of an asked write: reads the present values, then CheckedOver() puts the question,
// and a yes leads to StartWrites(). Nothing is written here.
void BatchRunner::StartWritesAsked(std::vector<Write> writes,
                                   std::function<bool(const QString&)> ask) {
    Discard(checks_);
    asking_ = false;
    checked_ = std::move(writes);
    ask_ = std::move(ask);
    checkItems_.assign(checked_.size(), std::nullopt);
    checkResults_.clear();
    checks_ = Make();
    for (std::size_t i = 0; i < checked_.size(); ++i) {
        // A write that was not composed, or has no read back, gets no check and an empty slot in
        // checkItems_. The question still lists it, the first with its failure, the second as not
        // read with "?" for a reason.
        if (!checked_[i].item || !checked_[i].item->readBack)
            continue;
        links::BatchItem read;
        // Copied, not moved: the same item is sent later as the write and needs its read back
        // again.
        read.request = *checked_[i].item->readBack;
        checkItems_[i] = checks_->Add(std::move(read));
    }
    connect(checks_, &links::Batch::finished, this, &BatchRunner::CheckedOver);
    checks_->Start();
}

void BatchRunner::CheckedOver() {
    const std::size_t cancelled = checks_->Counts().cancelled;
    // Kept beyond the batch, because Question() now and StartWrites() after a yes both look up the
    // old values in it through Now().
    checkResults_ = checks_->Results();
    Discard(checks_);
    // Esc dropped some of them: what the box would say is not known.
    if (cancelled > 0) {
        checked_.clear();
        emit summary(QCoreApplication::translate("frmMain", "写入全部参数: 已取消, 未写入"),
                     Offer::None);
        return;
    }
    // Raised before the call is posted, so Writing() stays true without a break. The question's
    // text is composed now, at the capture, and not when the box opens.
    asking_ = true;
    // The box's own event loop runs outside the batch's signal.
    QMetaObject::invokeMethod(
        this,
        [this, question = Question()] {
            // Blocks until the technician answers, while other events are still handled. Forget()
            // can run in that time: it lowers asking_ and empties checked_, and the answer is then
            // dropped.
            const bool yes = ask_(question);
            // The port went while the box was open.
            if (!asking_)
                return;
            asking_ = false;
            if (yes)
                StartWrites(std::exchange(checked_, {}));
            else
                emit summary(QCoreApplication::translate("frmMain", "写入全部参数: 未写入"),
                             Offer::None);
        },
        Qt::QueuedConnection);
}

// Builds a heading, one line for each write that changes something or could not be read or
// composed, the number that already match, and the closing question. Matching fields are only
// counted, to keep the box short.
QString BatchRunner::Question() const {
    QStringList lines;
    QStringList changes;
    int same = 0;
    std::optional<int> station;
    for (std::size_t i = 0; i < checked_.size(); ++i) {
        const Write& write = checked_[i];
        const QString label = Label(write);
        if (!write.item) {
            changes << QCoreApplication::translate("frmMain", "%1: 无法写入 (%2)")
                           .arg(label, write.failure);
            continue;
        }
        const ByteArray& frame = write.item->request.frame;
        // Taken from the first composed frame long enough to hold it, for the heading only. With
        // no such frame the heading goes without a station.
        if (!station && frame.size() > protocol::kStationAt)
            station = frame[protocol::kStationAt];
        const std::optional<std::uint16_t> wanted = protocol::WrittenValue(frame);
        const QString next = Next(write);
        // Needed only to tell why a value is missing; the value itself comes from Now().
        const links::ItemResult* read = checkItems_[i] && *checkItems_[i] < checkResults_.size()
                                            ? &checkResults_[*checkItems_[i]]
                                            : nullptr;
        const protocol::ParameterValue* now = Now(i, write.parameter);
        if (!now) {
            const QString why = read && !read->why.isEmpty() ? read->why : QStringLiteral("?");
            changes << QCoreApplication::translate("frmMain", "%1: 未读出 (%2) → %3")
                           .arg(label, why, next);
        } else if (now->raw == wanted) {
            // Registers are compared, not texts, so a profile's "2" matches a module's "2.0". A
            // frame that yields no wanted value cannot match, and its write is listed as a change.
            ++same;
        } else {
            changes << QCoreApplication::translate("frmMain", "%1: %2 → %3")
                           .arg(label, now->text, next);
        }
    }
    lines << (station
                  ? QCoreApplication::translate("frmMain", "写入全部参数 (站 %1):").arg(*station)
                  : QCoreApplication::translate("frmMain", "写入全部参数:"));
    lines << changes;
    if (same > 0)
        lines << QCoreApplication::translate("frmMain", "%1 个与模块一致").arg(same);
    lines << (changes.isEmpty()
                  ? QCoreApplication::translate("frmMain", "模块已是这些值, 仍然写入?")
                  : QCoreApplication::translate("frmMain", "写入以上参数?"));
    return lines.join(QLatin1Char('\n'));
}

// Null when the write had no check, the check was not answered, or the answer holds no raw value
// for this parameter. The pointer leads into checkResults_ and is good only until that vector is
// changed.
const protocol::ParameterValue* BatchRunner::Now(std::size_t i,
                                                 const protocol::Parameter* parameter) const {
    if (i >= checkItems_.size() || !checkItems_[i] || *checkItems_[i] >= checkResults_.size())
        return nullptr;
    const links::ItemResult& read = checkResults_[*checkItems_[i]];
    if (read.state != links::ItemResult::State::Answered)
        return nullptr;
    // An answer may carry several parameters, so the values are searched for this one. If it
    // occurs more than once, the last with a raw value counts.
    const protocol::ParameterValue* now = nullptr;
    for (const protocol::ParameterValue& value : read.values) {
        if (value.parameter == parameter && value.raw)
            now = &value;
    }
    return now;
}

// Works back from the register in the composed frame to its text, under the model and resolution
// of that request. The profile's own text stands in when there is no item, no written value in the
// frame, or no text for the register.
QString BatchRunner::Next(const Write& write) const {
    if (!write.item)
        return write.value;
    // The value to come as the field will show it ("2.0", not the profile's "2").
    const requests::Request& request = write.item->request;
    const std::optional<std::uint16_t> wanted = protocol::WrittenValue(request.frame);
    if (!wanted)
        return write.value;
    return protocol::RegisterText(
               protocol::TypeOf(write.parameter->field, request.model, request.tempHigh), *wanted)
        .value_or(write.value);
}

// Gives one record for each write in the order of written_, including those never sent. It needs
// writes_ still alive and before_ from the same run.
std::vector<audit::Record> BatchRunner::Records() const {
    std::vector<audit::Record> records;
    for (std::size_t i = 0; i < written_.size(); ++i) {
        const Write& write = written_[i];
        audit::Record& record = records.emplace_back();
        record.parameter = QString::fromLatin1(write.parameter->name);
        record.before = before_[i];
        record.written = Next(write);
        if (write.item && write.item->request.frame.size() > protocol::kStationAt)
            record.station = write.item->request.frame[protocol::kStationAt];
        if (!writeItems_[i]) {
            record.outcome = audit::Outcome::NotWritten;
            record.why = write.failure;
            continue;
        }
        // The item's number, not i, finds the result: the two differ once an earlier write had no
        // item.
        const links::ItemResult& result = writes_->Results()[*writeItems_[i]];
        using State = links::ItemResult::State;
        switch (result.state) {
        case State::Verified:
            record.outcome = audit::Outcome::Verified;
            break;
        case State::Differs:
            record.outcome = audit::Outcome::Differs;
            break;
        case State::Unverified:
            record.outcome = audit::Outcome::Unverified;
            break;
        case State::Failed:
            // Refused, or never answered: it may have been written all the same.
            record.outcome = result.written ? audit::Outcome::Unverified : audit::Outcome::Failed;
            break;
        case State::Pending:
        case State::Answered:
        case State::Unwritten:
        case State::Cancelled:
            // Nothing was written in these states as far as the batch knows, so the log groups
            // them; the reason copied below still tells them apart.
            record.outcome = audit::Outcome::NotWritten;
            break;
        }
        record.why = result.why;
        // For a verified write the value read back is the one written, so repeating it would add
        // nothing.
        if (result.got && result.state != State::Verified)
            record.why += QCoreApplication::translate("frmMain", " (读回 %1)").arg(result.gotText);
    }
    return records;
}

// Only passes the news on and discards nothing. The batches are left to end by themselves, and
// their finished handlers then tell the cancelled count.
void BatchRunner::Dropped() {
    if (reads_)
        reads_->Dropped();
    if (writes_)
        writes_->Dropped();
    if (checks_)
        checks_->Dropped();
}

// Unlike Dropped(), this cuts the batches off before they can report, so no summary follows.
// Lowering asking_ is what makes a question still open ignore its answer.
void BatchRunner::Forget() {
    Discard(reads_);
    Discard(writes_);
    Discard(checks_);
    asking_ = false;
    checked_.clear();
}
