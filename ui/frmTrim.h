// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// "校准偏移": the trim of CH1, CH2 or both against a reference thermometer
// (trim/trim.h), through the link of the main window's line. The technician
// types the reference readings; the dialog shows each reading as it comes,
// then as found and as left side by side, and why a trim did not go on.

#include "link/link.h"
#include "trend/sampler.h"
#include "trim/trim.h"
#include "ui/owners.h"

#include <QDialog>

#include <functional>
#include <memory>

namespace Ui {
class frmTrim;
}

class frmTrim : public QDialog {
    Q_OBJECT

public:
    // Marks the trim's requests in the shared queue.
    static constexpr int RequestOwner = owners::Trim;

    // Over parent, trimming through link (which outlives it, and which others
    // share) the module target names, asked for at the start; the readings
    // are timed on clock.
    frmTrim(links::Link& link, timing::Clock& clock, std::function<trend::Target()> target,
            QWidget* parent);
    ~frmTrim() override;

    const trim::Trim& Engine() const { return *trim_; }

protected:
    void reject() override; // Esc and 关闭: a trim underway is cancelled first

private:
    void Start();
    void Cancel();
    void Show(const trim::Record& record);
    void Running(bool running);

    std::unique_ptr<Ui::frmTrim> ui;
    std::function<trend::Target()> target_;
    std::unique_ptr<trim::Trim> trim_;
    int done_ = 0; // readings taken of both sets
};
