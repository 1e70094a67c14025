// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

namespace Ui {
class frmAudit;
}
namespace audit {
struct Failure;
}

// The audit log's records, those of one module's hardware ID unless the
// user asks for all: every write of the window and of qtm830ctl, newest last.
// It reads the log and shows it; it writes nothing.
class frmAudit : public QDialog {
    Q_OBJECT

public:
    // hardwareId: the module the window talks to, when its ID is known.
    frmAudit(const QString& path, std::optional<std::uint16_t> hardwareId,
             QWidget* parent = nullptr);
    ~frmAudit() override;

    // The log read again, as the filter now stands.
    void Reload();
    // Why a record cannot go down in the log, as the window says it.
    static QString WriteFailureText(const audit::Failure& failure);

private:
    std::unique_ptr<Ui::frmAudit> ui;
    QString Path;
};
