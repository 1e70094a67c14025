// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// "对比参数": a profile beside what the module holds, field by field
// (compare/compare.h), through the link of the main window's line. The
// technician ticks the rows to write; they go through the queue, the station
// and line settings last, each read back, and the table then shows what came
// of each and what the module holds after. "保存模块参数…" keeps what was read.

#include "compare/compare.h"
#include "compare/transfer.h"
#include "link/batch.h"
#include "link/link.h"
#include "ui/owners.h"

#include <QDialog>
#include <QPointer>

#include <functional>
#include <memory>
#include <vector>

namespace Ui {
class frmCompare;
}

class frmCompare : public QDialog {
    Q_OBJECT

public:
    // Marks the comparison's requests in the shared queue.
    static constexpr int RequestOwner = owners::Compare;

    // What is compared, asked for at each read: the profile (its model the one
    // read as) and where the module is; problem says why it cannot be read now.
    struct Source {
        protocol::profile::Profile profile;
        QString name; // the profile as the dialog names it: its file, or "窗口中的参数"
        int station = 1;
        bool fine = false;
        QString problem;
    };

    frmCompare(links::Link& link, std::function<Source()> source, QWidget* parent);
    ~frmCompare() override;

    const compare::Comparison& Comparison() const { return comparison_; }
    // The last transfer's rows; empty before the first.
    const compare::TransferResult& Written() const { return written_; }
    bool Busy() const;
    // Reads the module again and compares.
    void Read();
    // Writes the rows ticked.
    void Write();
    // What was read, as a profile file; false with the reason on the status line.
    bool SaveModule(const QString& path);

protected:
    void reject() override; // Esc and 关闭: what is underway is stopped first

private:
    // Every row, or only those of the parameters named.
    void ReadRows(const std::vector<const protocol::Parameter*>& only);
    void Fill();
    void SaveModuleAs();
    void Running(bool running);
    std::vector<const protocol::Parameter*> Ticked() const;
    QString RowResult(const protocol::Parameter* parameter) const;

    std::unique_ptr<Ui::frmCompare> ui;
    links::Link& link_;
    std::function<Source()> source_;
    Source read_; // as at the last read
    std::vector<protocol::ParameterValue> values_;
    compare::Comparison comparison_;
    compare::TransferResult written_;
    std::unique_ptr<links::Batch> reads_;
    std::unique_ptr<compare::Transfer> transfer_;
    bool readAfterWrite_ = false;
    bool busy_ = false; // reading or writing, until the table shows the end
};
