// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QTimer>

// SIGINT and SIGTERM turned into a signal on the event loop, so that a run
// can end its exchanges, close its ports (which puts back their settings and
// removes their locks) and say what it did before it exits. The handler only
// notes the signal; the event loop looks for it.
namespace ctl {

class Interrupt : public QObject {
    Q_OBJECT

public:
    explicit Interrupt(QObject* parent = nullptr);
    // Puts back the handlers that were there before.
    ~Interrupt() override;

    // The signal that came, or 0.
    int Signal() const { return signal_; }
    // The exit status for it: 128 and the signal's number (130, 143).
    int ExitStatus() const;

signals:
    void interrupted(int signal);

private:
    void Look();

    QTimer look_;
    int signal_ = 0;
};

} // namespace ctl
