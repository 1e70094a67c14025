// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "compare/compare.h"
#include "link/batch.h"
#include "link/link.h"

#include <QObject>
#include <QString>

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

// The rows of a comparison chosen for writing, written as one batch over a
// link: the other settings first, then the station and line settings, which
// the module takes at its next restart and which must not leave it changed on
// one side of the others only. Each write is read back. Every row chosen ends
// in one of four states with why, so that nothing is half-written unsaid.
namespace compare {

struct TransferRow {
    enum class State {
        Pending,
        Verified,   // written and read back the same
        Unverified, // written (the module answered), not read back
        Unwritten,  // never sent
        // Refused, read back another value (readOther), or sent and never
        // answered: then it may have been taken.
        Failed,
    };
    const protocol::Parameter* parameter = nullptr;
    QString wanted; // as the profile gives it
    State state = State::Pending;
    QString why;            // empty for Verified
    QString readBack;       // as the window shows it, when it was read back
    bool sent = false;      // the write went out on the line
    bool readOther = false; // read back another value than was written
};

struct TransferResult {
    std::vector<TransferRow> rows; // in the order written
    QString stoppedBy;             // why it ended early; empty when it ran to its end
    bool AllVerified() const;
};

// A state as a fixed English keyword for JSON and CSV.
const char* StateKeyword(TransferRow::State state);

class Transfer : public QObject {
    Q_OBJECT

public:
    struct Target {
        int station = 1;
        int retries = 2;
        // Queued: through the link's queue with whatever else waits there (the
        // window); OneByOne: a module that stops answering is not written on.
        links::Batch::Mode mode = links::Batch::Mode::OneByOne;
        int owner = 0; // marks the requests in a queue others share
    };

    // chosen: rows of comparison to write; those the profile does not set, or
    // sets to a value no write could send, are passed over.
    Transfer(links::Link& link, const Comparison& comparison,
             const std::vector<const protocol::Parameter*>& chosen, const Target& target,
             QObject* parent = nullptr);
    ~Transfer() override;

    // How an outcome is told in why (see Batch::SetWhy); before Start.
    void SetWhy(std::function<QString(const requests::Outcome&)> why);
    void Start();
    // Ends it now, every row not over marked with why.
    void Stop(const QString& why);
    // Queued: the rows whose requests were dropped from the queue (Esc) end as
    // not written; returns how many.
    std::size_t Dropped();
    bool Done() const;
    const TransferResult& Result() const { return result_; }

signals:
    void rowFinished(std::size_t index, const compare::TransferRow& row);
    void finished(const compare::TransferResult& result);

private:
    void Take(std::size_t index, const links::ItemResult& item);

    std::unique_ptr<links::Batch> batch_;
    TransferResult result_;
};

} // namespace compare
