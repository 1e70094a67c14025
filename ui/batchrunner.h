// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "audit/record.h"
#include "link/batch.h"
#include "link/link.h"
#include "protocol/parameters.h"
#include "requests/queue.h"
#include "ui/portsettings.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

// The window's two batches over its link, each ending in one summary for the
// status line: F5, every read the chosen model has, and 写入全部参数, every
// setting of a loaded profile written and read back. It holds no widget: the
// window composes the requests from its fields and shows the summary.
class BatchRunner : public QObject {
    Q_OBJECT

public:
    struct Read {
        requests::Request request;
        QString name; // how the summary names a failure: "偏移值 CH2"
    };
    struct Write {
        const protocol::Parameter* parameter = nullptr;
        QString value; // as the profile gives it
        QString label; // how the window names the field; empty: the field's own label
        // The write and its read back; none when they could not be composed,
        // and failure says why.
        std::optional<links::BatchItem> item;
        QString failure;
    };

    // why: how a request's failure is told, as the window's status line tells it.
    BatchRunner(links::Link& link, std::function<QString(const requests::Outcome&)> why,
                QObject* parent = nullptr);

    // The reads go to the queue at once, each taking the place of a read of
    // its row still waiting there (a read of everything again counts afresh).
    void StartReads(std::vector<Read> reads);
    // The writes in order, each read back after it.
    void StartWrites(std::vector<Write> writes);
    // The same, once the technician saw what they change: each write's read
    // back is read first, and ask is shown each field's value now and the
    // value to come; only its yes writes them.
    void StartWritesAsked(std::vector<Write> writes, std::function<bool(const QString&)> ask);
    // F5, or 写入全部参数 reading the values now: their failures are told all at once.
    bool Reading() const;
    // Also while the values now are read, and asked about.
    bool Writing() const;
    // Esc dropped what waited in the queue: the batches count it cancelled.
    void Dropped();
    // The port went: what was under way is forgotten, without a summary.
    void Forget();
    // Each write's record for the audit log, handed over once the writes are
    // over (parameter, station, value before and written, outcome); what the
    // recorder returns is added to the summary.
    void SetRecorder(std::function<QString(std::vector<audit::Record>)> recorder) {
        recorder_ = std::move(recorder);
    }

signals:
    void summary(const QString& text, Offer offer);

private:
    void ReadsOver();
    void WritesOver();
    void CheckedOver();
    QString Question() const;
    // The field's value as read before the writes, when it was.
    const protocol::ParameterValue* Now(std::size_t i, const protocol::Parameter* parameter) const;
    QString Next(const Write& write) const;
    std::vector<audit::Record> Records() const;
    QString Label(const Write& write) const;
    links::Batch* Make();
    static void Discard(QPointer<links::Batch>& batch);

    links::Link& link_;
    std::function<QString(const requests::Outcome&)> why_;
    QPointer<links::Batch> reads_;
    std::vector<QString> readNames_;
    QStringList readFailures_; // in the order the reads ended
    QPointer<links::Batch> writes_;
    std::vector<Write> written_;
    std::vector<std::optional<std::size_t>> writeItems_; // each write's item in writes_
    // Asked before writing: the reads of the values now, the writes they check.
    QPointer<links::Batch> checks_;
    std::vector<Write> checked_;
    std::vector<std::optional<std::size_t>> checkItems_; // each write's read in checks_
    std::vector<links::ItemResult> checkResults_;
    std::vector<std::optional<QString>> before_; // each write's value before, when read
    std::function<QString(std::vector<audit::Record>)> recorder_;
    std::function<bool(const QString&)> ask_;
    bool asking_ = false;
};
