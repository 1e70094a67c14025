// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

// What ends a run before its time, turned into a signal on the event loop:
// SIGINT or SIGTERM, or an output that can no longer be written (see Put). So
// a run ends its exchanges, closes its ports (which puts back their settings
// and removes their locks) and says what it did, whatever it was doing. The
// signal handler only notes the signal; the event loop looks for it.
//
// The process has one such state, and every Interrupt is a view of it: one
// made after the signal came sees it too, so a phase that begins then ends at
// once. The first installs the handlers, the last puts back those that were
// there before.
namespace ctl {

class Interrupt : public QObject {
    Q_OBJECT

public:
    explicit Interrupt(QObject* parent = nullptr);
    ~Interrupt() override;

    // The signal that came, or 0.
    int Signal() const;
    // A signal came or an output failed: the run is to end now.
    bool Stopped() const;
    // Why, as what was not done is marked: "interrupted by signal 2",
    // "cannot write output: Broken pipe".
    QString Why() const;
    // For the end of the report: "qtm830ctl: interrupted by signal 2; every
    // port closed and set back"; empty when no signal came.
    QString Said() const;
    // The exit status for the signal: 128 and its number (130, 143).
    int ExitStatus() const;

    // Stopped and Why for what holds no Interrupt.
    static bool Noted();
    static QString NotedWhy();
    // Whether a signal came, safe to ask from any thread: a connection being
    // made asks it between its slices of waiting, on a finder's thread too.
    static bool Signalled();

signals:
    // Once, from the event loop, as soon as Stopped() holds.
    void interrupted();

private:
    void Look();

    QTimer look_;
    bool told_ = false;
};

} // namespace ctl
