// SPDX-License-Identifier: GPL-3.0-or-later
#include "compare/transfer.h"

#include <algorithm>

namespace compare {

namespace {

using State = TransferRow::State;
using ItemState = links::ItemResult::State;

// Writes chosen rows of a comparison as items of one batch, each a write with its read-back, and
// turns the end of each item into the state of its row. The constructor adds items and result rows
// in step, so an item's index in the batch is also its row's index in result_. Start sets the
// batch going; Take then records each finished item and passes it on as rowFinished. When the
// batch ends, its stop reason is copied into result_ before finished is emitted, so receivers see
// the complete result.
requests::Request Request(const ByteArray& frame, const protocol::Command* row, int model,
                          const Transfer::Target& target) {
    requests::Request request = links::Link::Asked(frame, target.retries);
    request.command = row;
    request.model = model;
    request.owner = target.owner;
    return request;
}

} // namespace

// Also true for a result with no rows; a row still Pending makes it false.
bool TransferResult::AllVerified() const {
    return std::all_of(rows.begin(), rows.end(),
                       [](const TransferRow& row) { return row.state == State::Verified; });
}

const char* StateKeyword(TransferRow::State state) {
    switch (state) {
    case State::Pending:
        return "pending";
    case State::Verified:
        return "written-verified";
    case State::Unverified:
        return "written-not-verified";
    case State::Unwritten:
        return "not-written";
    case State::Failed:
        return "failed";
    }
    return "";
}

Transfer::Transfer(links::Link& link, const Comparison& comparison,
                   const std::vector<const protocol::Parameter*>& chosen, const Target& target,
                   QObject* parent)
    : QObject(parent), batch_(std::make_unique<links::Batch>(link, target.mode)) {
    // These pointers into comparison are used only while constructing. The texts are copied and
    // the parameters referred to directly, so comparison may go once the constructor returns,
    // while the parameters must outlive the transfer.
    std::vector<const Row*> rows;
    for (const Row& row : comparison.rows) {
        // profileRaw is empty for a value no write can send, so such a row never reaches
        // ComposeWrite. A parameter named twice in chosen is still written once, as the loop goes
        // over the comparison.
        if (row.profileRaw &&
            std::find(chosen.begin(), chosen.end(), row.parameter) != chosen.end())
            rows.push_back(&row);
    }
    // Stable, so both groups keep the comparison's order: A, station, B, where only station is
    // atRestart, becomes A, B, station.
    std::stable_partition(rows.begin(), rows.end(),
                          [](const Row* row) { return !row->parameter->atRestart; });
    const int model = comparison.model;
    for (const Row* row : rows) {
        const protocol::Parameter& parameter = *row->parameter;
        links::BatchItem item;
        item.request = Request(
            protocol::ComposeWrite(parameter, row->profileText, model, target.station).frame,
            protocol::WriteRow(parameter), model, target);
        const protocol::Command* read = protocol::ReadRow(parameter);
        item.readBack = Request(protocol::ComposeAt(*read, model, target.station, false).frame,
                                read, model, target);
        item.parameter = &parameter;
        batch_->Add(std::move(item));
        // Exactly one row for each item added, or Take would record outcomes against the wrong
        // parameter.
        TransferRow told;
        told.parameter = &parameter;
        told.wanted = row->profileText;
        result_.rows.push_back(told);
    }
    connect(batch_.get(), &links::Batch::itemFinished, this,
            [this](std::size_t index, const links::ItemResult& item) { Take(index, item); });
    connect(batch_.get(), &links::Batch::finished, this, [this] {
        result_.stoppedBy = batch_->StoppedBy();
        emit finished(result_);
    });
}

Transfer::~Transfer() {
    // Done in the destructor's body, while batch_ and result_ still exist for whatever the stop
    // sets off.
    if (batch_->Running())
        batch_->Stop(QString());
}

void Transfer::SetWhy(std::function<QString(const requests::Outcome&)> why) {
    batch_->SetWhy(std::move(why));
}

void Transfer::Start() {
    batch_->Start();
}

void Transfer::Stop(const QString& why) {
    batch_->Stop(why);
}

std::size_t Transfer::Dropped() {
    return batch_->Dropped();
}

bool Transfer::Done() const {
    return batch_->Done();
}

void Transfer::Take(std::size_t index, const links::ItemResult& item) {
    TransferRow& row = result_.rows.at(index);
    row.why = item.why;
    row.readBack = item.gotText;
    row.sent = item.sent;
    switch (item.state) {
    case ItemState::Verified:
        row.state = State::Verified;
        break;
    case ItemState::Differs:
        row.state = State::Failed;
        // Tells this failure from a refused or unanswered write, which ends as Failed too.
        row.readOther = true;
        break;
    case ItemState::Unverified:
        row.state = State::Unverified;
        break;
    case ItemState::Unwritten:
    case ItemState::Cancelled:
        row.state = State::Unwritten;
        break;
    case ItemState::Answered:
    case ItemState::Failed:
    case ItemState::Pending:
        // A write sent and never answered may have been taken: Failed, and its why says so.
        row.state = State::Failed;
        break;
    }
    emit rowFinished(index, row);
}

} // namespace compare
